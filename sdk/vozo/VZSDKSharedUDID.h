#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class UIPasteboard;

// A device identifier of 40 lower-case hexadecimal digits that every app on the phone
// taking part in the scheme reports alike: shared through 100 persistent slot
// pasteboards ("org.VZSDKSharedUDID.slot.0" to ".99", each holding under the type
// "org.VZSDKSharedUDID" a keyed archive of the record of the app that wrote it) and
// remembered in the app's user defaults under "VZSDKSharedUDID".
//
// How an answer is worked out: a stored identifier stands (the slots' majority, when it
// differs, is reported with code 2); without one the slots' most common identifier is
// adopted, or a fresh one made. The app then takes the first free slot when it has none
// yet, and writes its record there. An opted-out app answers forty "0" (code 1).
//
// Slots are written by any app on the device: their archives are read as property-list
// values only, and a slot that gives no dictionary with an identifier is free.
//
// The first answer is kept for the process (per device folder generation), under a lock;
// setOptOut() empties it. Thread: every member may be called from any thread.
class VZSDKSharedUDID {
public:
    static constexpr const char* kDomain = "org.VZSDKSharedUDID";
    static constexpr const char* kSlotPrefix = "org.VZSDKSharedUDID.slot.";
    static constexpr int kSlotCount = 100;
    static constexpr const char* kKey = "VZSDKSharedUDID";
    static constexpr const char* kAppUIDKey = "VZSDKSharedUDID_appUID";
    static constexpr const char* kCreatedKey = "VZSDKSharedUDID_createdTS";
    static constexpr const char* kSlotKey = "VZSDKSharedUDID_slot";
    static constexpr const char* kOptOutKey = "VZSDKSharedUDID_optOutTS";

    // Codes of the error (domain kDomain, the text under "description"), which is
    // filled whenever an error argument is given, success included.
    enum Code : int64_t {
        Retrieved = 0,    // from the process cache, or worked out now
        OptedOut = 1,     // the answer is forty "0"
        Discrepancy = 2,  // the slots' majority differs from the stored identifier
    };

    static std::string value() { return valueWithError(nullptr); }
    static std::string valueWithError(NSError* error);
    // Opts this app out (its identifier reads as forty "0") or back in; the slots are
    // not touched.
    static void setOptOut(bool optOut);

    // The MD5 of a new UUID's text as 32 hex digits, then a random 32-bit number as 8.
    static std::string generateFreshSharedUDID();
    // The record a slot holds; an empty dictionary when it holds none.
    static Value getDictFromPasteboard(const std::shared_ptr<UIPasteboard>& pasteboard);
    static void setDictForPasteboard(const Value& dictionary,
                                     const std::shared_ptr<UIPasteboard>& pasteboard);
    // The record slot data holds: a keyed archive of a dictionary of property-list
    // values; an empty dictionary for anything else.
    static Value dictionaryFromSlotData(const Data& data);
};
