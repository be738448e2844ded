// Groups: the interface list as the device facts shape it (Wi-Fi joined or not, SIM or
// not); index lookup and link-layer records; simulated removals and failures.
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/NetworkInterfaces.h"
#include "tests/support/TemporaryDevice.h"

namespace {

using Family = NetworkInterfaces::Family;

// "name family address" per entry, for compact comparison.
std::vector<std::string> describe(const std::vector<NetworkInterfaces::Address>& list) {
    // Link entries in these tests have an empty address, so their text ends in a space, as in "lo0
    // link ". Any family other than Link and IPv4 is printed as ipv6.
    std::vector<std::string> out;
    for (const auto& entry : list) {
        const char* family = entry.family == Family::Link   ? "link"
                             : entry.family == Family::IPv4 ? "ipv4"
                                                            : "ipv6";
        out.push_back(entry.name + " " + family + " " + entry.address);
    }
    return out;
}

}  // namespace

class NetworkInterfacesTest : public ::testing::Test {
protected:
    // The simulation is not part of device_, so it is reset here; otherwise the unreadable list
    // set at the end of the last test could reach whichever test runs next.
    void TearDown() override { NetworkInterfaces::simulate({}); }
    TemporaryDevice device_;
};

TEST_F(NetworkInterfacesTest, ListFollowsWiFiAndCarrierFacts) {
    struct Case {
        const char* name;
        bool wifi, carrier;
        std::vector<std::string> entries;
    };
    const std::vector<std::string> loopback = {"lo0 link ", "lo0 ipv4 127.0.0.1", "lo0 ipv6 ::1"};
    // Builds a full expected list by copying the three loopback entries and appending the case's
    // own, so loopback stays unchanged for the next case. The order matters, because the lists are
    // compared element by element.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = loopback;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Losing Wi-Fi removes the IPv4 entry of en0 but keeps its link entry, while losing the SIM
    // removes both pdp_ip0 entries. The lists therefore hold 7, 6 and 4 entries.
    const Case cases[] = {
        {.name = "Wi-Fi and SIM",
         .wifi = true,
         .carrier = true,
         .entries = with(
             {"pdp_ip0 link ", "pdp_ip0 ipv4 10.64.12.7", "en0 link ", "en0 ipv4 192.168.1.101"})},
        {.name = "SIM only",
         .wifi = false,
         .carrier = true,
         .entries = with({"pdp_ip0 link ", "pdp_ip0 ipv4 10.64.12.7", "en0 link "})},
        {.name = "neither", .wifi = false, .carrier = false, .entries = with({"en0 link "})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) {
            // A default-constructed DeviceFacts supplies the default Wi-Fi and carrier. Both
            // fields are set in every case, so no case depends on what the one before it left
            // behind.
            const DeviceFacts defaults;
            f.wifi = c.wifi ? defaults.wifi : std::nullopt;
            f.carrier = c.carrier ? defaults.carrier : std::nullopt;
        }));
        auto list = NetworkInterfaces::getifaddrs();
        ASSERT_TRUE(list);
        EXPECT_EQ(describe(*list), c.entries);
        for (const auto& entry : *list) {
            if (entry.name == "lo0") {
                EXPECT_TRUE(entry.flags & IFF_LOOPBACK);
            }
            if (entry.name == "en0") {
                // The masked flag is an integer, so it is turned into a bool before the
                // comparison. en0 is listed in all three cases but is up only when Wi-Fi is
                // joined.
                EXPECT_EQ(bool(entry.flags & IFF_UP), c.wifi);
            }
        }
    }
}

TEST_F(NetworkInterfacesTest, WiFiInterfaceCarriesTheDevicesHardwareAddress) {
    // Index 0 means that no such interface exists, as the en1 check below shows, so real indexes
    // start at 1.
    const unsigned index = NetworkInterfaces::nameToIndex("en0");
    ASSERT_NE(index, 0u);
    EXPECT_EQ(NetworkInterfaces::nameToIndex("lo0"), 1u);
    EXPECT_EQ(NetworkInterfaces::nameToIndex("en1"), 0u);
    EXPECT_EQ(NetworkInterfaces::linkLayerAddress(index), (Data{0x02, 0, 0, 0, 0, 0}));

    // Digits of either case are accepted: "2B" becomes 0x2b, and the six pairs give six bytes. The
    // index obtained earlier stays valid across the update.
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.macAddress = "a4:2B:b0:5c:1d:e7"; }));
    EXPECT_EQ(NetworkInterfaces::linkLayerAddress(index),
              (Data{0xa4, 0x2b, 0xb0, 0x5c, 0x1d, 0xe7}));
    // Loopback has a record but no hardware address.
    EXPECT_EQ(NetworkInterfaces::linkLayerAddress(1), Data());
}

TEST_F(NetworkInterfacesTest, SimulatedRemovalsAndFailuresAnswerAsThePlatformFails) {
    NetworkInterfaces::RecordStep step{};
    // No interface has index 99, so the lookup already ends at its first step, and step reports
    // which one that was.
    EXPECT_FALSE(NetworkInterfaces::linkLayerAddress(99, &step));
    EXPECT_EQ(step, NetworkInterfaces::RecordStep::SizeQuery);

    NetworkInterfaces::Simulation withoutWiFi;
    withoutWiFi.removedInterfaces = {"en0"};
    NetworkInterfaces::simulate(withoutWiFi);
    EXPECT_EQ(NetworkInterfaces::nameToIndex("en0"), 0u);
    const auto list = NetworkInterfaces::getifaddrs();
    ASSERT_TRUE(list);
    // Removal goes further than leaving Wi-Fi: the link entry of en0, which stays in the list
    // without a network, must be gone too.
    for (const auto& entry : *list) EXPECT_NE(entry.name, "en0");

    // Index 1 is the loopback, whose lookup succeeds without a simulation, so the failure comes
    // from the chosen step, and step must name that same one.
    for (auto failing :
         {NetworkInterfaces::RecordStep::SizeQuery, NetworkInterfaces::RecordStep::Allocation,
          NetworkInterfaces::RecordStep::DataQuery}) {
        NetworkInterfaces::Simulation failure;
        failure.failingRecordStep = failing;
        NetworkInterfaces::simulate(failure);
        EXPECT_FALSE(NetworkInterfaces::linkLayerAddress(1, &step));
        EXPECT_EQ(step, failing);
    }

    NetworkInterfaces::Simulation unreadable;
    unreadable.addressListUnreadable = true;
    NetworkInterfaces::simulate(unreadable);
    // The result is no list at all, which callers can tell apart from a list without entries.
    EXPECT_FALSE(NetworkInterfaces::getifaddrs());
}
