#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "sdk/lumechat/stats/LMStatAppMonitorStat.h"
#include "sdk/lumechat/stats/LMStatEvent.h"

// The statistics event records by type; each adds its own JSON members (see LMStatEvent).

class LMStatPageView : public LMStatEvent {  // 1: "pi", "du", "rf" ("-" when page == refer)
public:
    int32_t getType() const override { return 1; }
    void encode(Value& json) override;
    std::string page;
    std::optional<std::string> refer;
    uint32_t duration = 0;
};

// 2: the environment in "ev", the user type, the online configuration's versions in "cfg".
class LMStatSessionEnv : public LMStatEvent {
public:
    int32_t getType() const override { return 2; }
    void encode(Value& json) override;
};

// 3: "er" (the first 100 lines), "ea", "ut" and "errkv" (the environment as JSON text).
class LMStatErrorEvent : public LMStatEvent {
public:
    static constexpr size_t kMaxLines = 100;
    int32_t getType() const override { return 3; }
    void encode(Value& json) override;
    std::string error;
    uint32_t attr = 0;  // 1 a caught exception, 0 an error text
    std::optional<std::string> availableMemory, freeDiskSpace, processName;
};

class LMStatCustomEvent : public LMStatEvent {  // 1000: "ei", "ar", "kv", "du" above 0
public:
    int32_t getType() const override { return 1000; }
    void encode(Value& json) override;
    std::string eventID;
    std::optional<Value> args;  // an array
    std::optional<Value> kvs;   // a dictionary
    uint32_t duration = 0;
};

class LMStatAdditionEvent : public LMStatEvent {  // 1001: "im" of the settings
public:
    int32_t getType() const override { return 1001; }
    void encode(Value& json) override;
};

class LMStatAccountEvent : public LMStatEvent {  // 1001: "acc" {"a", "t", "e"} and "im"
public:
    int32_t getType() const override { return 1001; }
    void encode(Value& json) override;
};

// 1002: the measured call; "tm" the low 32 bits of the milliseconds; sampling 0 becomes 1.
class LMStatMonitorStatEvent : public LMStatEvent {
public:
    int32_t getType() const override { return 1002; }
    void encode(Value& json) override;
    std::optional<LMStatAppMonitorStat> stat;
};

class LMStatGameUserEvent : public LMStatEvent {  // 1003: "gid", "wod", "lev"
public:
    int32_t getType() const override { return 1003; }
    void encode(Value& json) override;
    std::optional<std::string> uid, world, level;
};

class LMStatTestSpeedEvent : public LMStatEvent {  // 1004: "sp", "op", "cn"
public:
    int32_t getType() const override { return 1004; }
    void encode(Value& json) override;
    std::optional<std::string> sp, op, cn;
};
