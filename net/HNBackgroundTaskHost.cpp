/*
 * Keeps the one installed background task host behind a mutex, so threads can fetch it while
 * another replaces it.
 */
#include "net/HNBackgroundTaskHost.h"

#include <mutex>
#include <utility>

namespace {
std::mutex& hostMutex() {
    // Never deleted, so it stays usable during exit.
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::shared_ptr<HNBackgroundTaskHost>& installedHost() {
    static auto* host = new std::shared_ptr<HNBackgroundTaskHost>;
    return *host;
}
}  // namespace

std::shared_ptr<HNBackgroundTaskHost> HNBackgroundTaskHost::shared() {
    std::lock_guard lock(hostMutex());
    return installedHost();
}

void HNBackgroundTaskHost::setShared(std::shared_ptr<HNBackgroundTaskHost> host) {
    // Declared before lock, hence destroyed after unlocking: a host's destructor may call shared()
    // without deadlocking.
    std::shared_ptr<HNBackgroundTaskHost> previous;  // released after the lock
    std::lock_guard lock(hostMutex());
    previous = std::exchange(installedHost(), std::move(host));
}
