#include "app/GlobalToDo.h"

#include <mutex>
#include <string>

#include "platform/foundation/DeviceFolder.h"

namespace {

struct ToDos {
    std::mutex lock;
    std::optional<Value::Dictionary> items;  // made by the first add
    uint64_t generation = 0;
};

ToDos& todos() {
    static ToDos* t = new ToDos();  // lives for the process
    return *t;
}

// A new run of the app starts without the last run's messages. Lock held.
void forgetEarlierRun(ToDos& t) {
    const uint64_t generation = DeviceFolder::generation();
    if (t.generation != generation) {
        t.items.reset();
        t.generation = generation;
    }
}

}  // namespace

void GlobalToDo::addToDo(std::string_view key, Value value) {
    ToDos& t = todos();
    std::lock_guard guard(t.lock);
    forgetEarlierRun(t);
    if (!t.items) t.items.emplace();
    t.items->set(std::string(key), std::move(value));
}

std::optional<Value> GlobalToDo::fetchToDo(std::string_view key) {
    ToDos& t = todos();
    std::lock_guard guard(t.lock);
    forgetEarlierRun(t);
    if (!t.items) return std::nullopt;
    Value* value = t.items->find(key);
    if (!value) return std::nullopt;
    Value taken = std::move(*value);
    t.items->remove(key);
    return taken;
}
