#include "platform/security/detail/KeychainFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/security/Keychain.h"
#include "platform/security/SecItem.h"
#include "platform/security/detail/KeychainAttributes.h"

// How the file is kept.
//  (1) The file is a binary property list {"version": 1, "items": [item...]}, every
//      item carrying kSecClass, kSecValueData and both dates; decode() refuses any
//      other shape, so the rest of the keychain may trust what it reads.
//  (2) A step runs with the process mutex and the lock file's flock held, from the
//      read to the rename, so two writers cannot lose each other's items.
//  (3) A file that exists but does not decode is renamed aside before the step runs;
//      the step then sees an empty keychain and the next write starts a new file.

namespace {

constexpr int64_t kFormatVersion = 1;

std::mutex& processLock() {
    static std::mutex m;
    return m;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the folder and its parents; the keychain folder itself is private (0700).
bool makeFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = parentOf(folder);
    if (parent != folder && parent != "." && !parent.empty()) {
        struct stat pst {};
        if (::stat(parent.c_str(), &pst) != 0 && !makeFolder(parent)) return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

class FileLock {
public:
    explicit FileLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the flock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

void moveAside(const std::string& path) {
    const std::string aside =
        path + ".damaged-" + std::to_string(static_cast<int64_t>(Clock::wallTime()));
    if (::rename(path.c_str(), aside.c_str()) == 0)
        NSLog("Keychain: %s could not be read; moved aside to %s", path.c_str(), aside.c_str());
    else
        NSLog("Keychain: %s could not be read nor moved aside (errno %d)", path.c_str(), errno);
}

}  // namespace

std::optional<KeychainFile::Items> KeychainFile::decode(const Data& bytes) {
    if (bytes.length() > Keychain::kMaxFileBytes) return std::nullopt;
    const auto root = NSPropertyListSerialization::propertyListWithData(bytes);
    if (!root || !root->isDictionary()) return std::nullopt;
    const Value& version = (*root)["version"];
    if (!version.isInteger() || version.integerValue() != kFormatVersion) return std::nullopt;
    const Value& items = (*root)["items"];
    if (!items.isArray()) return std::nullopt;

    Items out;
    out.reserve(items.size());
    std::set<std::pair<std::string, std::string>> keys;  // (1) service and account stay unique
    for (const Value& item : items.asArray()) {
        if (!item.isDictionary()) return std::nullopt;
        for (const auto& [key, value] : item.asDictionary()) {
            if (key == kSecClass) {
                if (value != Value(kSecClassGenericPassword)) return std::nullopt;
            } else if (!KeychainAttributes::isStoredAttribute(key, value)) {
                return std::nullopt;
            }
        }
        if (!item.find(kSecClass) || !item[kSecValueData].isData() ||
            !item[kSecAttrCreationDate].isDate() || !item[kSecAttrModificationDate].isDate())
            return std::nullopt;
        if (!keys.emplace(item[kSecAttrService].asString(), item[kSecAttrAccount].asString())
                 .second)
            return std::nullopt;
        out.push_back(item);
    }
    return out;
}

std::optional<Data> KeychainFile::encode(const Items& items) {
    Value root = Value::dictionary({{"version", kFormatVersion}, {"items", Value(items)}});
    return NSPropertyListSerialization::dataWithPropertyList(
        root, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
}

OSStatus KeychainFile::perform(const Step& step) const {
    std::lock_guard guard(processLock());  // (2)
    const std::string folder = parentOf(path_);
    if (!makeFolder(folder)) return errSecIO;
    FileLock lock(folder + "/." + nameOf(path_) + ".lock");
    if (!lock.held()) return errSecIO;

    Items items;
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        std::optional<Items> read;
        if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= Keychain::kMaxFileBytes) {
            NSError error;
            const auto bytes = dataWithContentsOfFile(path_, &error);
            if (!bytes) return errSecIO;  // unreadable is not damaged: leave it be
            read = decode(*bytes);
        }
        if (read)
            items = std::move(*read);
        else
            moveAside(path_);  // (3)
    } else if (errno != ENOENT) {
        return errSecIO;
    }

    bool changed = false;
    const OSStatus status = step(items, &changed);
    if (status != errSecSuccess || !changed) return status;
    const auto bytes = encode(items);
    if (!bytes) return errSecIO;
    NSError error;
    if (!writeToFile(*bytes, path_, true, 0600, &error)) {
        NSLog("Keychain: could not write %s: %s", path_.c_str(),
              error.localizedDescription().c_str());
        return errSecIO;
    }
    return errSecSuccess;
}
