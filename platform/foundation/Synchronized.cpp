#include "platform/foundation/Synchronized.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/NSLock.h"

namespace {

struct Monitor {
    NSRecursiveLock lock;
    int users = 0;  // threads holding or waiting; guarded by the table's mutex
};

struct MonitorTable {
    std::mutex m;
    std::unordered_map<const void*, std::shared_ptr<Monitor>> monitors;
};

MonitorTable& table() {
    static auto* t = new MonitorTable;  // never destroyed: monitors may be held at exit
    return *t;
}

}  // namespace

Synchronized::Synchronized(const void* object) : object_(object) {
    std::shared_ptr<Monitor> monitor;
    {
        std::lock_guard lk(table().m);
        auto& slot = table().monitors[object];
        if (!slot) slot = std::make_shared<Monitor>();
        ++slot->users;
        monitor = slot;
    }
    monitor->lock.lock();
}

Synchronized::~Synchronized() {
    std::shared_ptr<Monitor> monitor;
    std::lock_guard lk(table().m);
    auto it = table().monitors.find(object_);
    if (it == table().monitors.end()) return;
    monitor = it->second;
    monitor->lock.unlock();
    if (--monitor->users == 0) table().monitors.erase(it);
}
