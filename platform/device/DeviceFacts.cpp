/*
 * Keeps the phone's facts in a property list and hands out copies of a cached snapshot. A read
 * goes through currentSnapshot, which compares the folder and the file's stamp with the cache,
 * rereads the file when they differ and makes a missing advertising identifier. A change goes
 * through modifyLocked, which rereads the file, runs the caller's step, writes the result and
 * refreshes the cache. The cache is guarded by factsLock, which is not recursive, so apply(),
 * which reads the facts again, has to run after that lock is released.
 */
#include "platform/device/DeviceFacts.h"

#include <sys/stat.h>

#include <cassert>
#include <mutex>

#include "platform/device/detail/DeviceFiles.h"
#include "platform/device/detail/FileLock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/NSUUID.h"

// How the facts are kept.
//  (1) The file holds only what differs from a default-made DeviceFacts, plus the
//      identifiers; reading starts from the defaults and lays the file over them.
//  (2) The cache is tied to the device folder's generation and the file's change time
//      and size, so an edit by another process or by hand is seen on the next read.
//  (3) Every read-modify-write runs under the process mutex and the flock, from the
//      read to the rename.

namespace {

// The limit handed to DeviceFiles::read: 1 shifted left by 20 is 1048576 bytes.
constexpr size_t kMaxFileBytes = size_t(1) << 20;
constexpr const char* kVendorIdentifiersKey = "identifiersForVendor";

// One reading of the file. The vendor identifiers travel beside the facts because DeviceFacts has
// no field for them; without them here, a rewrite for a changed fact would drop them from the
// file.
struct Snapshot {
    DeviceFacts facts;
    Value vendorIdentifiers = Value::emptyDictionary();
};

// The last snapshot with what it was read from. It is replaced as a whole, so the stamp and the
// snapshot stay a pair. Guarded by factsLock.
struct Cache {
    bool valid = false;
    uint64_t generation = 0;
    std::string path;
    int64_t changeTime = 0;  // nanoseconds; -1 for a missing file
    int64_t size = 0;
    Snapshot snapshot;
};

std::mutex& factsLock() {
    static std::mutex m;
    return m;
}

Cache& cache() {
    static Cache c;
    return c;
}

// Set while update() runs its callback. It is per thread, so another thread that reads the facts
// meanwhile waits for the lock instead of tripping the assertion.
thread_local bool insideUpdate = false;

// These names are also the spelling in the file: fromDictionary compares against them, so changing
// one makes older files fall back to the default access.
const char* accessName(DeviceFacts::PhotoLibraryAccess access) {
    switch (access) {
        case DeviceFacts::PhotoLibraryAccess::NotDetermined:
            return "notDetermined";
        case DeviceFacts::PhotoLibraryAccess::Restricted:
            return "restricted";
        case DeviceFacts::PhotoLibraryAccess::Denied:
            return "denied";
        case DeviceFacts::PhotoLibraryAccess::Authorized:
            return "authorized";
    }
    return "authorized";
}

// Reads one entry over the default; a wrong kind keeps the default and is logged.
class Reader {
public:
    // Keeps a reference, so the dictionary must outlive the reader.
    explicit Reader(const Value& dict) : dict_(dict) {}

    // The member pointer is the kind test, such as &Value::isString. An absent entry is the normal
    // case, as the file leaves out defaults, and returns without a log line.
    template <class F>
    void read(const char* key, bool (Value::*is)() const, F&& assign) {
        const Value* v = dict_.find(key);
        if (!v) return;
        if (!((*v).*is)()) {
            NSLog("Device facts: ignoring \"%s\" of the wrong kind in device.plist", key);
            return;
        }
        assign(*v);
    }
    void text(const char* key, std::string& field) {
        read(key, &Value::isString, [&](const Value& v) { field = v.asString(); });
    }
    void number(const char* key, double& field) {
        read(key, &Value::isNumber, [&](const Value& v) { field = v.doubleValue(); });
    }
    void flag(const char* key, bool& field) {
        read(key, &Value::isNumber, [&](const Value& v) { field = v.boolValue(); });
    }

private:
    const Value& dict_;
};

// Starts from a default-made Snapshot and overwrites what the dictionary holds. The keys must
// match those in toDictionary, or a fact is written and then not found on the next read.
Snapshot fromDictionary(const Value& dict) {
    Snapshot s;
    DeviceFacts& f = s.facts;
    Reader r(dict);
    r.text("machine", f.machine);
    r.text("model", f.model);
    r.text("localizedModel", f.localizedModel);
    r.text("systemName", f.systemName);
    r.text("systemVersion", f.systemVersion);
    r.text("name", f.name);
    r.number("screenWidth", f.screenWidth);
    r.number("screenHeight", f.screenHeight);
    r.number("screenScale", f.screenScale);
    r.text("advertisingIdentifier", f.advertisingIdentifier);
    r.flag("advertisingTrackingEnabled", f.advertisingTrackingEnabled);
    r.text("macAddress", f.macAddress);
    r.text("timeZone", f.timeZone);
    r.flag("remoteNotificationsSupported", f.remoteNotificationsSupported);
    r.flag("microphoneAccessGranted", f.microphoneAccessGranted);
    r.text("localeIdentifier", f.localeIdentifier);
    // The range is tested on the double before the cast, because converting a double that does not
    // fit an int is undefined. 7 leaves the default 1 in place, while 2.9 passes and becomes 2.
    r.read("deviceOrientation", &Value::isNumber, [&](const Value& v) {
        if (v.doubleValue() >= 0 && v.doubleValue() <= 6)
            f.deviceOrientation = int(v.doubleValue());
    });
    r.text("microphoneFile", f.microphoneFile);
    // A carrier or network is a dictionary, or false for none.
    if (const Value* c = dict.find("carrier")) {
        if (c->isDictionary()) {
            f.carrier = DeviceFacts::Carrier{
                (*c)["carrierName"].stringValue(), (*c)["mobileCountryCode"].stringValue(),
                (*c)["mobileNetworkCode"].stringValue(), (*c)["isoCountryCode"].stringValue()};
        } else if (c->isBool() && !c->boolValue()) {
            // An explicit false is needed for "no SIM", since a missing key means the default
            // carrier.
            f.carrier.reset();
        } else {
            NSLog("Device facts: ignoring \"carrier\" of the wrong kind in device.plist");
        }
    }
    if (const Value* w = dict.find("wifi")) {
        if (w->isDictionary()) {
            f.wifi =
                DeviceFacts::WiFiNetwork{(*w)["SSID"].stringValue(), (*w)["BSSID"].stringValue()};
        } else if (w->isBool() && !w->boolValue()) {
            f.wifi.reset();
        } else {
            NSLog("Device facts: ignoring \"wifi\" of the wrong kind in device.plist");
        }
    }
    // Items that are not text are skipped one by one. An empty array is taken as given and yields
    // an empty list, not the default languages.
    r.read("preferredLanguages", &Value::isArray, [&](const Value& v) {
        std::vector<std::string> languages;
        for (const Value& l : v.asArray()) {
            if (l.isString()) languages.push_back(l.asString());
        }
        f.preferredLanguages = std::move(languages);
    });
    // A text that matches none of the four names leaves the default access, without a log line.
    r.read("photoLibraryAccess", &Value::isString, [&](const Value& v) {
        for (auto a :
             {DeviceFacts::PhotoLibraryAccess::NotDetermined,
              DeviceFacts::PhotoLibraryAccess::Restricted, DeviceFacts::PhotoLibraryAccess::Denied,
              DeviceFacts::PhotoLibraryAccess::Authorized}) {
            if (v.asString() == accessName(a)) f.photoLibraryAccess = a;
        }
    });
    if (const Value* ids = dict.find(kVendorIdentifiersKey); ids && ids->isDictionary())
        s.vendorIdentifiers = *ids;
    return s;
}

// Compares each fact with a default-made DeviceFacts and builds the dictionary from nothing, so a
// fact missing from this list would be lost at the next write. With screenScale 3 and all else
// default, the result is {screenScale: 3} plus any identifiers.
Value toDictionary(const Snapshot& s) {  // (1)
    const DeviceFacts d;
    const DeviceFacts& f = s.facts;
    Value out = Value::emptyDictionary();
    auto text = [&](const char* key, const std::string& value, const std::string& fallback) {
        if (value != fallback) out.set(key, value);
    };
    auto number = [&](const char* key, double value, double fallback) {
        if (value != fallback) out.set(key, value);
    };
    auto flag = [&](const char* key, bool value, bool fallback) {
        if (value != fallback) out.set(key, value);
    };
    text("machine", f.machine, d.machine);
    text("model", f.model, d.model);
    text("localizedModel", f.localizedModel, d.localizedModel);
    text("systemName", f.systemName, d.systemName);
    text("systemVersion", f.systemVersion, d.systemVersion);
    text("name", f.name, d.name);
    number("screenWidth", f.screenWidth, d.screenWidth);
    number("screenHeight", f.screenHeight, d.screenHeight);
    number("screenScale", f.screenScale, d.screenScale);
    text("advertisingIdentifier", f.advertisingIdentifier, d.advertisingIdentifier);
    flag("advertisingTrackingEnabled", f.advertisingTrackingEnabled, d.advertisingTrackingEnabled);
    text("macAddress", f.macAddress, d.macAddress);
    text("timeZone", f.timeZone, d.timeZone);
    flag("remoteNotificationsSupported", f.remoteNotificationsSupported,
         d.remoteNotificationsSupported);
    flag("microphoneAccessGranted", f.microphoneAccessGranted, d.microphoneAccessGranted);
    text("localeIdentifier", f.localeIdentifier, d.localeIdentifier);
    if (f.deviceOrientation != d.deviceOrientation)
        out.set("deviceOrientation", int64_t(f.deviceOrientation));
    text("microphoneFile", f.microphoneFile, d.microphoneFile);
    // The optionals are compared whole, so a change in one field writes all four. With no SIM the
    // comparison also differs, and false is written; leaving the key out would bring the default
    // carrier back on the next read.
    if (f.carrier != d.carrier) {
        out.set("carrier",
                f.carrier ? Value::dictionary({{"carrierName", f.carrier->carrierName},
                                               {"mobileCountryCode", f.carrier->mobileCountryCode},
                                               {"mobileNetworkCode", f.carrier->mobileNetworkCode},
                                               {"isoCountryCode", f.carrier->isoCountryCode}})
                          : Value(false));
    }
    if (f.wifi != d.wifi) {
        out.set("wifi", f.wifi
                            ? Value::dictionary({{"SSID", f.wifi->ssid}, {"BSSID", f.wifi->bssid}})
                            : Value(false));
    }
    if (f.preferredLanguages != d.preferredLanguages) {
        Value::Array languages;
        for (const std::string& l : f.preferredLanguages) languages.emplace_back(l);
        out.set("preferredLanguages", Value(std::move(languages)));
    }
    if (f.photoLibraryAccess != d.photoLibraryAccess)
        out.set("photoLibraryAccess", accessName(f.photoLibraryAccess));
    if (s.vendorIdentifiers.size() > 0) out.set(kVendorIdentifiersKey, s.vendorIdentifiers);
    return out;
}

// The default values stand for a missing file, so a file that appears or disappears also changes
// the stamp.
struct FileStamp {
    int64_t changeTime = -1;
    int64_t size = 0;
};

// Joins seconds and nanoseconds into one number: 5 s and 20 ns give 5000000020. It uses the inode
// change time, which also moves when a tool restores an older modification time.
FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
            static_cast<int64_t>(st.st_size)};
}

// Reads the file as it is now; damaged or missing files give the defaults.
Snapshot readFile(const std::string& path) {
    bool missing = false;
    // The missing flag separates a file not yet written, which is normal and stays silent, from
    // one that exists but cannot be read, which is logged.
    const auto bytes = DeviceFiles::read(path, kMaxFileBytes, &missing);
    if (!bytes) {
        if (!missing) NSLog("Device facts: %s cannot be read; using the defaults", path.c_str());
        return Snapshot();
    }
    const auto plist = NSPropertyListSerialization::propertyListWithData(*bytes);
    if (!plist || !plist->isDictionary()) {
        NSLog("Device facts: %s is no dictionary; using the defaults", path.c_str());
        return Snapshot();
    }
    return fromDictionary(*plist);
}

bool writeFile(const std::string& path, const Snapshot& s, NSError* error) {
    // A slash is always found, because DeviceFacts::path() joins the folder and the file name with
    // one.
    const size_t slash = path.rfind('/');
    if (!DeviceFiles::makeFolder(path.substr(0, slash))) {
        if (error) *error = NSError(NSCocoaErrorDomain, NSFileWriteUnknownError);
        return false;
    }
    // The true asks for an atomic write, so a reader that does not take the file lock sees the old
    // file or the new one, not half of one.
    return writeToFile(toDictionary(s), path, true, error);
}

// The lock is a file of its own because the write replaces device.plist by rename: a lock on the
// old file would not hold back a process that opens the new one.
std::string lockPath() { return DeviceFolder::path() + "/.device.plist.lock"; }

// Runs step on the facts as the file holds them now and writes them back when step
// answers true. Call with the process lock held. (3)
bool modifyLocked(const std::function<bool(Snapshot&)>& step, NSError* error) {
    const std::string path = DeviceFacts::path();
    // The folder must exist before the lock file can be made inside it.
    if (!DeviceFiles::makeFolder(DeviceFolder::path())) {
        if (error) *error = NSError(NSCocoaErrorDomain, NSFileWriteUnknownError);
        return false;
    }
    FileLock lock(lockPath());
    if (!lock.held()) {
        if (error) *error = NSError(NSCocoaErrorDomain, NSFileWriteUnknownError);
        return false;
    }
    // Reads the file again instead of using the cache, since another process may have written
    // since. Starting from the cached snapshot would undo its change.
    Snapshot s = readFile(path);
    // When step answers false the write is skipped, but the cache is still refreshed and the
    // result is true; false therefore means a failure, not "nothing changed". A failed write
    // returns before the cache is touched, so the earlier snapshot stays.
    if (step(s) && !writeFile(path, s, error)) return false;
    Cache& c = cache();
    // Taken after the write, while the file lock is still held, so it describes the file that s
    // was written to and the next read need not load it again.
    const FileStamp stamp = stampOf(path);
    c = Cache{.valid = true,
              .generation = DeviceFolder::generation(),
              .path = path,
              .changeTime = stamp.changeTime,
              .size = stamp.size,
              .snapshot = std::move(s)};
    return true;
}

// The snapshot of the device folder, reading the file when it changed (2); makes the
// advertising identifier the first time. *fresh tells whether the folder is new to
// the cache.
Snapshot currentSnapshot(bool* fresh) {
    // Reaching the lock below from an update's callback would lock a mutex this thread already
    // holds.
    assert(!insideUpdate && "DeviceFacts called from inside an update");
    std::lock_guard guard(factsLock());
    const std::string path = DeviceFacts::path();
    const uint64_t generation = DeviceFolder::generation();
    // This is a reference, so when modifyLocked replaces the cache further down, c shows the new
    // snapshot at once.
    Cache& c = cache();
    *fresh = !c.valid || c.generation != generation || c.path != path;
    // Taken before the read on purpose: if the file changes in between, the older stamp is stored
    // and the next call sees a difference and reads again. The other order could keep outdated
    // facts under a current stamp.
    const FileStamp stamp = stampOf(path);
    if (*fresh || c.changeTime != stamp.changeTime || c.size != stamp.size) {
        Snapshot s = readFile(path);
        c = Cache{.valid = true,
                  .generation = generation,
                  .path = path,
                  .changeTime = stamp.changeTime,
                  .size = stamp.size,
                  .snapshot = std::move(s)};
    }
    if (c.snapshot.facts.advertisingIdentifier.empty()) {
        NSError error;
        const bool made = modifyLocked(
            [](Snapshot& s) {
                // Checked again under the file lock, as another process may have made the
                // identifier since the cache was filled. Answering false then keeps that one, and
                // modifyLocked still loads it into the cache.
                if (!s.facts.advertisingIdentifier.empty()) return false;
                s.facts.advertisingIdentifier = NSUUID().UUIDString();
                return true;
            },
            &error);
        if (!made) {
            // A device that cannot keep its identifier still answers one for this run.
            NSLog("Device facts: cannot keep the advertising identifier: %s",
                  error.localizedDescription().c_str());
            // Held in the cache alone, so it lasts until the cached snapshot is replaced.
            c.snapshot.facts.advertisingIdentifier = NSUUID().UUIDString();
        }
    }
    // The copy is made while the lock is still held, so callers can use it freely afterwards.
    return c.snapshot;
}

// "com.example.game" gives "com.example", so "com.example.chat" shares its identifier. A name
// without a dot is its own vendor.
std::string vendorOf(std::string_view bundleIdentifier) {
    const size_t dot = bundleIdentifier.rfind('.');
    return std::string(dot == std::string_view::npos ? bundleIdentifier
                                                     : bundleIdentifier.substr(0, dot));
}

}  // namespace

std::string DeviceFacts::path() { return DeviceFolder::path() + "/device.plist"; }

DeviceFacts DeviceFacts::current() {
    bool fresh = false;
    DeviceFacts facts = currentSnapshot(&fresh).facts;
    // apply() calls current() again, but the cache has been filled by then and fresh comes back
    // false, which ends the recursion after one step.
    if (fresh) apply();
    return facts;
}

bool DeviceFacts::update(const std::function<void(DeviceFacts& facts)>& change, NSError* error) {
    assert(!insideUpdate && "DeviceFacts::update called from inside an update");
    {
        // The inner block releases the lock before apply(), which takes it again through
        // current().
        std::lock_guard guard(factsLock());
        insideUpdate = true;
        const bool ok = modifyLocked(
            [&](Snapshot& s) {
                change(s.facts);
                return true;
            },
            error);
        insideUpdate = false;
        // A failed change leaves the cached facts alone, so there is nothing new to apply.
        if (!ok) return false;
    }
    // Needed here because modifyLocked has already stored the folder's generation in the cache;
    // the next read will not count as fresh and would not apply the new facts.
    apply();
    return true;
}

std::string DeviceFacts::identifierForVendor(std::string_view bundleIdentifier) {
    const std::string vendor = vendorOf(bundleIdentifier);
    bool fresh = false;
    const Snapshot s = currentSnapshot(&fresh);
    if (fresh) apply();
    // The usual path: an identifier already in the snapshot is returned without taking the file
    // lock or writing.
    if (const Value* id = s.vendorIdentifiers.find(vendor); id && id->isString())
        return id->asString();

    // currentSnapshot has released the lock, so another thread may have made the identifier since.
    // The step below therefore searches again in what the file holds now.
    std::lock_guard guard(factsLock());
    std::string made;
    NSError error;
    const bool kept = modifyLocked(
        [&](Snapshot& snap) {
            if (const Value* id = snap.vendorIdentifiers.find(vendor); id && id->isString()) {
                made = id->asString();  // another process made it meanwhile
                return false;
            }
            made = NSUUID().UUIDString();
            snap.vendorIdentifiers.set(vendor, made);
            return true;
        },
        &error);
    if (!kept) {
        NSLog("Device facts: cannot keep the identifier for vendor: %s",
              error.localizedDescription().c_str());
        // If the write itself failed, the step has already put an identifier in made, and that one
        // is returned. It is empty only when the failure came before the step ran, for instance
        // when the file lock was not obtained.
        if (made.empty()) made = NSUUID().UUIDString();
    }
    return made;
}

void DeviceFacts::apply() {
    const DeviceFacts facts = current();
    if (auto zone = NSTimeZone::timeZoneWithName(facts.timeZone)) {
        NSTimeZone::setDefaultTimeZone(*zone);
    } else {
        NSLog("Device facts: unknown time zone \"%s\"; the zone stays %s", facts.timeZone.c_str(),
              NSTimeZone::defaultTimeZone().name().c_str());
    }
}
