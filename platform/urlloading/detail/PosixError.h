#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/foundation/NSError.h"

// An NSPOSIXErrorDomain error for errno, with the system's text and the file path.
inline NSError posixError(int code, const std::string& path) {
    NSError error(NSPOSIXErrorDomain, code);
    error.setObject(NSLocalizedDescriptionKey, std::string(std::strerror(code)));
    if (!path.empty()) error.setObject(NSFilePathErrorKey, path);
    return error;
}

// Owns a file descriptor and closes it once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};
