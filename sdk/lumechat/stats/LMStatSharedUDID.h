#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class UIPasteboard;

// A device identifier of 40 lower-case hexadecimal digits that every app on the phone
// following the SharedUDID scheme reports alike: shared through up to 100 persistent slot
// pasteboards ("org.SharedUDID.slot.0" to ".99", each holding a keyed archive of a
// dictionary under the type "org.SharedUDID") and remembered in the app's user defaults
// under "SharedUDID". The feedback library's copy of the scheme uses the same key and
// slots; whichever runs first fixes the identifier.
//
// Slot contents come from any app: they are read into property-list values only, and a
// slot that does not hold a dictionary counts as free.
//
// The first answer is kept for the process (per device folder generation), set once under
// a lock; setOptOut() empties it. Thread: every member may be called from any thread.
class LMStatSharedUDID {
public:
    static constexpr const char* kDomain = "org.SharedUDID";
    static constexpr const char* kSlotPrefix = "org.SharedUDID.slot.";
    static constexpr int kSlotCount = 100;
    static constexpr const char* kKey = "SharedUDID";
    static constexpr const char* kAppUIDKey = "SharedUDID_appUID";
    static constexpr const char* kCreatedKey = "SharedUDID_createdTS";
    static constexpr const char* kOptOutKey = "SharedUDID_optOutTS";
    static constexpr const char* kSlotKey = "SharedUDID_slot";

    // Error codes, domain kDomain, the text under the user-info key "description".
    enum Code : int64_t {
        Retrieved = 0,    // from the cache or computed
        OptedOut = 1,     // the answer is forty "0"
        Discrepancy = 2,  // the slots disagree with the stored identifier (which is answered)
    };

    static std::string value() { return valueWithError(nullptr); }
    static std::string valueWithError(NSError* error);
    // Opts this app out of the scheme (its identifier reads as forty "0") or back in.
    static void setOptOut(bool optOut);

    // MD5 of a new UUID's text, 16 bytes as "%02x", then a random 32-bit "%08x".
    static std::string generateFreshSharedUDID();
    // Writes the dictionary to the pasteboard as a keyed archive under kDomain.
    static void setDict(const Value& dictionary, const std::shared_ptr<UIPasteboard>& pasteboard);
    // The dictionary kept on the pasteboard; an empty one when there is none or the data
    // is not a keyed archive of a dictionary.
    static Value getDictFromPasteboard(const std::shared_ptr<UIPasteboard>& pasteboard);
    // The dictionary a slot's data holds: a keyed archive of property-list values only;
    // an empty dictionary for anything else.
    static Value dictionaryFromSlotData(const Data& data);
};
