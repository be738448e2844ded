/*
 * Keeps the switch dictionary in memory and mirrors it to a property list file. The constructor
 * loads the file; server merges and defaults stored by readers change the dictionary and write it
 * out under the same lock, whereas setDic changes memory alone. A long enough gap between
 * activations leads to refreshFromServer, whose reply is merged before observers are told. Nulls
 * are filtered out before values are stored, which keeps the dictionary writable.
 */
#include "app/CMDManager.h"

#include <cassert>

#include "app/QVFileSystem.h"
#include "app/QVLog.h"
#include "app/ServerAPI.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"

namespace {

// The value without the nulls a property list cannot hold: dropped from arrays and
// dictionaries at every depth.
Value withoutNulls(const Value& value) {
    // Drops null items and closes the gap, so later items move to lower indexes: [1, null, {"a":
    // null}] becomes [1, {}]. A null passed in directly comes back unchanged, so callers deal with
    // that case first.
    if (value.isArray()) {
        Value::Array items;
        for (const Value& item : value.asArray())
            if (!item.isNull()) items.push_back(withoutNulls(item));
        return Value(std::move(items));
    }
    if (value.isDictionary()) {
        Value result = Value::emptyDictionary();
        for (const auto& [key, item] : value.asDictionary())
            if (!item.isNull()) result.set(key, withoutNulls(item));
        return result;
    }
    return value;
}

}  // namespace

std::shared_ptr<CMDManager> CMDManager::sharedManager() {
    static auto* shared = new PerDeviceInstance<CMDManager>();  // lives for the process
    return shared->get([] {
        auto manager = std::make_shared<CMDManager>();
        // Registered here and not in the constructor, because the observer is passed as a
        // shared_ptr, which does not exist until construction has finished.
        NSNotificationCenter::defaultCenter()->addObserver(manager, &CMDManager::onAppBecomeActive,
                                                           kAppActiveFromBackgroundNotification);
        return manager;
    });
}

CMDManager::CMDManager() : dic_(Value::emptyDictionary()) {
    const std::string path = filePath();
    if (NSFileManager::defaultManager()->fileExistsAtPath(path)) {
        if (auto saved = dictionaryWithContentsOfFile(path))
            dic_ = std::move(*saved);
        else
            NSLog("CMDManager: %s cannot be read as a dictionary; starting from defaults",
                  kFileName);
    }
    // Set in memory only; the file is not written for it. With no saved version, the first request
    // sends 0.
    if (!dic_.find(kCMDVersion)) dic_.set(kCMDVersion, Value(0));
}

CMDManager::~CMDManager() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

std::string CMDManager::filePath() { return QVFileSystem::filePathInDoc(kFileName); }

void CMDManager::refreshFromServer() {
    // The request holds only a weak reference, so a slow reply does not keep a replaced store
    // alive. For a store not owned by a shared_ptr this pointer is empty and the reply is dropped.
    std::weak_ptr<CMDManager> weak = weak_from_this();
    ServerAPI::getcmd(
        cmdVersion(),
        [weak](const Value& reply) {
            auto self = weak.lock();
            if (!self) return;
            if (!reply.isDictionary() || reply.asDictionary().empty()) return;
            // Merge first, post second: observers that read a switch on the notification get the
            // new value. updateWithDic has released its lock by then, so they run without it held.
            if (const Value* switches = reply.find("veskcmd")) self->updateWithDic(*switches);
            NSNotificationCenter::defaultCenter()->postNotificationName(
                kCMDHasGotNewValueNotification);
        },
        [](const ServerAPI::Failure& failure) {
            QVLog::log(failure.error.localizedDescription());
        });
}

void CMDManager::updateWithDic(const Value& dictionary) {
    if (!dictionary.isDictionary() || dictionary.asDictionary().empty()) return;
    std::lock_guard guard(lock_);
    for (const auto& [key, value] : dictionary.asDictionary()) {
        // A null at this level has to be caught here, since withoutNulls would hand it back as it
        // is.
        if (value.isNull())
            dic_.mutableDictionary().remove(key);
        else
            dic_.set(key, withoutNulls(value));
    }
    // One write after the loop covers the whole merge.
    writeToFileLocked();
}

int64_t CMDManager::integerValueForCMD(std::string_view key, int64_t defaultValue) {
    // The lock spans both the lookup and the storing of the default, so no other thread can change
    // the key in between. The pointer from find() is used only while it is held.
    std::lock_guard guard(lock_);
    if (const Value* value = dic_.find(key))
        return value->isNumber() || value->isString() ? value->integerValue() : defaultValue;
    storeDefaultLocked(key, Value(defaultValue));
    return defaultValue;
}

std::string CMDManager::stringValueForCMD(std::string_view key, std::string_view defaultValue) {
    std::lock_guard guard(lock_);
    if (const Value* value = dic_.find(key)) {
        if (value->isString() && !value->asString().empty() && value->asString() != "null")
            return value->asString();
        return std::string(defaultValue);
    }
    storeDefaultLocked(key, Value(defaultValue));
    return std::string(defaultValue);
}

Value CMDManager::dicValueForCMD(std::string_view key, const Value& defaultValue) {
    std::lock_guard guard(lock_);
    // Unlike the integer and text readers, a value of the wrong kind falls through to the store
    // below, so asking for a text switch as a dictionary overwrites it in the file too.
    if (const Value* value = dic_.find(key); value && value->isDictionary()) return *value;
    storeDefaultLocked(key, defaultValue);
    return defaultValue;
}

Value CMDManager::arrayValueForCMD(std::string_view key, const Value& defaultValue) {
    std::lock_guard guard(lock_);
    if (const Value* value = dic_.find(key); value && value->isArray()) return *value;
    storeDefaultLocked(key, defaultValue);
    return defaultValue;
}

void CMDManager::storeDefaultLocked(std::string_view key, Value value) {
    // Defaults come from our own callers; a null one is answered but never stored.
    assert(!value.isNull());
    // With NDEBUG defined the assert disappears, and this check alone keeps the null out.
    if (value.isNull()) return;
    dic_.set(std::string(key), withoutNulls(value));
    writeToFileLocked();
}

bool CMDManager::writeToFile() {
    std::lock_guard guard(lock_);
    return writeToFileLocked();
}

bool CMDManager::writeToFileLocked() {
    NSError error;
    // The leading :: is needed: inside the class, the plain name would find the member
    // writeToFile() instead of the free function.
    if (::writeToFile(dic_, filePath(), true, &error)) return true;
    NSLog("CMDManager: %s could not be written: %s", kFileName,
          error.localizedDescription().c_str());
    return false;
}

void CMDManager::onAppBecomeActive(const NSNotification& notification) {
    const Value* seconds = notification.object.value();
    // A notification without a number is ignored. The comparison is strict: 3600.0 seconds does
    // not refresh, 3600.5 does.
    if (seconds && seconds->doubleValue() > kRefreshInterval) refreshFromServer();
}

int32_t CMDManager::cmdVersion() const {
    std::lock_guard guard(lock_);
    return dic_[kCMDVersion].intValue();
}

Value CMDManager::dic() const {
    std::lock_guard guard(lock_);
    // The copy is made before the guard is released, so callers can read it without the lock.
    return dic_;
}

void CMDManager::setDic(const Value& dictionary) {
    std::lock_guard guard(lock_);
    // Nulls are stripped here as well, because the next change writes this whole dictionary.
    dic_ = dictionary.isDictionary() ? withoutNulls(dictionary) : Value::emptyDictionary();
}
