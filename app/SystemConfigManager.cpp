/*
 * Keeps the flags in one in-memory dictionary that is read from user defaults at construction and
 * written back whole after each change. Reads are answered from memory alone, while setConfig
 * changes the dictionary first and then has save archive it under a single key. Clearing empties
 * both copies, so initDefaultsConfigs has to run again before the defaulted flags can be found.
 */
#include "app/SystemConfigManager.h"

#include <mutex>

#include "app/QVDatetimeKit.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSUserDefaults.h"

std::shared_ptr<SystemConfigManager> SystemConfigManager::sharedManager() {
    static std::mutex lock;
    // Held through a pointer that is not deleted, so static destruction at exit does not release
    // the manager.
    static std::shared_ptr<SystemConfigManager>* shared =
        new std::shared_ptr<SystemConfigManager>();
    static uint64_t madeIn = 0;
    std::lock_guard guard(lock);
    const uint64_t generation = DeviceFolder::generation();
    // A changed generation replaces the instance, and the new one reads the defaults afresh.
    // Callers still holding the old pointer keep the old flags.
    if (!*shared || madeIn != generation) {
        *shared = std::make_shared<SystemConfigManager>();
        madeIn = generation;
    }
    return *shared;
}

SystemConfigManager::SystemConfigManager() {
    auto saved = NSUserDefaults::standardUserDefaults()->dataForKey(kSysConfigsKey);
    if (saved && !saved->empty()) {
        auto flags = NSKeyedUnarchiver::unarchiveObjectWithData(*saved);
        if (flags && flags->isDictionary())
            dic_ = flags->asDictionary();
        else
            NSLog("SystemConfigManager: the saved flags are damaged and are treated as absent");
    }
    initDefaultsConfigs();
}

void SystemConfigManager::initDefaultsConfigs() {
    if (!dic_.contains(kLCNTime))
        setConfig(kLCNTime, QVDatetimeKit::sharedDateFormatter().stringFromDate(NSDate::date()),
                  false);
    if (!dic_.contains(kHasShowHintDetailPage)) setConfig(kHasShowHintDetailPage, 0, false);
    // When all three flags are absent, the sync of this last call also flushes the two unsynced
    // writes before it.
    if (!dic_.contains(kHSHEditBook)) setConfig(kHSHEditBook, 0, true);
}

void SystemConfigManager::setConfig(std::string_view key, Value value, bool sync) {
    dic_.set(std::string(key), std::move(value));
    save(sync);
}

std::optional<Value> SystemConfigManager::getConfig(std::string_view key) const {
    if (const Value* value = dic_.find(key)) return *value;
    return std::nullopt;
}

void SystemConfigManager::clearData() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(kSysConfigsKey);
    defaults->synchronize();
    dic_.clear();
}

void SystemConfigManager::save(bool sync) {
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(Value(dic_));
    // The new value stays in dic_ even then, so getConfig answers it for as long as this instance
    // lives.
    if (!archive) {
        NSLog("SystemConfigManager: the flags could not be archived; the saved copy is unchanged");
        return;
    }
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(std::move(*archive)), kSysConfigsKey);
    if (sync) defaults->synchronize();
}
