#pragma once

#include <cstdint>
#include <string>

// Who the user is as the statistics library knows it: written into every event, kept in
// the store's "user" table and brought up to date by LMStatHelper::getUser.
struct LMStatUser {
    std::string uid;
    // 0 new today, 1 seen on an earlier day; bit 2 (value 2) after a new app version.
    int32_t userType = 0;
    std::string appVer;    // the app's version when the record was last brought up to date
    uint32_t tagTime = 0;  // when the type last changed, seconds since 1970
};
