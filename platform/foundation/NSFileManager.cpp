/*
 * Answers questions about files and folders and creates, moves, copies and removes them, through
 * POSIX calls and std::filesystem. The manager keeps no state of its own; a walk's state lives in
 * the enumerator, whose nextObject and nextURL both step the same iterator through advance. The
 * recursive listing and the folder size are built on such a walk. Attributes are read by one
 * helper and applied by another, so the single-item calls and the enumerator give the same
 * dictionary. System errors are turned into an NSError by FileErrors.
 */
#include "platform/foundation/NSFileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/detail/FileErrors.h"

namespace fs = std::filesystem;

namespace {

// Symbolic links are recognised only in a mode from lstat, as stat reports what the link points
// to. Sockets, pipes and devices come out as unknown.
const char* typeOf(mode_t mode) {
    if (S_ISREG(mode)) return NSFileTypeRegular;
    if (S_ISDIR(mode)) return NSFileTypeDirectory;
    if (S_ISLNK(mode)) return NSFileTypeSymbolicLink;
    return NSFileTypeUnknown;
}

double modificationTime(const struct stat& st) {
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

Value attributesOf(const struct stat& st) {
    Value::Dictionary d;
    d.set(NSFileType, typeOf(st.st_mode));
    d.set(NSFileSize, static_cast<int64_t>(st.st_size));
    d.set(NSFileModificationDate, Value::date(modificationTime(st)));
    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644, stored as the integer 420.
    d.set(NSFilePosixPermissions, static_cast<int64_t>(st.st_mode & 07777));
    d.set(NSFileReferenceCount, static_cast<int64_t>(st.st_nlink));
    return Value(std::move(d));
}

// Applies the permissions first and the date second, and stops at the first failure, so a failed
// date leaves the new permissions in place. Keys that are absent change nothing, and a
// modification date of another kind is passed over. Both system calls follow a symbolic link to
// its target.
bool applyAttributes(const Value& attributes, const std::string& path, NSError* error) {
    if (const Value* mode = attributes.find(NSFilePosixPermissions)) {
        if (::chmod(path.c_str(), static_cast<mode_t>(mode->integerValue() & 07777)) != 0) {
            FileErrors::set(error, FileErrors::writeCode(errno), path, errno);
            return false;
        }
    }
    if (const Value* date = attributes.find(NSFileModificationDate); date && date->isDate()) {
        const double t = date->dateValue();
        // Rounding down keeps the nanoseconds from going negative for dates before 1970: -0.25
        // becomes -1 second and 750000000 nanoseconds.
        const double whole = std::floor(t);
        struct timespec times[2];
        times[0].tv_sec = 0;
        // Leaves the access time as it is; the seconds beside this marker are ignored.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(whole);
        // A fraction such as 0.9999999999 would round to 1000000000, which utimensat refuses, so
        // it is held at 999999999.
        times[1].tv_nsec = static_cast<long>(std::min(999999999.0, std::round((t - whole) * 1e9)));
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
            FileErrors::set(error, FileErrors::writeCode(errno), path, errno);
            return false;
        }
    }
    return true;
}

// Only these two categories carry errno numbers here; a value from another one would be misread as
// an errno, so it becomes EIO.
int errorCodeOf(const std::error_code& ec) {
    return ec.category() == std::generic_category() || ec.category() == std::system_category()
               ? ec.value()
               : EIO;
}

}  // namespace

// NSDirectoryEnumerator

NSDirectoryEnumerator::NSDirectoryEnumerator(fs::path root, unsigned options)
    : root_(std::move(root)), options_(options) {}

// Moves to the next entry to be returned and copies its path to current_. The folder is opened on
// the first call, and the iterator then stays on the returned entry until the next call, which is
// what lets skipDescendants act on it in between. Once the iterator is at its end, further calls
// keep answering false, while current_ still holds the last entry.
bool NSDirectoryEnumerator::advance() {
    std::error_code ec;
    if (!started_) {
        started_ = true;
        it_ = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied,
                                               ec);
        if (ec) return false;
    } else if (it_ != fs::recursive_directory_iterator()) {
        it_.increment(ec);
        if (ec) it_ = fs::recursive_directory_iterator();  // an unreadable part ends the walk
    }
    while (it_ != fs::recursive_directory_iterator()) {
        const fs::path& p = it_->path();
        const bool hidden = p.filename().string().starts_with(".");
        if (hidden && (options_ & NSDirectoryEnumerationSkipsHiddenFiles)) {
            // A hidden folder must also be barred from descent, or the increment would go on to
            // its contents, whose own names may not start with a dot.
            if (it_->is_directory(ec)) it_.disable_recursion_pending();
            it_.increment(ec);
            if (ec) it_ = fs::recursive_directory_iterator();
            continue;
        }
        // Set on each returned entry, so the walk never goes below the root's own entries.
        if (options_ & NSDirectoryEnumerationSkipsSubdirectoryDescendants)
            it_.disable_recursion_pending();
        current_ = p;
        return true;
    }
    return false;
}

std::optional<std::string> NSDirectoryEnumerator::nextObject() {
    if (!advance()) return std::nullopt;
    // Worked out from the text of the paths alone: root "/a/b" and entry "/a/b/c/d" give "c/d".
    return current_.lexically_relative(root_).string();
}

std::optional<NSURL> NSDirectoryEnumerator::nextURL() {
    if (!advance()) return std::nullopt;
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is not passed on as a folder.
    return NSURL::fileURLWithPath(current_.string(),
                                  fs::is_directory(fs::symlink_status(current_, ec)));
}

// Read from disk at the time of the call, not when the entry was found. The dictionary is empty
// before the first entry and when the entry has since gone.
Value NSDirectoryEnumerator::fileAttributes() const {
    struct stat st {};
    if (current_.empty() || ::lstat(current_.c_str(), &st) != 0) return Value::emptyDictionary();
    return attributesOf(st);
}

// Takes effect at the increment in the next advance, so it must be called before asking for
// another entry. Before the first entry or after the end it does nothing.
void NSDirectoryEnumerator::skipDescendants() {
    if (started_ && it_ != fs::recursive_directory_iterator()) it_.disable_recursion_pending();
}

// The iterator counts from 0 for the root's own entries, hence the 1 added; 0 is left to mean that
// the walk has not begun or is over.
size_t NSDirectoryEnumerator::level() const {
    if (!started_ || it_ == fs::recursive_directory_iterator()) return 0;
    return static_cast<size_t>(it_.depth()) + 1;
}

// NSFileManager

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
    static PerDeviceInstance<NSFileManager> shared;
    return shared.get([] { return std::make_shared<NSFileManager>(); });
}

bool NSFileManager::fileExistsAtPath(std::string_view path) const {
    return fileExistsAtPath(path, nullptr);
}

// Follows symbolic links, so a link whose target is missing does not exist here, though the lstat
// calls below do see it. isDirectory is written only on success, so callers set it beforehand.
bool NSFileManager::fileExistsAtPath(std::string_view path, bool* isDirectory) const {
    struct stat st {};
    if (path.empty() || ::stat(std::string(path).c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool NSFileManager::isReadableFileAtPath(std::string_view path) const {
    return !path.empty() && ::access(std::string(path).c_str(), R_OK) == 0;
}

bool NSFileManager::isWritableFileAtPath(std::string_view path) const {
    return !path.empty() && ::access(std::string(path).c_str(), W_OK) == 0;
}

bool NSFileManager::createDirectoryAtPath(std::string_view path, bool withIntermediateDirectories,
                                          const Value& attributes, NSError* error) {
    const std::string p(path);
    if (p.empty()) {
        FileErrors::set(error, NSFileNoSuchFileError, path, ENOENT);
        return false;
    }
    if (withIntermediateDirectories) {
        std::error_code ec;
        // The outcome is judged by what stands at the path afterwards, so a folder that was
        // already there, or that another process made meanwhile, is success. The error code only
        // serves to explain a failure.
        fs::create_directories(p, ec);
        bool isDirectory = false;
        if (!fileExistsAtPath(p, &isDirectory) || !isDirectory) {
            const int err = ec ? errorCodeOf(ec) : ENOTDIR;
            FileErrors::set(error, FileErrors::writeCode(err), path, err);
            return false;
        }
    } else if (::mkdir(p.c_str(), 0755) != 0) {
        FileErrors::set(error, FileErrors::writeCode(errno), path, errno);
        return false;
    }
    // Reaches the last folder only, not the ones created above it, and applies to a folder that
    // already existed too.
    return applyAttributes(attributes, p, error);
}

bool NSFileManager::createFileAtPath(std::string_view path, const Data& contents,
                                     const Value& attributes) {
    const Value* mode = attributes.find(NSFilePosixPermissions);
    const mode_t permissions = mode ? static_cast<mode_t>(mode->integerValue() & 07777) : 0644;
    // The permissions go in with the write, so the file has them before it appears under its name.
    // The date can only be set afterwards, as writing changes it. A failure there answers false
    // although the file is written.
    if (!writeToFile(contents, path, true, permissions, nullptr)) return false;
    return applyAttributes(attributes, std::string(path), nullptr);
}

std::optional<Data> NSFileManager::contentsAtPath(std::string_view path) const {
    return dataWithContentsOfFile(path);
}

bool NSFileManager::removeItemAtPath(std::string_view path, NSError* error) {
    const std::string p(path);
    struct stat st {};
    // lstat lets a link with a missing target be removed as well. The check is needed because
    // remove_all treats a missing path as success.
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) {
        FileErrors::set(error, NSFileNoSuchFileError, path, p.empty() ? ENOENT : errno);
        return false;
    }
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec) {
        FileErrors::set(error, FileErrors::writeCode(errorCodeOf(ec)), path, errorCodeOf(ec));
        return false;
    }
    return true;
}

bool NSFileManager::moveItemAtPath(std::string_view source, std::string_view destination,
                                   NSError* error) {
    const std::string from(source), to(destination);
    struct stat st {};
    if (from.empty() || ::lstat(from.c_str(), &st) != 0) {
        FileErrors::set(error, NSFileNoSuchFileError, source, ENOENT);
        return false;
    }
    // rename would silently replace an existing file, so the destination is looked up first; a
    // link with a missing target counts as existing.
    if (to.empty() || ::lstat(to.c_str(), &st) == 0) {
        FileErrors::set(error, NSFileWriteFileExistsError, destination, EEXIST);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) {
        FileErrors::set(error, FileErrors::writeCode(errno), destination, errno);
        return false;
    }
    // rename cannot cross file systems, so the item is copied and then removed. The source is
    // removed only after the whole copy succeeded; if that removal fails, both remain and the
    // answer is false.
    return copyItemAtPath(source, destination, error) && removeItemAtPath(source, error);
}

bool NSFileManager::copyItemAtPath(std::string_view source, std::string_view destination,
                                   NSError* error) {
    const std::string from(source), to(destination);
    struct stat st {};
    if (from.empty() || ::lstat(from.c_str(), &st) != 0) {
        FileErrors::set(error, NSFileNoSuchFileError, source, ENOENT);
        return false;
    }
    if (to.empty() || ::lstat(to.c_str(), &st) == 0) {
        FileErrors::set(error, NSFileWriteFileExistsError, destination, EEXIST);
        return false;
    }
    std::error_code ec;
    // Links are copied as links; without that option their targets would be copied in their place.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        FileErrors::set(error, FileErrors::writeCode(errorCodeOf(ec)), destination,
                        errorCodeOf(ec));
        return false;
    }
    return true;
}

std::optional<Value> NSFileManager::attributesOfItemAtPath(std::string_view path,
                                                           NSError* error) const {
    struct stat st {};
    if (path.empty() || ::lstat(std::string(path).c_str(), &st) != 0) {
        FileErrors::set(error, FileErrors::readCode(path.empty() ? ENOENT : errno), path,
                        path.empty() ? ENOENT : errno);
        return std::nullopt;
    }
    return attributesOf(st);
}

bool NSFileManager::setAttributes(const Value& attributes, std::string_view ofItemAtPath,
                                  NSError* error) {
    return applyAttributes(attributes, std::string(ofItemAtPath), error);
}

std::optional<std::vector<std::string>> NSFileManager::contentsOfDirectoryAtPath(
    std::string_view path, NSError* error) const {
    std::error_code ec;
    fs::directory_iterator it(std::string(path), ec);
    if (ec) {
        FileErrors::set(error, FileErrors::readCode(errorCodeOf(ec)), path, errorCodeOf(ec));
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    // The file system gives no set order. The sort compares bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<std::string>> NSFileManager::subpathsOfDirectoryAtPath(
    std::string_view path, NSError* error) const {
    bool isDirectory = false;
    if (!fileExistsAtPath(path, &isDirectory) || !isDirectory) {
        FileErrors::set(error, NSFileReadNoSuchFileError, path, isDirectory ? EACCES : ENOENT);
        return std::nullopt;
    }
    std::vector<std::string> paths;
    NSDirectoryEnumerator walk{fs::path(std::string(path)), 0};
    while (auto next = walk.nextObject()) paths.push_back(std::move(*next));
    // Whole paths are compared as bytes, so a folder's contents need not follow it directly: "a",
    // "a-b", "a/c", since '-' sorts before '/'.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::shared_ptr<NSDirectoryEnumerator> NSFileManager::enumeratorAtPath(
    std::string_view path) const {
    bool isDirectory = false;
    if (!fileExistsAtPath(path, &isDirectory) || !isDirectory) return nullptr;
    return std::make_shared<NSDirectoryEnumerator>(fs::path(std::string(path)), 0);
}

std::shared_ptr<NSDirectoryEnumerator> NSFileManager::enumeratorAtURL(
    const NSURL& url, const std::vector<std::string>&, unsigned options) const {
    if (!url.isFileURL()) return nullptr;
    bool isDirectory = false;
    if (!fileExistsAtPath(url.path(), &isDirectory) || !isDirectory) return nullptr;
    return std::make_shared<NSDirectoryEnumerator>(fs::path(url.path()), options);
}

// Adds up the lengths of the regular files, hidden ones included: 100 bytes in the folder and 50
// in a subfolder give 150. Links and the folders themselves add nothing, and a file with two hard
// links inside the folder counts twice. A path that is itself a link answers the link's own size.
uint64_t NSFileManager::sizeOfItemAtPath(std::string_view path) const {
    struct stat st {};
    if (path.empty() || ::lstat(std::string(path).c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return static_cast<uint64_t>(st.st_size);
    uint64_t total = 0;
    NSDirectoryEnumerator walk{fs::path(std::string(path)), 0};
    while (auto next = walk.nextObject()) {
        const Value attributes = walk.fileAttributes();
        if (attributes[NSFileType].asString() == NSFileTypeRegular)
            total += static_cast<uint64_t>(attributes[NSFileSize].integerValue());
    }
    return total;
}

std::optional<Value> resourceValuesForKeys(const NSURL& url, const std::vector<std::string>& keys,
                                           NSError* error) {
    const std::string path = url.path();
    struct stat st {};
    if (!url.isFileURL() || ::lstat(path.c_str(), &st) != 0) {
        // errno means something only if lstat ran, and for other URLs the test before it stops
        // short, so they get EINVAL.
        const int err = url.isFileURL() ? errno : EINVAL;
        FileErrors::set(error, FileErrors::readCode(err), path, err);
        return std::nullopt;
    }
    const std::string name = fs::path(path).filename().string();
    Value::Dictionary values;
    // The two size keys are answered for regular files only, so a folder's result lacks them. The
    // allocated size counts st_blocks in units of 512 bytes: a 1-byte file holding 8 blocks has
    // size 1 and allocated size 4096.
    for (const std::string& key : keys) {
        if (key == NSURLNameKey)
            values.set(key, name);
        else if (key == NSURLIsDirectoryKey)
            values.set(key, S_ISDIR(st.st_mode) != 0);
        else if (key == NSURLIsRegularFileKey)
            values.set(key, S_ISREG(st.st_mode) != 0);
        else if (key == NSURLIsHiddenKey)
            values.set(key, name.starts_with("."));
        else if (key == NSURLContentModificationDateKey)
            values.set(key, Value::date(modificationTime(st)));
        else if (key == NSURLFileSizeKey && S_ISREG(st.st_mode))
            values.set(key, static_cast<int64_t>(st.st_size));
        else if (key == NSURLTotalFileAllocatedSizeKey && S_ISREG(st.st_mode))
            values.set(key, static_cast<int64_t>(st.st_blocks) * 512);
    }
    return Value(std::move(values));
}
