#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/Value.h"
#include "sdk/vozo/VozovAVA.h"
#include "tests/support/SystemVersionTest.h"

// Keeps the library from asking the service for an aid (registration and signed requests
// would): the aid reads as none and nothing is fetched, until VozovAVA::hooks() = {}.
inline void quietVozoAid() {
    VozovAVA::hooks().vozoAid = nullptr;
    VozovAVA::hooks().fetchAidIfNeeded = nullptr;
}

// A test of the Vozo library on a fresh simulated phone whose system version is the
// test's parameter: "6.1" (named pasteboards) or "8.1" (the general pasteboard only).
class VozoDeviceTest : public SystemVersionTest {
protected:
    void SetUp() override {
        SystemVersionTest::SetUp();
        quietVozoAid();
    }
    void TearDown() override {
        VozovAVA::hooks() = {};
        SystemVersionTest::TearDown();
    }

    static bool namedPasteboards() { return beforeSystem7(); }
};

// The systems a VozoDeviceTest suite runs on, and their names in test names:
//     INSTANTIATE_TEST_SUITE_P(Systems, Suite, kVozoSystems, vozoSystemName);
inline const auto kVozoSystems = kSystemsAroundSeven;
inline std::string vozoSystemName(const ::testing::TestParamInfo<const char*>& info) {
    return systemVersionName(info);
}

// The value a pasteboard item's keyed archive holds; none when it does not decode.
inline std::optional<Value> unarchivedItem(const Value& item, const char* key) {
    const Value* archive = item.find(key);
    if (!archive || !archive->isData()) return std::nullopt;
    return NSKeyedUnarchiver::unarchiveObjectWithData(archive->asData());
}

// piece, times over: long texts for length limits.
inline std::string repeatedText(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}
