/*
 * Writes each kind of statistics event into the JSON dictionary its caller passes in. Besides the
 * event's own fields, the values come from the shared helper (environment, user record), the
 * settings and a fresh reachability check, so they describe the moment of encoding, not the moment
 * the event was made. Encoding can change state: a page view may rewrite its referrer, a monitor
 * event its sampling, and asking for the user type may update the stored user record. With
 * debugging on, an event is encoded for the log and again for the send, so a second encode must
 * still give a valid record.
 */
#include "sdk/lumechat/stats/LMStatEvents.h"

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatReachability.h"

namespace {

// An absent text leaves the key out, while a present but empty one is still written as an empty
// string.
void putText(Value& json, const char* key, const std::optional<std::string>& text) {
    if (text) json.set(key, *text);
}

// "cn": the kind of network the device reaches now, left out without one.
void putNetwork(Value& json) {
    auto reachability = LMStatReachability::reachabilityForInternetConnection();
    if (!reachability) return;
    // Wi-Fi is tested first; a connection that is neither Wi-Fi nor cellular also leaves "cn" out.
    if (reachability->isReachableViaWiFi())
        json.set("cn", "WIFI");
    else if (reachability->isReachableViaWWAN())
        json.set("cn", "CellNetwork");
}

// The device members session and error events both describe the environment with, then
// the channel and the network.
void putEnvironment(Value& to, const LMStatEnv& env) {
    // Only device members are written here; both callers add "ch" and "cn" themselves, because the
    // error event mixes further keys in between.
    to.set("pl", env.platform);
    to.set("tz", env.timezone);
    to.set("ov", env.os_version);
    to.set("av", env.app_version);
    to.set("os", Value(2));
    to.set("sv", env.sdk_version);
    to.set("lg", env.language);
    to.set("sr", env.resolution);
    to.set("op", env.mccmnc);
    to.set("md", env.devicename);
    to.set("mf", env.modulename);
}

// Goes through getUser(), which may load the record, move it to a new day or version and queue a
// write. Without a record the type is 0.
int64_t currentUserType() {
    const auto user = LMStatHelper::getInstance()->getUser();
    return user ? user->userType : 0;
}

// The first maxLines lines of the text.
std::string firstLines(const std::string& text, size_t maxLines) {
    size_t at = 0;
    for (size_t line = 0; line < maxLines; ++line) {
        at = text.find('\n', at);
        if (at == std::string::npos) return text;
        ++at;
    }
    // Here at stands one past the last newline found, so at - 1 cuts that newline off. For
    // "a\nb\nc" and two lines, at becomes 2, then 4, and substr(0, 3) gives "a\nb". Text with
    // fewer newlines than maxLines has already been returned whole.
    return text.substr(0, at - 1);
}

}  // namespace

void LMStatPageView::encode(Value& json) {
    json.set("pi", page);
    json.set("du", Value(static_cast<int64_t>(duration)));
    // An absent referrer never equals the page, so it stays absent and "rf" is left out. The "-"
    // is kept in the event, and a repeated encode writes it again.
    if (refer == page) refer = std::string("-");
    putText(json, "rf", refer);
}

void LMStatSessionEnv::encode(Value& json) {
    auto helper = LMStatHelper::getInstance();
    auto config = LMStatConfig::getInstance();
    // The reference points into the helper, so the local shared pointer must stay alive until the
    // last use of env.
    const LMStatEnv& env = helper->getEnv();
    Value ev = Value::emptyDictionary();
    putEnvironment(ev, env);
    // "wf" holds JSON text inside a string, not a nested object.
    ev.set("wf", helper->fetchSSIDInfo());
    putText(ev, "ch", config->channel());
    putNetwork(ev);
    json.set("ev", std::move(ev));
    json.set("ut", Value(currentUserType()));
    // The configuration versions go beside "ev" at the top level, not into it.
    LMStatDataConfigHolder::encodeInForce(json);
}

void LMStatErrorEvent::encode(Value& json) {
    auto helper = LMStatHelper::getInstance();
    auto config = LMStatConfig::getInstance();
    const LMStatEnv& env = helper->getEnv();
    json.set("er", firstLines(error, kMaxLines));
    json.set("ea", Value(static_cast<int64_t>(attr)));
    Value kv = Value::emptyDictionary();
    putEnvironment(kv, env);
    json.set("ut", Value(currentUserType()));
    putText(kv, "ch", config->channel());
    putNetwork(kv);
    putText(kv, "cui", config->customerUserID());
    kv.set("ui", env.deviceid);
    putText(kv, "im", config->account());
    // Written after the account under the same key, so the im of the settings takes precedence
    // when both are present.
    putText(kv, "im", config->im());
    putText(kv, "pcn", processName);
    if (availableMemory) kv.set("fram", Value(NSString::longLongValue(*availableMemory)));
    if (freeDiskSpace) kv.set("from", Value(NSString::longLongValue(*freeDiskSpace)));
    const auto text = NSJSONSerialization::dataWithJSONObject(kv);
    // The whole dictionary is sent as one string of JSON text, so kv must be complete before this
    // point. If it cannot be serialized, the key is still written, with an empty string.
    json.set("errkv", text ? text->toString() : std::string());
}

void LMStatCustomEvent::encode(Value& json) {
    json.set("ei", eventID);
    if (args) json.set("ar", *args);
    if (kvs) json.set("kv", *kvs);
    // A duration of 0 counts as not measured and is left out, unlike the page view's "du", which
    // is written even when 0.
    if (duration > 0) json.set("du", Value(static_cast<int64_t>(duration)));
}

void LMStatAdditionEvent::encode(Value& json) {
    putText(json, "im", LMStatConfig::getInstance()->im());
}

void LMStatAccountEvent::encode(Value& json) {
    auto config = LMStatConfig::getInstance();
    Value account = Value::emptyDictionary();
    // The account name goes out twice, as "a" inside "acc" and as "im" at the top level; without a
    // name both are missing, but the type is still sent.
    if (const auto name = config->account()) {
        account.set("a", *name);
        json.set("im", *name);
    }
    account.set("t", Value(static_cast<int64_t>(config->accountType())));
    putText(account, "e", config->accountExt());
    json.set("acc", std::move(account));
}

void LMStatMonitorStatEvent::encode(Value& json) {
    // A record without a measured call or an interface name adds no members at all.
    if (!stat || stat->interface.empty()) return;
    json.set("na", stat->interface);
    json.set("rq", Value(static_cast<int64_t>(stat->requestPackageSize)));
    json.set("rp", Value(static_cast<int64_t>(stat->responsePackageSize)));
    // Keeps the low 32 bits and reads them as a signed number: 4294967301 ms becomes 5, and
    // 3000000000 ms becomes -1294967296.
    json.set("tm", Value(static_cast<int64_t>(
                       static_cast<int32_t>(stat->consumedMilliseconds & 0xffffffffu))));
    json.set("rc", Value(static_cast<int64_t>(stat->returnCode)));
    // Changes the event's own record, so "sp" is not sent as 0 and later encodes see 1 as well.
    if (stat->sampling == 0) stat->sampling = 1;
    json.set("sp", Value(static_cast<int64_t>(stat->sampling)));
    json.set("rt", Value(static_cast<int64_t>(stat->resultType)));
    json.set("op", LMStatHelper::getInstance()->getEnv().mccmnc);
    putNetwork(json);
}

void LMStatGameUserEvent::encode(Value& json) {
    putText(json, "gid", uid);
    putText(json, "wod", world);
    putText(json, "lev", level);
}

// These keys carry the caller's own texts; "op" and "cn" are not taken from the environment or the
// reachability check as in the other events.
void LMStatTestSpeedEvent::encode(Value& json) {
    putText(json, "sp", sp);
    putText(json, "op", op);
    putText(json, "cn", cn);
}
