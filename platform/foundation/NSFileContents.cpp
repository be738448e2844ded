/*
 * Reads a whole file into a Data and writes Data, pieces of Data or a property-list collection out
 * as a file. The overloads taking bytes all end in the one for a span of pieces, which either
 * fills the target in place or goes through a temporary file and a rename. The collection
 * functions put a property-list conversion on top of these. Failures come back as false or
 * nullopt, and where a descriptor must be closed first, errno is saved beforehand.
 */
#include "platform/foundation/NSFileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/detail/FileErrors.h"

namespace {

using FileErrors::readCode;
using FileErrors::writeCode;
constexpr auto setFileError = FileErrors::set;

// write may take fewer bytes than asked, so the loop moves on by what it took: 10 bytes with 4
// taken leaves 6 from offset 4. An interrupted call is repeated. On false, errno still holds the
// cause, which the callers read.
bool writeAll(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, std::span<const Data> pieces) {
    for (const Data& piece : pieces)
        if (!writeAll(fd, piece.bytes(), piece.length())) return false;
    return true;
}

}  // namespace

std::optional<Data> dataWithContentsOfFile(std::string_view path, NSError* error) {
    const std::string p(path);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setFileError(error, readCode(errno), path, errno);
        return std::nullopt;
    }
    struct stat st {};
    // Asked of the open descriptor, so the file checked is the file read. Opening a folder
    // read-only succeeds, so it has to be turned away here, with EISDIR.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        setFileError(error, NSFileReadUnknownError, path, err);
        return std::nullopt;
    }
    // Read straight into one block of the file's size, not filled beforehand; a file that
    // grew meanwhile is read on into a vector.
    const size_t size = static_cast<size_t>(st.st_size);
    std::unique_ptr<uint8_t[]> block(size ? new uint8_t[size] : nullptr);
    std::vector<uint8_t> grown;
    size_t filled = 0;
    uint8_t more[65536];
    for (;;) {
        // With a size of 10, reads fill the block up to 10, then a read into the side buffer looks
        // for the end. If it brings 3 bytes, the 10 are copied to the vector and the 3 appended,
        // making 13.
        const bool inBlock = filled < size;
        const ssize_t n = inBlock ? ::read(fd, block.get() + filled, size - filled)
                                  : ::read(fd, more, sizeof more);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            setFileError(error, NSFileReadUnknownError, path, err);
            return std::nullopt;
        }
        if (n == 0) break;
        if (!inBlock) {
            if (grown.empty()) grown.assign(block.get(), block.get() + filled);
            grown.insert(grown.end(), more, more + n);
        }
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    if (filled > size) return Data(std::move(grown));
    return Data::fromBlock(std::move(block), filled);  // a file that shrank is cut
}

bool writeToFile(const Data& data, std::string_view path, bool atomically, NSError* error) {
    return writeToFile(data, path, atomically, 0644, error);
}

bool writeToFile(const Data& data, std::string_view path, bool atomically, mode_t permissions,
                 NSError* error) {
    return writeToFile(std::span<const Data>(&data, 1), path, atomically, permissions, error);
}

bool writeToFile(std::span<const Data> pieces, std::string_view path, bool atomically,
                 mode_t permissions, NSError* error) {
    const std::string target(path);
    if (target.empty() || target.back() == '/') {
        setFileError(error, NSFileWriteUnknownError, path, EISDIR);
        return false;
    }
    // In place, the target is emptied before the first byte is written, so a failure can leave
    // part of the contents. The permissions count only when the file is created, less the umask.
    if (!atomically) {
        const int fd =
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
        if (fd < 0) {
            setFileError(error, writeCode(errno), path, errno);
            return false;
        }
        const bool ok = writeAll(fd, pieces);
        const int err = errno;
        // close runs whether or not the writing succeeded, and its own failure counts, since a
        // write error may surface only there.
        if (::close(fd) != 0 || !ok) {
            setFileError(error, writeCode(ok ? errno : err), path, ok ? errno : err);
            return false;
        }
        return true;
    }

    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // In the target's own folder, because rename cannot cross file systems: "a/b.txt" gives
    // "a/.b.txt.tmp-XXXXXX" and "b.txt" gives "./.b.txt.tmp-XXXXXX".
    std::string temporary =
        folder + (slash == std::string::npos ? "/." : ".") + name + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        setFileError(error, writeCode(errno), path, errno);
        return false;
    }
    // mkostemp creates the file with mode 0600, so fchmod sets the wanted bits, which the umask
    // does not cut. The flush must come before the rename, or after a crash the name could stand
    // for contents that never reached the disk.
    bool ok = ::fchmod(fd, permissions) == 0 && writeAll(fd, pieces) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        setFileError(error, writeCode(err), path, err);
    }
    return ok;
}

bool writeToFile(const Value& arrayOrDictionary, std::string_view path, bool atomically,
                 NSError* error) {
    if (!arrayOrDictionary.isArray() && !arrayOrDictionary.isDictionary()) {
        if (error)
            *error = NSError::withDescription(
                NSCocoaErrorDomain, NSPropertyListSerialization::NSPropertyListWriteInvalidError,
                "Only arrays and dictionaries are written as property-list files.");
        return false;
    }
    // The list is built whole in memory first, so a value that cannot be converted leaves the
    // target untouched.
    auto data = NSPropertyListSerialization::dataWithPropertyList(
        arrayOrDictionary, NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0, 0, error);
    return data && writeToFile(*data, path, atomically, error);
}

namespace {
std::optional<Value> collectionWithContentsOfFile(std::string_view path, Value::Type type) {
    auto data = dataWithContentsOfFile(path);
    if (!data) return std::nullopt;
    auto value = NSPropertyListSerialization::propertyListWithData(*data);
    if (!value || value->type() != type) return std::nullopt;
    return value;
}
}  // namespace

std::optional<Value> arrayWithContentsOfFile(std::string_view path) {
    return collectionWithContentsOfFile(path, Value::Type::Array);
}

std::optional<Value> dictionaryWithContentsOfFile(std::string_view path) {
    return collectionWithContentsOfFile(path, Value::Type::Dictionary);
}
