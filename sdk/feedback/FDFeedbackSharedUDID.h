#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class UIPasteboard;

// The feedback library's device identifier: 40 lower-case hexadecimal digits that every
// app on the phone following the SharedUDID scheme reports alike. It is shared through up
// to 100 persistent slot pasteboards ("org.SharedUDID.slot.0" to ".99", each a keyed
// archive of a dictionary under the type "org.SharedUDID") and remembered in the app's
// user defaults under "SharedUDID". The statistics library keeps the same scheme in the
// same key and slots (marking its dictionaries "SharedUDID_appUID"); whichever runs first
// fixes the identifier and the other adopts it.
//
// Slots are written by any app: their data is read into property-list values only, and a
// slot that does not hold a dictionary counts as free.
//
// The first answer is kept for the process (a device folder generation stands for a
// process of the simulated phone), set once under a lock.
// Thread: every member may be called from any thread.
class FDFeedbackSharedUDID {
public:
    static constexpr const char* kDomain = "org.SharedUDID";
    static constexpr const char* kSlotPrefix = "org.SharedUDID.slot.";
    static constexpr int kSlotCount = 100;
    static constexpr const char* kKey = "SharedUDID";
    static constexpr const char* kBundleIdKey = "SharedUDID_bundleid";
    static constexpr const char* kCreatedKey = "SharedUDID_createdTS";
    static constexpr const char* kOptOutKey = "SharedUDID_optOutTS";
    static constexpr const char* kSlotKey = "SharedUDID_slot";

    // Codes of the error, domain kDomain, its text under the user-info key "description".
    enum Code : int64_t {
        Retrieved = 0,    // from the cache or computed
        OptedOut = 1,     // the answer is forty "0"
        Discrepancy = 2,  // the slots disagree with the stored identifier, which is answered
    };

    static std::string value() { return valueWithError(nullptr); }
    static std::string valueWithError(NSError* error);

    // MD5 of a new globally unique string, as sixteen "%02x", then a random 32-bit number
    // (the largest one taken as 0) as "%08llx".
    static std::string getSharedUDID();
    // Stores the dictionary's keyed archive on the pasteboard under kDomain.
    static void setDict(const Value& dictionary, const std::shared_ptr<UIPasteboard>& pasteboard);
    // The dictionary on the pasteboard; an empty one when there is no data or it is not a
    // keyed archive of a dictionary.
    static Value getDictFromPasteboard(const std::shared_ptr<UIPasteboard>& pasteboard);
    // The same for a slot's raw data.
    static Value dictionaryFromSlotData(const Data& data);
};
