#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"

#include "platform/foundation/DeviceFolder.h"

namespace {

struct LMStatConfigHolderSlot {
    std::mutex lock;
    std::shared_ptr<LMStatDataConfigHolder> holder;
    uint64_t generation = 0;
};

LMStatConfigHolderSlot& configHolderSlot() {
    static auto* slot = new LMStatConfigHolderSlot;  // lives for the process
    return *slot;
}

}  // namespace

std::shared_ptr<LMStatDataConfigHolder> LMStatDataConfigHolder::initSingleton() {
    LMStatConfigHolderSlot& slot = configHolderSlot();
    std::lock_guard guard(slot.lock);
    const uint64_t generation = DeviceFolder::generation();
    if (!slot.holder || slot.generation != generation) {
        slot.holder = std::make_shared<LMStatDataConfigHolder>();
        slot.generation = generation;
    }
    return slot.holder;
}

std::shared_ptr<LMStatDataConfigHolder> LMStatDataConfigHolder::getInstance() {
    LMStatConfigHolderSlot& slot = configHolderSlot();
    std::lock_guard guard(slot.lock);
    if (slot.generation != DeviceFolder::generation()) return nullptr;
    return slot.holder;
}

std::optional<Value> LMStatDataConfigHolder::getAppProperty(std::string_view key) const {
    std::lock_guard guard(lock_);
    if (!appProperties_ || !appProperties_->isDictionary()) return std::nullopt;
    const Value* value = appProperties_->find(key);
    if (!value) return std::nullopt;
    return *value;
}

void LMStatDataConfigHolder::setAppProperties(Value properties) {
    std::lock_guard guard(lock_);
    appProperties_ = std::move(properties);
}
