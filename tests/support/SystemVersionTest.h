#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/device/DeviceFacts.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

// A test on a fresh simulated phone whose system version is the test's parameter, for
// the libraries that exchange pasteboards with other apps and split at system 7: "6.1"
// (named pasteboards) or "8.1" (the general pasteboard only). Needs vesk_device.
//
//     INSTANTIATE_TEST_SUITE_P(Systems, Suite, kSystemsAroundSeven, systemVersionName);
class SystemVersionTest : public VirtualTimeTest,
                          public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        setSystemVersion(GetParam());
    }
    static void setSystemVersion(const std::string& version) {
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& facts) { facts.systemVersion = version; }));
    }
    static bool beforeSystem7() { return std::string(GetParam()) < "7"; }

    TemporaryDevice device_;
};

inline const auto kSystemsAroundSeven = ::testing::Values("6.1", "8.1");
inline std::string systemVersionName(const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param) == "6.1" ? "System6" : "System8";
}
