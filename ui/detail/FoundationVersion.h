#pragma once

#include <string_view>

// The platform's Foundation framework version number (NSFoundationVersionNumber) of the
// simulated phone, worked out from its system version: the number each system release
// ships with (6.1 has 993.00, 7.1 has 1047.25, 8.1 has 1141.1, ...).
//
// A version between two releases of the table (8.1.3, 8.5) has the number of the latest
// release not above it; a version past the table has the table's last number; a version
// before the table, or text that names no version, has 0. Only the major and minor parts
// count. Thread: any.
class FoundationVersion {
public:
    static double numberForSystemVersion(std::string_view systemVersion);
    // The number of the device's system version (DeviceFacts).
    static double current();
};
