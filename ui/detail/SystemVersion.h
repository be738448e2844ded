#pragma once

namespace detail {

// The simulated phone's system version read as a decimal number, as the platform's
// floatValue reads it ("7.1.2" is 7.1, "" is 0).
class SystemVersion {
public:
    static double decimal();
};

}  // namespace detail
