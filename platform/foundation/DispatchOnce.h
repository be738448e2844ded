#pragma once

#include <functional>
#include <mutex>

// Runs a block once per token, however many threads ask at the same time (the platform's
// dispatch_once): the others wait until it has run. Keep the token static.
class DispatchOnce {
public:
    void perform(const std::function<void()>& block) { std::call_once(flag_, block); }

private:
    std::once_flag flag_;
};
