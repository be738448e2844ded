#pragma once

#include <string>

// An exclusive flock on a lock file, held for the object's life, so that processes
// sharing the device folder take turns on a read-modify-write. Callers also hold a
// process mutex: flock does not order threads of one process that open the lock
// file separately (a second open would wait for the first forever).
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
