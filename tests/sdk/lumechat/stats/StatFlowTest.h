#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "sdk/lumechat/stats/LMStat.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDispatcher.h"
#include "sdk/lumechat/stats/LMStatSession.h"
#include "sdk/lumechat/stats/LMStatStore.h"
#include "tests/sdk/lumechat/stats/FakeStatService.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

// A statistics run on a fresh device, on virtual time, with the fake service and a
// simulated network (cellular unless a test says otherwise), and helpers that wait for the
// library's queues and read what reached the service.
class StatFlowTest : public VirtualTimeTest {
protected:
    enum class Network { None, Cellular, WiFi };

    void SetUp() override {
        VirtualTimeTest::SetUp();
        setNetwork(Network::Cellular);
    }
    void TearDown() override {
        drain();
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }

    // Every event goes out alone and at once, so the service sees them in submission order.
    static void reportEachEventAtOnce() {
        config()->setReportStrategy(1);
        config()->setSmartReporting(false);
    }
    void start() {
        LMStat::startWithAppkey("K");
        drain();
    }

    static void setNetwork(Network network) {
        switch (network) {
            case Network::None:
                SCNetworkReachability::setSimulatedFlags(SCNetworkReachabilityFlags{});
                break;
            case Network::Cellular:
                SCNetworkReachability::setSimulatedFlags(static_cast<SCNetworkReachabilityFlags>(
                    kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN));
                break;
            case Network::WiFi:
                SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
                break;
        }
    }

    // Waits until the strategy queue, the store and the sender have nothing left: each pass
    // may queue work on the next one, and a send's completion may queue more stores.
    static void drain() {
        for (int pass = 0; pass < 6; ++pass) {
            if (LMStatSession::isStarted()) LMStat::getInstance()->getTaskQueue()->sync([] {});
            LMStatStore::getInstance()->taskQueue()->sync([] {});
            LMStatDispatcher::getInstance()->taskQueue()->sync([] {});
        }
    }

    // Every event the service received, in order, parsed.
    std::vector<Value> sentEvents() const {
        std::vector<Value> events;
        for (const std::string& array : service_.arrays()) {
            auto parsed =
                NSJSONSerialization::JSONObjectWithData(Data::fromString(array), 0, nullptr);
            if (!parsed || !parsed->isArray()) continue;
            for (const Value& event : parsed->asArray()) events.push_back(event);
        }
        return events;
    }
    // A text member of each sent event ("" where missing).
    std::vector<std::string> sent(const char* key) const {
        std::vector<std::string> values;
        for (const Value& event : sentEvents()) {
            const Value* value = event.find(key);
            values.push_back(value ? value->stringValue() : std::string());
        }
        return values;
    }
    // How many events each post carried.
    std::vector<size_t> postSizes() const {
        std::vector<size_t> sizes;
        for (const std::string& array : service_.arrays()) {
            auto parsed =
                NSJSONSerialization::JSONObjectWithData(Data::fromString(array), 0, nullptr);
            sizes.push_back(parsed && parsed->isArray() ? parsed->asArray().size() : 0);
        }
        return sizes;
    }
    // Moves the clock once the library has nothing left to do, so that no post in flight
    // sees its time-out pass.
    void advance(double seconds) {
        drain();
        clock_.advanceBy(seconds);
    }
    static uint32_t stored() { return LMStatStore::getInstance()->storedEventCount(); }
    static std::shared_ptr<LMStatConfig> config() { return LMStatConfig::getInstance(); }

    TemporaryDevice device_;
    FakeStatService service_;
};
