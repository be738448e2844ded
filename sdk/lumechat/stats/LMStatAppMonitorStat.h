#pragma once

#include <cstdint>
#include <string>

// One measured call of the host application's own network interface, filled by the caller
// of the monitor report; the monitor event writes every field.
struct LMStatAppMonitorStat {
    std::string interface;  // required: a record without it is refused
    uint32_t requestPackageSize = 0;
    uint32_t responsePackageSize = 0;
    uint64_t consumedMilliseconds = 0;
    int32_t returnCode = 0;
    int32_t resultType = 0;
    uint32_t sampling = 0;  // 0 is reported as 1
};
