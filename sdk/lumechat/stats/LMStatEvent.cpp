/*
 * Writes an event as one JSON object from its own values and from the settings, environment and
 * user data of that moment. toJsonString takes the index, sets the common members and calls the
 * virtual encode last, so that a derived record can replace any of them before the text is made.
 * The index counter is shared by all events.
 */
#include "sdk/lumechat/stats/LMStatEvent.h"

#include <atomic>
#include <cmath>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSDate.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatHelper.h"

namespace {

struct LMStatEventIndex {
    std::atomic<int64_t> value{1};
};

// The process's index: one per device folder generation, as a launch starts it again.
std::shared_ptr<LMStatEventIndex> eventIndex() {
    static auto* holder = new PerDeviceInstance<LMStatEventIndex>;  // lives for the process
    return holder->get([] { return std::make_shared<LMStatEventIndex>(); });
}

void setIfPresent(Value& json, const char* key, const std::optional<std::string>& text) {
    // An absent value leaves its key out instead of writing null.
    if (text) json.set(key, *text);
}

}  // namespace

// The time is that of the event's creation, not of its writing.
LMStatEvent::LMStatEvent()
    : ts(static_cast<uint32_t>(std::floor(NSDate::date().timeIntervalSince1970))) {}

int64_t LMStatEvent::currentIndex() { return eventIndex()->value.load(); }

std::string LMStatEvent::toJsonString(bool advance) {
    auto config = LMStatConfig::getInstance();
    auto helper = LMStatHelper::getInstance();
    const LMStatEnv& env = helper->getEnv();
    const std::optional<std::string> key = appkey ? appkey : config->appkey();
    // Advancing and reading are one atomic step, so two threads never get the same advanced index;
    // the first advanced one is 2.
    const int64_t index = advance ? ++eventIndex()->value : eventIndex()->value.load();
    const int32_t type = getType();

    Value json = Value::emptyDictionary();
    json.set("ts", Value(static_cast<int64_t>(ts)));
    json.set("si", Value(static_cast<int64_t>(sid)));
    json.set("idx", Value(index));
    if (type != 2) {
        json.set("sv", env.sdk_version);
        const auto user = helper->getUser();
        json.set("ut", Value(static_cast<int64_t>(user ? user->userType : 0)));
        setIfPresent(json, "ch", config->channel());
        json.set("av", env.app_version);
    }
    json.set("mc", LMStatHelper::getMacAddress());
    setIfPresent(json, "cui", config->customerUserID());
    setIfPresent(json, "cav", config->customerAppVersion());
    json.set("ui", env.deviceid);
    setIfPresent(json, "ifa", config->ifa());
    // Unlike the optional ids around it, this key is written even without a value, as "none".
    json.set("mid", config->pushDeviceToken().value_or("none"));
    setIfPresent(json, "ifv", env.ifv);
    json.set("et", Value(static_cast<int64_t>(type)));
    setIfPresent(json, "ky", key);
    encode(json);
    return helper->getJson(json);
}
