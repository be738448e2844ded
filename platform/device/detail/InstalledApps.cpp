/*
 * Keeps one property-list file per installed app, named by its bundle identifier, in a folder of
 * the device. Changes go through one path: under the process mutex and then the file lock, the
 * records are read, a caller's step edits a copy, and the differences are written back. Reading
 * takes no lock unless the folder is missing, in which case it first runs an empty change that
 * creates the folder with its built-in app. Records are checked when they are read, so a damaged
 * file is left out of the list.
 */
#include "platform/device/detail/InstalledApps.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/device/SpringBoard.h"
#include "platform/device/detail/DeviceFiles.h"
#include "platform/device/detail/FileLock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPropertyListSerialization.h"

namespace {

// A record file above 1 MiB is not read, and readAll skips it as damaged.
constexpr size_t kMaxRecordBytes = size_t(1) << 20;

std::mutex& installedAppsLock() {
    static std::mutex m;
    return m;
}

std::string installedAppsFolder() { return DeviceFolder::path() + "/installed-apps"; }

std::string recordPath(const std::string& bundleIdentifier) {
    return installedAppsFolder() + "/" + bundleIdentifier + ".plist";
}

// The identifier must equal the file's name, because writing and removing find the file through
// the identifier. URLSchemes is required but may be empty; the display name and the device token
// may be absent, and a token that is present must be 32 bytes of data.
bool isValidRecord(const Value& record, const std::string& fileIdentifier) {
    if (!record.isDictionary()) return false;
    const Value& id = record["CFBundleIdentifier"];
    if (!id.isString() || id.asString() != fileIdentifier) return false;
    if (const Value* name = record.find("CFBundleDisplayName"); name && !name->isString())
        return false;
    const Value& schemes = record["URLSchemes"];
    if (!schemes.isArray()) return false;
    for (const Value& s : schemes.asArray()) {
        if (!s.isString() || !InstalledApps::isValidScheme(s.asString())) return false;
    }
    if (const Value* token = record.find("deviceToken");
        token && (!token->isData() || token->size() != 32))
        return false;
    return true;
}

Value safariRecord() {
    return Value::dictionary({{"CFBundleIdentifier", SpringBoard::kSafariBundleIdentifier},
                              {"CFBundleDisplayName", "Safari"},
                              {"URLSchemes", Value::array({"http", "https"})}});
}

// Reads every record; call with the locks held, or accept a racing writer's view.
InstalledApps::Records readAll() {
    InstalledApps::Records out;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no entries, and so an empty
    // list.
    for (const auto& entry : std::filesystem::directory_iterator(installedAppsFolder(), ec)) {
        const std::string file = entry.path().filename().string();
        // The suffix is 6 characters, so a longer name leaves a non-empty identifier:
        // "com.a.plist" gives "com.a".
        if (file.size() <= 6 || !file.ends_with(".plist") || file.front() == '.') continue;
        const std::string id = file.substr(0, file.size() - 6);
        const auto bytes = DeviceFiles::read(entry.path().string(), kMaxRecordBytes);
        const auto record =
            bytes ? NSPropertyListSerialization::propertyListWithData(*bytes) : std::nullopt;
        if (!record || !isValidRecord(*record, id)) {
            NSLog("SpringBoard: skipping the damaged app record %s", file.c_str());
            continue;
        }
        out.push_back(*record);
    }
    // Directory order is unspecified, so sorting gives callers a steady order.
    std::sort(out.begin(), out.end(), [](const Value& a, const Value& b) {
        return a["CFBundleIdentifier"].asString() < b["CFBundleIdentifier"].asString();
    });
    return out;
}

bool writeRecord(const Value& record, NSError* error) {
    const auto bytes = NSPropertyListSerialization::dataWithPropertyList(
        record, NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0, 0, error);
    return bytes &&
           writeToFile(*bytes, recordPath(record["CFBundleIdentifier"].asString()), true, error);
}

// Gives a new device its built-in apps; call with the locks held.
bool provisionLocked(NSError* error) {
    std::error_code ec;
    // An existing folder counts as provisioned, so a built-in record removed later is not put
    // back.
    if (std::filesystem::is_directory(installedAppsFolder(), ec)) return true;
    if (!DeviceFiles::makeFolder(installedAppsFolder())) {
        if (error) *error = NSError(NSCocoaErrorDomain, NSFileWriteUnknownError);
        return false;
    }
    return writeRecord(safariRecord(), error);
}

}  // namespace

InstalledApps::Records InstalledApps::records() {
    std::error_code ec;
    if (!std::filesystem::is_directory(installedAppsFolder(), ec)) {
        // The step changes nothing and errors are dropped; if provisioning fails, the read below
        // finds what it can, possibly nothing.
        modify([](Records&, NSError*) { return true; }, nullptr);  // provisions the folder
    }
    return readAll();
}

std::optional<Value> InstalledApps::record(std::string_view bundleIdentifier) {
    for (const Value& r : records()) {
        if (r["CFBundleIdentifier"].asString() == bundleIdentifier) return r;
    }
    return std::nullopt;
}

// The step runs with both locks held and must not call modify itself, which would wait on the
// mutex its own thread holds. It returns false to refuse the change, and then no record is written
// or removed.
bool InstalledApps::modify(const std::function<bool(Records&, NSError*)>& step, NSError* error) {
    std::lock_guard guard(installedAppsLock());
    if (!DeviceFiles::makeFolder(DeviceFolder::path())) {
        if (error) *error = NSError(NSCocoaErrorDomain, NSFileWriteUnknownError);
        return false;
    }
    // The lock file lies beside the records folder, not in it, since that folder's existence is
    // what marks the device as provisioned.
    FileLock lock(DeviceFolder::path() + "/.installed-apps.lock");
    if (!lock.held() || !provisionLocked(error)) {
        // A lock that was not obtained sets no error of its own, so a general one is filled in
        // here.
        if (error && error->domain.empty())
            *error = NSError(NSCocoaErrorDomain, NSFileWriteUnknownError);
        return false;
    }
    const Records before = readAll();
    Records after = before;
    // The step gets its own error object, so the caller's is overwritten only when the step
    // refuses.
    NSError refusal;
    if (!step(after, &refusal)) {
        if (error) *error = refusal;
        return false;
    }
    // Writes only new or changed records. With A and B before, and a changed B and a new C after,
    // B and C are written here and A is removed below. A failed write returns before any removal,
    // though records written earlier in the loop stay.
    for (const Value& r : after) {
        const auto old = std::find_if(before.begin(), before.end(), [&](const Value& b) {
            return b["CFBundleIdentifier"] == r["CFBundleIdentifier"];
        });
        if ((old == before.end() || *old != r) && !writeRecord(r, error)) return false;
    }
    for (const Value& b : before) {
        const bool kept = std::any_of(after.begin(), after.end(), [&](const Value& r) {
            return r["CFBundleIdentifier"] == b["CFBundleIdentifier"];
        });
        if (!kept) {
            std::error_code ec;
            // The error code is ignored, so a file that cannot be removed does not make the change
            // fail.
            std::filesystem::remove(recordPath(b["CFBundleIdentifier"].asString()), ec);
        }
    }
    return true;
}

// An accepted identifier can serve as a file name: it has no slash, and no leading dot, which
// would make readAll pass over its record.
bool InstalledApps::isValidBundleIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 255 || identifier.front() == '.') return false;
    return std::all_of(identifier.begin(), identifier.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

// Follows the URL scheme syntax: a letter first, then letters, digits, "+", "-" or ".". So
// "my-app2" passes and "2app" does not.
bool InstalledApps::isValidScheme(std::string_view scheme) {
    if (scheme.empty() || scheme.size() > 255) return false;
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(scheme.front())) return false;
    return std::all_of(scheme.begin(), scheme.end(), [&](char c) {
        return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}
