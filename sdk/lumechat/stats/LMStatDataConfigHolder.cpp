/*
 * Keeps the newest configuration from the statistics service and turns its type-1 part into
 * settings. A reply enters at updateOnlineConfig, is decoded and compared with the record in force
 * and, when newer, goes through setConfig and then to the store. Stored records take a shorter way
 * at start-up: initSingleton feeds them straight to setConfig, with no version check. Separate
 * mutexes guard the slot with the shared instance, the records with the reporter, and the database
 * handle. The reporter and the settings changes run with none of them held.
 */
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"

#include <sqlite3.h>

#include "platform/foundation/BundleVersion.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatLog.h"
#include "sdk/lumechat/stats/LMStatStore.h"

namespace {

// Pairs the shared holder with the device folder generation it was made for, so that a holder from
// an earlier generation is recognised and not handed out.
struct LMStatConfigHolderSlot {
    std::mutex lock;
    std::shared_ptr<LMStatDataConfigHolder> holder;
    // A real generation may also be 0; that is harmless, because holder is still null then and
    // both readers of the slot end up without an instance.
    uint64_t generation = 0;
};

LMStatConfigHolderSlot& configHolderSlot() {
    static auto* slot = new LMStatConfigHolderSlot;  // lives for the process
    return *slot;
}

}  // namespace

// All three members are checked before a field is written, so a failed decode leaves the record as
// it was.
bool LMStatDataConfig::decode(const Value& entry) {
    const Value* c = entry.find("c");
    const Value* v = entry.find("v");
    const Value* m = entry.find("m");
    if (!c || !v || !m) return false;
    if (!c->isDictionary()) {
        LMStatDebugLog("Not NSDictionary for decoded config content:%s", c->description().c_str());
        return false;
    }
    if (!v->isInteger() && !v->isReal()) {
        LMStatDebugLog("Not NSDictionary for decoded config version:%s", v->description().c_str());
        return false;
    }
    if (!m->isString()) {
        LMStatDebugLog("Not NSDictionary for decoded config md5:%s", m->description().c_str());
        return false;
    }
    md5 = m->asString();
    // The dictionary is turned back into text because a record carries its content as text;
    // setConfig parses it again.
    content = LMStatHelper::getInstance()->getJson(*c);
    version = static_cast<uint32_t>(v->integerValue());
    return true;
}

void LMStatDataConfig::encodeWithNoContent(Value* json) const {
    if (json && json->isDictionary()) json->set("v", Value(static_cast<int64_t>(version)));
}

// When a holder of the current generation exists it is returned as it is: the reporter passed in
// is dropped and the store is not read again. A new holder is published before its stored records
// are applied, so another thread may already get it without them.
std::shared_ptr<LMStatDataConfigHolder> LMStatDataConfigHolder::initSingleton(
    ErrorReporter reporter) {
    std::shared_ptr<LMStatDataConfigHolder> made;
    {
        LMStatConfigHolderSlot& slot = configHolderSlot();
        std::lock_guard guard(slot.lock);
        const uint64_t generation = DeviceFolder::generation();
        if (slot.holder && slot.generation == generation) return slot.holder;
        // A holder of an earlier generation loses the slot's reference here and lives on only
        // while others hold it.
        slot.holder = made = std::make_shared<LMStatDataConfigHolder>();
        slot.generation = generation;
    }
    if (reporter) made->setErrorReporter(std::move(reporter));
    // Outside the slot's lock: applying a record may report an error, and the reporter
    // may ask for the holder.
    LMStatStore::getInstance()->loadConfig(
        [&](const LMStatDataConfig& record) { made->setConfig(record); });
    return made;
}

std::shared_ptr<LMStatDataConfigHolder> LMStatDataConfigHolder::getInstance() {
    LMStatConfigHolderSlot& slot = configHolderSlot();
    std::lock_guard guard(slot.lock);
    // Once the device folder changes, the old holder is withheld until initSingleton runs again.
    if (slot.generation != DeviceFolder::generation()) return nullptr;
    return slot.holder;
}

void LMStatDataConfigHolder::updateOnlineConfig(const Value& reply) {
    if (!reply.isDictionary() || reply.find("mid")) return;
    const Value* cfg = reply.find("cfg");
    if (!cfg || !cfg->isDictionary()) return;
    // Each type is taken on its own, so a missing or malformed "1" does not keep "2" from being
    // applied.
    for (uint32_t type : {1u, 2u}) {
        const Value* entry = cfg->find(std::to_string(type));
        if (entry && entry->isDictionary()) updateConfig(*entry, type);
    }
}

void LMStatDataConfigHolder::updateConfig(const Value& entry, uint32_t type) {
    LMStatDebugLog("Start update configuration from LMStat's reponse content");
    LMStatDataConfig record;
    if (!record.decode(entry)) {
        LMStatDebugLog("[ERROR]Failed to decode config for %s", entry.description().c_str());
        return;
    }
    record.type = type;
    // getConfig returns a copy and has released the lock by then, which setConfig below needs, as
    // it takes the same lock.
    const auto inForce = getConfig(type);
    const uint32_t local = inForce ? inForce->version : 0;
    // Only a strictly higher version passes: with 5 in force, 5 and 4 are dropped and 6 is taken.
    // With nothing in force local is 0, so version 1 is the lowest that can be taken.
    if (local >= record.version) {
        LMStatDebugLog("[WARN]Local has version:%u for config:%u, while remote has version:%u",
                       local, type, record.version);
        return;
    }
    // Must come before storeConfig, since record may not be used once it has been moved from.
    setConfig(record);
    LMStatStore::getInstance()->storeConfig(std::move(record));
}

// Parsing and the dictionary check come before any member changes, so refused content leaves the
// previous record in force. Versions are not compared here; that is left to the caller. A record
// of a type other than 1 or 2 passes the checks and is then dropped.
void LMStatDataConfigHolder::setConfig(const LMStatDataConfig& record) {
    LMStatDebugLog("start set config");
    NSError error;
    const auto content = NSJSONSerialization::JSONObjectWithData(record.content, 0, &error);
    if (!content) {
        const std::string text =
            "Decode response config JSON error :" + error.localizedDescription();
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
        // Runs after the lock is released: it calls into LMStatConfig and LMStatHelper, and the
        // mutex is not recursive, so a call from there back into this holder would deadlock.
        applySDKConfig(*content);
    } else if (record.type == 2) {
        // The record and its parsed properties are replaced under one hold of the lock, so they
        // never disagree when another thread gets it. Keeping the parsed form spares
        // getAppProperty a parse for each lookup.
        std::lock_guard guard(lock_);
        appCfg_ = record;
        appProperties_ = *content;
    }
}

// A missing key leaves its setting as an earlier record put it.
void LMStatDataConfigHolder::applySDKConfig(const Value& content) {
    auto config = LMStatConfig::getInstance();
    if (const Value* rs = content.find("rs")) {
        if (rs->isInteger() || rs->isReal()) {
            if (rs->doubleValue() > 0)
                config->setReportStrategy(static_cast<int32_t>(rs->integerValue()));
        } else {
            LMStatDebugLog("Ignored \"rs\" of an unexpected kind: %s", rs->description().c_str());
        }
    }
    if (const Value* hibernate = content.find("__HIBERNATE__")) {
        // A number is accepted like a string and compared by its text. Other kinds become "",
        // which is logged and ignored just as an empty string is.
        const std::string version = hibernate->isString() ? hibernate->asString()
                                    : hibernate->isInteger() || hibernate->isReal()
                                        ? hibernate->stringValue()
                                        : std::string();
        if (version.empty()) {
            LMStatDebugLog("Ignored \"__HIBERNATE__\" of an unexpected kind: %s",
                           hibernate->description().c_str());
        } else if (BundleVersion::compareNumeric(version, LMStatHelper::kSDKVersion) >= 0) {
            // Reached when the version asked for is the library's own or higher: with library
            // 1.4.1, "1.4.1" and "1.5.0" switch it off and "1.4.0" does not.
            config->setStatEnable(false);
            NSLog("LMStat hibernates: the online configuration asks it to from version %s",
                  version.c_str());
        }
    }
    if (const Value* kill = content.find("__LMSTAT_KILL__")) {
        if (!kill->isDictionary()) {
            LMStatDebugLog("Ignored \"__LMSTAT_KILL__\" of an unexpected kind: %s",
                           kill->description().c_str());
            // Leaves the whole method, not just this block, so a key handled further down would be
            // skipped as well.
            return;
        }
        const LMStatEnv& env = LMStatHelper::getInstance()->getEnv();
        // A key that is missing or is not a string never matches, so an empty dictionary switches
        // nothing off.
        auto matches = [kill](const char* key, const std::string& value) {
            const Value* wanted = kill->find(key);
            return wanted && wanted->isString() && wanted->asString() == value;
        };
        // One match is enough: {"sv": "1.4.1", "av": "9.0"} stops library 1.4.1 in every app
        // version.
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
    // Copied out while the lock is held, because value points into appProperties_, which setConfig
    // may replace as soon as the lock is free.
    return *value;
}

void LMStatDataConfigHolder::encode(Value& json) const {
    std::lock_guard guard(lock_);
    auto versionOf = [](const std::optional<LMStatDataConfig>& record) {
        Value entry = Value::emptyDictionary();
        if (record) record->encodeWithNoContent(&entry);
        return entry;
    };
    // With version 7 of type 1 in force and no type 2, this writes {"1": {"v": 7}, "2": {}}.
    json.set("cfg", Value::dictionary({{"1", versionOf(sdkCfg_)}, {"2", versionOf(appCfg_)}}));
}

void LMStatDataConfigHolder::encodeInForce(Value& json) {
    if (auto holder = getInstance())
        holder->encode(json);
    else
        json.set("cfg", Value::dictionary(
                            {{"1", Value::emptyDictionary()}, {"2", Value::emptyDictionary()}}));
}

void LMStatDataConfigHolder::setErrorReporter(ErrorReporter reporter) {
    std::lock_guard guard(lock_);
    reporter_ = std::move(reporter);
}

// The reporter is copied under the lock and called without it, so it may call back into the
// holder, even to replace itself.
void LMStatDataConfigHolder::reportError(const std::string& text) const {
    ErrorReporter reporter;
    {
        std::lock_guard guard(lock_);
        reporter = reporter_;
    }
    if (reporter) reporter(text);
}

LMStatDataConfigHolder::~LMStatDataConfigHolder() { closeDB(); }

// The handle stays the holder's: closeDB, deleteDB or the destructor ends its life, so callers
// must not close it or keep it beyond that. After a failed open db_ is still null and the next
// call tries again.
sqlite3* LMStatDataConfigHolder::getDB() {
    std::lock_guard guard(dbLock_);
    if (!db_) db_ = LMStatStore::openDatabaseFile();
    return db_;
}

void LMStatDataConfigHolder::closeDB() {
    std::lock_guard guard(dbLock_);
    // Statements prepared on the handle must be finalised before this, as sqlite3_close refuses a
    // connection that still has some.
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void LMStatDataConfigHolder::deleteDB() {
    // Closed first so that the file is not removed under the holder's open connection. closeDB
    // takes dbLock_ itself, so the lock must not be held here.
    closeDB();
    LMStatStore::removeDatabaseFile();
}
