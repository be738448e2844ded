#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"

#include <charconv>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatLog.h"

namespace {

struct LMStatConfigHolderSlot {
    std::mutex lock;
    std::shared_ptr<LMStatDataConfigHolder> holder;
    uint64_t generation = 0;
};

LMStatConfigHolderSlot& configHolderSlot() {
    static auto* slot = new LMStatConfigHolderSlot;  // lives for the process
    return *slot;
}

// Compares dotted versions part by part as numbers: <0, 0, >0.
int compareStatVersions(std::string_view a, std::string_view b) {
    auto next = [](std::string_view& text) {
        unsigned part = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), part);
        if (ec != std::errc()) part = 0;
        const size_t dot = text.find('.');
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        return part;
    };
    while (!a.empty() || !b.empty()) {
        const unsigned x = next(a), y = next(b);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace

std::shared_ptr<LMStatDataConfigHolder> LMStatDataConfigHolder::initSingleton() {
    LMStatConfigHolderSlot& slot = configHolderSlot();
    std::lock_guard guard(slot.lock);
    const uint64_t generation = DeviceFolder::generation();
    if (!slot.holder || slot.generation != generation) {
        slot.holder = std::make_shared<LMStatDataConfigHolder>();
        slot.generation = generation;
    }
    return slot.holder;
}

std::shared_ptr<LMStatDataConfigHolder> LMStatDataConfigHolder::getInstance() {
    LMStatConfigHolderSlot& slot = configHolderSlot();
    std::lock_guard guard(slot.lock);
    if (slot.generation != DeviceFolder::generation()) return nullptr;
    return slot.holder;
}

void LMStatDataConfigHolder::setConfig(const LMStatDataConfig& record) {
    LMStatDebugLog("start set config");
    NSError error;
    const auto content = NSJSONSerialization::JSONObjectWithData(record.content, 0, &error);
    if (!content) {
        const std::string text = "Decode response config JSON error :" + error.localizedDescription();
        LMStatDebugLog("%s", text.c_str());
        reportError(text);
        return;
    }
    if (!content->isDictionary()) {
        const std::string text =
            "Not NSDictionary for decoded response config object:" + content->description();
        LMStatDebugLog("%s", text.c_str());
        reportError(text);
        return;
    }
    if (record.type == 1) {
        LMStatDebugLog("sdk cfg start %s", record.content.c_str());
        {
            std::lock_guard guard(lock_);
            sdkCfg_ = record;
        }
        applySDKConfig(*content);
    } else if (record.type == 2) {
        std::lock_guard guard(lock_);
        appCfg_ = record;
        appProperties_ = *content;
    }
}

void LMStatDataConfigHolder::applySDKConfig(const Value& content) {
    auto config = LMStatConfig::getInstance();
    if (const Value* rs = content.find("rs")) {
        if (rs->isInteger() || rs->isReal()) {
            if (rs->doubleValue() > 0) config->setReportStrategy(static_cast<int32_t>(rs->integerValue()));
        } else {
            LMStatDebugLog("Ignored \"rs\" of an unexpected kind: %s", rs->description().c_str());
        }
    }
    if (const Value* hibernate = content.find("__HIBERNATE__")) {
        const std::string version = hibernate->isString() ? hibernate->asString()
                                    : hibernate->isInteger() || hibernate->isReal()
                                        ? hibernate->stringValue()
                                        : std::string();
        if (version.empty()) {
            LMStatDebugLog("Ignored \"__HIBERNATE__\" of an unexpected kind: %s",
                           hibernate->description().c_str());
        } else if (compareStatVersions(version, LMStatHelper::kSDKVersion) >= 0) {
            config->setStatEnable(false);
            NSLog("LMStat hibernates: the online configuration asks it to from version %s", version.c_str());
        }
    }
    if (const Value* kill = content.find("__LMSTAT_KILL__")) {
        if (!kill->isDictionary()) {
            LMStatDebugLog("Ignored \"__LMSTAT_KILL__\" of an unexpected kind: %s",
                           kill->description().c_str());
            return;
        }
        const LMStatEnv& env = LMStatHelper::getInstance()->getEnv();
        auto matches = [kill](const char* key, const std::string& value) {
            const Value* wanted = kill->find(key);
            return wanted && wanted->isString() && wanted->asString() == value;
        };
        if (matches("sv", env.sdk_version) || matches("md", env.modulename) ||
            matches("av", env.app_version)) {
            LMStatHelper::getInstance()->setLMStatEnableFlag(false);
            NSLog("LMStat is switched off by the online configuration");
        }
    }
}

std::optional<LMStatDataConfig> LMStatDataConfigHolder::getConfig(uint32_t type) const {
    std::lock_guard guard(lock_);
    if (type == 1) return sdkCfg_;
    if (type == 2) return appCfg_;
    return std::nullopt;
}

std::optional<Value> LMStatDataConfigHolder::getAppProperty(std::string_view key) const {
    std::lock_guard guard(lock_);
    if (!appProperties_ || !appProperties_->isDictionary()) return std::nullopt;
    const Value* value = appProperties_->find(key);
    if (!value) return std::nullopt;
    return *value;
}

void LMStatDataConfigHolder::encode(Value& json) const {
    std::lock_guard guard(lock_);
    auto versionOf = [](const std::optional<LMStatDataConfig>& record) {
        Value entry = Value::emptyDictionary();
        if (record) entry.set("v", Value(static_cast<int64_t>(record->version)));
        return entry;
    };
    json.set("cfg", Value::dictionary({{"1", versionOf(sdkCfg_)}, {"2", versionOf(appCfg_)}}));
}

void LMStatDataConfigHolder::encodeInForce(Value& json) {
    if (auto holder = getInstance())
        holder->encode(json);
    else
        json.set("cfg", Value::dictionary({{"1", Value::emptyDictionary()}, {"2", Value::emptyDictionary()}}));
}

void LMStatDataConfigHolder::setErrorReporter(ErrorReporter reporter) {
    std::lock_guard guard(lock_);
    reporter_ = std::move(reporter);
}

void LMStatDataConfigHolder::reportError(const std::string& text) const {
    ErrorReporter reporter;
    {
        std::lock_guard guard(lock_);
        reporter = reporter_;
    }
    if (reporter) reporter(text);
}
