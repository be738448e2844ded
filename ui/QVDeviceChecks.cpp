#include "ui/QVDeviceChecks.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"
#include "ui/detail/FoundationVersion.h"

namespace {

// One kept answer of a screen check. The platform keeps it in a 64-bit integer whose largest
// value means "not yet worked out"; here that is the absent optional, and the answer is tied
// to the device generation it was worked out in.
class KeptAnswer {
public:
    explicit KeptAnswer(double width) : width_(width) {}

    bool get() {
        std::lock_guard guard(lock_);
        const uint64_t generation = DeviceFolder::generation();
        if (!known_ || generation_ != generation) {
            answer_ = portraitWidth() == width_;
            known_ = true;
            generation_ = generation;
        }
        return answer_;
    }

private:
    static double portraitWidth() {
        const DeviceFacts facts = DeviceFacts::current();
        return std::min(facts.screenWidth, facts.screenHeight);
    }

    const double width_;
    std::mutex lock_;
    bool known_ = false;
    bool answer_ = false;
    uint64_t generation_ = 0;
};

}  // namespace

bool QVIsIos7OrLater() { return FoundationVersion::current() > 993.0; }

bool QVIsIos8OrLater() { return FoundationVersion::current() > 1047.25; }

bool QVIsIPhone6Screen() {
    static KeptAnswer* answer = new KeptAnswer(375.0);  // lives for the process
    return answer->get();
}

bool QVIsIPhone6PlusScreen() {
    static KeptAnswer* answer = new KeptAnswer(414.0);
    return answer->get();
}
