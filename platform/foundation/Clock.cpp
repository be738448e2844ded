/*
 * Answers Clock's questions from the host while no other source is installed: monotonic seconds
 * from steady_clock, seconds since 1970 from system_clock, both as doubles that keep the fraction.
 */
#include "platform/foundation/Clock.h"

#include <chrono>

namespace {

class HostClock final : public ClockSource {
public:
    NSTimeInterval now() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    NSTimeInterval wallTime() override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

}  // namespace

ClockSource& Clock::hostSource() {
    static auto* host = new HostClock;  // never destroyed: threads may read the time during exit
    return *host;
}
