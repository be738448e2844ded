#pragma once

#include <string>

// An exclusive flock on a lock file, held for the object's life, so that processes
// sharing the device folder take turns on a read-modify-write. Callers take their
// process mutex first, so that threads queue on it; a thread must never take the same
// lock twice (its second flock, on a new open, would wait for the first forever).
class FileLock {
public:
    // Makes the lock file (mode 0600) when missing. held() tells whether it worked.
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
