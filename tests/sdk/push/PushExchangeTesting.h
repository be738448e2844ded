#pragma once

// What the exchange and facade suites share: a fresh device with a reachable network and
// the library's debug log captured, the fake push service, and callbacks that count.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "sdk/push/PXSetting.h"
#include "sdk/push/PXSqlite.h"
#include "sdk/push/PXTpExchange.h"
#include "tests/sdk/push/FakePushServer.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

// Counts the runs of a success and an error callback, and when (kit clock) they ran.
struct CallbackTally {
    int successes = 0, errors = 0;
    std::vector<NSTimeInterval> times;
    int total() const { return successes + errors; }
};

class PushExchangeTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        UIApplication::resetSharedApplication();
        PXSetting::getInstance()->enableDebug(true);
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
    }
    void TearDown() override {
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        UIApplication::resetSharedApplication();
        VirtualTimeTest::TearDown();
    }

    PXCallback success() {
        return [tally = tally_] {
            ++tally->successes;
            tally->times.push_back(Clock::now());
        };
    }
    PXCallback error() {
        return [tally = tally_] {
            ++tally->errors;
            tally->times.push_back(Clock::now());
        };
    }
    // Runs the main loop until the callbacks have run count times in all (real time,
    // bounded), then lets the exchanges settle.
    bool waitForCallbacks(int count = 1) {
        const bool reached = clock_.runUntil([&] { return tally_->total() >= count; });
        clock_.settle();
        return reached;
    }
    bool waitForPackets(size_t count) {
        return clock_.runUntil([&] { return server_.packets().size() >= count; });
    }
    // Lets the register table's queued writes land.
    static void flushStore() {
        PXSqlite::getInstance()->writeQueue()->sync([] {});
    }
    size_t logCount(const std::string& text) const {
        const auto lines = log_.lines();
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    TemporaryDevice device_;
    LogCapture log_;
    FakePushServer server_;
    std::shared_ptr<CallbackTally> tally_ = std::make_shared<CallbackTally>();
};
