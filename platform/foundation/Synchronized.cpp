/*
 * Turns an address into a recursive lock held for the life of a guard. The constructor finds or
 * makes the address's monitor in one process-wide table and counts itself in before locking; the
 * destructor unlocks and erases the entry with its last user. A name becomes the address of its
 * string in a set, so names go through the same table.
 */
#include "platform/foundation/Synchronized.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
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

const void* Synchronized::objectForName(std::string_view name) {
    static auto* lock = new std::mutex;
    static auto* names = new std::set<std::string, std::less<>>;  // nodes never move
    std::lock_guard lk(*lock);
    auto it = names->find(name);
    if (it == names->end()) it = names->emplace(name).first;
    return &*it;
}

Synchronized::Synchronized(const void* object) : object_(object) {
    std::shared_ptr<Monitor> monitor;
    {
        std::lock_guard lk(table().m);
        auto& slot = table().monitors[object];
        if (!slot) slot = std::make_shared<Monitor>();
        ++slot->users;
        monitor = slot;
    }
    // Taken after the table's mutex is released, so waiting here holds up no other object; the
    // count raised above keeps the entry in the table meanwhile.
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
