#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

// The online configuration in force. So far it keeps the application part's properties,
// which callers read through LMStatConfig::getCustomProperty.
//
// One shared instance per device folder generation, made by initSingleton(); getInstance()
// is nullptr before that. Thread: any.
class LMStatDataConfigHolder {
public:
    static std::shared_ptr<LMStatDataConfigHolder> initSingleton();
    static std::shared_ptr<LMStatDataConfigHolder> getInstance();

    // The application configuration's value for the key; nullopt while none is in force
    // or it has no such key.
    std::optional<Value> getAppProperty(std::string_view key) const;
    // Puts an application configuration (a dictionary) in force.
    void setAppProperties(Value properties);

private:
    mutable std::mutex lock_;
    std::optional<Value> appProperties_;
};
