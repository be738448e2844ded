#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// One statistic: a record with a numeric type and a few fields of its own, written as one
// flat JSON object. The writer adds the common members (time, session, index, versions,
// user type, channel, device, ids, type, key) from the settings, the environment and the
// user record of the moment it runs, then the record's own members (encode), which
// replace common members of the same key.
//
// The event index is one counter per process (device folder generation), starting at 1
// and advanced only by toJsonString(true), before it is read.
//
// A record is written on one thread at a time; the writer may change it (a page view's
// refer, a monitor record's sampling).
class LMStatEvent {
public:
    LMStatEvent();  // ts = now, whole seconds
    virtual ~LMStatEvent() = default;

    virtual int32_t getType() const { return 0; }
    // Adds the record's own members to the object being written.
    virtual void encode(Value& json) { (void)json; }

    // The JSON text; "" when it cannot be written. advance: move the event index first.
    std::string toJsonString(bool advance = true);
    // The event index as a record written now would carry it without advancing.
    static int64_t currentIndex();

    uint32_t sid = 0;
    uint32_t ts = 0;
    std::optional<std::string> appkey;  // nullopt: the settings' key
    bool isRealTime = false;
};
