#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/device/DeviceFacts.h"

// The four phone screens the vesk shell offers (--screen), for picture tests that show a
// screen on each: every screen must fit all four. Header-only; needs vesk_device.
//
//     class FeedOnEveryScreen : public FeedTest, public PhoneScreenParam {
//         void SetUp() override { usePhoneScreen(GetParam()); FeedTest::SetUp(); }
//     };
//     INSTANTIATE_TEST_SUITE_P(Phones, FeedOnEveryScreen, kPhoneScreens, phoneScreenName);
struct PhoneScreen {
    const char* name;  // as the shell's --screen takes it
    double width, height, scale;
    const char* machine;
};

inline const auto kPhoneScreens =
    ::testing::Values(PhoneScreen{"375x667", 375, 667, 2, "iPhone7,2"},
                      PhoneScreen{"320x480", 320, 480, 2, "iPhone4,1"},
                      PhoneScreen{"320x568", 320, 568, 2, "iPhone6,2"},
                      PhoneScreen{"414x736", 414, 736, 3, "iPhone7,1"});

// gtest names the row by its screen rather than by its bytes.
inline void PrintTo(const PhoneScreen& screen, std::ostream* out) { *out << screen.name; }

using PhoneScreenParam = ::testing::WithParamInterface<PhoneScreen>;

// Gives the device folder of the test the screen; the main screen takes it when the device
// restarts (TemporaryDevice::restart), so call it before the fixture's restart or set-up.
inline void usePhoneScreen(const PhoneScreen& screen) {
    ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& facts) {
        facts.screenWidth = screen.width;
        facts.screenHeight = screen.height;
        facts.screenScale = screen.scale;
        facts.machine = screen.machine;
    }));
}

inline std::string phoneScreenName(const ::testing::TestParamInfo<PhoneScreen>& info) {
    std::string name = "Screen";
    for (const char* c = info.param.name; *c; ++c) name += *c == 'x' ? '_' : *c;
    return name;
}

// The name of a picture of the screen: "<stem>-<width>x<height>.png".
inline std::string phonePictureName(const std::string& stem, const PhoneScreen& screen) {
    return stem + "-" + screen.name + ".png";
}
