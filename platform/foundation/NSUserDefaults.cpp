/*
 * Keeps a dictionary of property-list values in memory and writes the whole of it to its file on a
 * change. The constructor loads the file once; reads are then answered from memory, the typed ones
 * filtering what objectForKey returns. setObject and removeObjectForKey update values_, set dirty_
 * and call writeLocked under one hold of lock_, while synchronize writes only if dirty_ is still
 * set. A separate lock guards the shared standard store, which is rebuilt when DeviceFolder's
 * generation changes.
 */
#include "platform/foundation/NSUserDefaults.h"

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSPropertyListSerialization.h"

namespace {

std::mutex& standardLock() {
    static std::mutex m;
    return m;
}
// generation is the DeviceFolder value recorded when defaults was made; a mismatch makes the next
// standardUserDefaults call build a new store.
struct Standard {
    std::shared_ptr<NSUserDefaults> defaults;
    uint64_t generation = 0;
};
Standard& standard() {
    static Standard s;
    return s;
}

}  // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    std::lock_guard guard(standardLock());
    Standard& s = standard();
    if (!s.defaults || s.generation != DeviceFolder::generation()) {
        std::string identifier = NSBundle::mainBundle()->bundleIdentifier();
        // A slash would make the identifier name a path through another folder, so "a/b" gives
        // unknown.plist, as an empty identifier does.
        if (identifier.empty() || identifier.find('/') != std::string::npos) identifier = "unknown";
        s.defaults = std::make_shared<NSUserDefaults>(NSHomeDirectory() + "/Library/Preferences/" +
                                                      identifier + ".plist");
        s.generation = DeviceFolder::generation();
    }
    return s.defaults;
}

void NSUserDefaults::resetStandardUserDefaults() {
    std::lock_guard guard(standardLock());
    // Only the shared reference goes: callers still holding the old store keep it alive, and the
    // next standardUserDefaults call reads the file into a new one.
    standard().defaults.reset();
}

NSUserDefaults::NSUserDefaults(std::string path) : path_(std::move(path)) {
    auto data = dataWithContentsOfFile(path_);
    if (!data) return;
    NSError error;
    auto plist = NSPropertyListSerialization::propertyListWithData(*data, 0, nullptr, &error);
    if (plist && plist->isDictionary()) {
        values_ = plist->asDictionary();
    } else {
        NSLog("NSUserDefaults: %s is not a defaults file; starting empty", path_.c_str());
    }
}

std::optional<Value> NSUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard guard(lock_);
    const Value* v = values_.find(key);
    if (!v) return std::nullopt;
    // Copied while the lock is held, since v points into values_ and another thread could change
    // or remove the entry.
    return *v;
}

std::optional<Data> NSUserDefaults::dataForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->isData()) return std::nullopt;
    return v->asData();
}

std::optional<std::string> NSUserDefaults::stringForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !(v->isString() || v->isInteger() || v->isReal())) return std::nullopt;
    return v->stringValue();
}

std::optional<Value> NSUserDefaults::arrayForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->isArray()) return std::nullopt;
    return v;
}

std::optional<Value> NSUserDefaults::dictionaryForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->isDictionary()) return std::nullopt;
    return v;
}

int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    auto v = objectForKey(key);
    return v && (v->isNumber() || v->isString()) ? v->integerValue() : 0;
}

bool NSUserDefaults::boolForKey(std::string_view key) const {
    auto v = objectForKey(key);
    return v && (v->isNumber() || v->isString()) && v->boolValue();
}

double NSUserDefaults::doubleForKey(std::string_view key) const {
    auto v = objectForKey(key);
    return v && (v->isNumber() || v->isString()) ? v->doubleValue() : 0;
}

Value NSUserDefaults::dictionaryRepresentation() const {
    std::lock_guard guard(lock_);
    return Value(values_);
}

void NSUserDefaults::setObject(const Value& value, std::string_view forKey) {
    if (value.isNull()) {
        // Called before lock_ is taken, because removeObjectForKey locks it itself and std::mutex
        // is not recursive.
        removeObjectForKey(forKey);
        return;
    }
    // Tested before storing: one unserializable value in values_ would make later writes of the
    // whole dictionary fail too.
    if (!NSPropertyListSerialization::propertyList(
            value, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0)) {
        NSLog("NSUserDefaults: refused a value for \"%.*s\" that no property list holds",
              static_cast<int>(forKey.size()), forKey.data());
        return;
    }
    std::lock_guard guard(lock_);
    values_.set(std::string(forKey), value);
    // Set before the write, so a failure leaves it true for synchronize to retry; the new value
    // stays in memory either way.
    dirty_ = true;
    writeLocked();
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard guard(lock_);
    if (!values_.remove(key)) return;
    dirty_ = true;
    writeLocked();
}

bool NSUserDefaults::synchronize() {
    std::lock_guard guard(lock_);
    return !dirty_ || writeLocked();
}

// The caller must hold lock_. dirty_ is cleared only once the file is written.
bool NSUserDefaults::writeLocked() {
    auto data = NSPropertyListSerialization::dataWithPropertyList(
        Value(values_), NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    NSError error;
    if (data && writeToFile(*data, path_, true, 0600, &error)) {
        dirty_ = false;
        return true;
    }
    NSLog("NSUserDefaults: could not write %s: %s", path_.c_str(),
          error.localizedDescription().c_str());
    return false;
}
