#pragma once

#include <net/if.h>  // the IFF_ flag bits

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"

// The simulated phone's network interfaces, as the platform's getifaddrs, if_nametoindex
// and the routing table's interface list (sysctl CTL_NET / PF_ROUTE / 0 / AF_LINK /
// NET_RT_IFLIST / index) report them. Everything comes from the device facts at the
// moment of the call; nothing is read from the host.
//
// The interfaces, by index:
//   1 "lo0"      up, running, loopback: 127.0.0.1 and ::1.
//   2 "pdp_ip0"  the cellular link, present while the phone has a SIM
//                (DeviceFacts::carrier): up, running, point-to-point, with kCellularIPv4.
//   3 "en0"      the Wi-Fi interface, always present with its link-layer address
//                (DeviceFacts::macAddress); up and running with kWiFiIPv4 while a network
//                is joined (DeviceFacts::wifi).
// getifaddrs() lists, per interface in index order, one link-layer entry (the address
// bytes; empty for lo0 and pdp_ip0, which have none), then its IPv4 and IPv6 entries.
//
// Tests: simulate() removes interfaces or makes the calls fail at a chosen step, the way
// the platform's calls can fail, for the process until the next simulate().
//
// Thread: every member may be called from any thread.
class NetworkInterfaces {
public:
    static constexpr const char* kWiFiIPv4 = "192.168.1.101";
    static constexpr const char* kCellularIPv4 = "10.64.12.7";

    enum class Family { Link, IPv4, IPv6 };
    // One entry of the interface address list.
    struct Address {
        std::string name;  // "en0"
        unsigned index = 0;
        unsigned flags = 0;  // IFF_UP, IFF_LOOPBACK, IFF_RUNNING, IFF_BROADCAST, ...
        Family family = Family::Link;
        // IPv4 and IPv6: the numeric text ("192.168.1.101", "::1"); link: empty.
        std::string address;
        // Link: the hardware address bytes (6 for en0, none for the others); else empty.
        Data linkAddress;
    };

    // The steps of reading an interface's record from the routing table, in the order a
    // caller meets them: the size query, the buffer for the record, the record itself.
    enum class RecordStep { SizeQuery, Allocation, DataQuery };

    // The interface address list; nullopt when it cannot be read.
    static std::optional<std::vector<Address>> getifaddrs();
    // The index of the interface; 0 when there is none (if_nametoindex).
    static unsigned nameToIndex(std::string_view name);
    // The link-layer address in the routing table's record of the interface with that
    // index. nullopt when the query fails, with the step that failed in *failedStep: an
    // unknown index fails the size query. An interface without a hardware address gives
    // empty data.
    static std::optional<Data> linkLayerAddress(unsigned index, RecordStep* failedStep = nullptr);

    // Whether the interface has an IPv4 address and is not a loopback interface (a
    // joined Wi-Fi network for "en0"); false when the list cannot be read.
    static bool hasIPv4Address(std::string_view name);
    // The link-layer address of the interface as "02:00:00:00:00:00" (upper-case
    // hexadecimal), found the way the classic sysctl routine finds it. On failure the
    // text of the step that failed, and *failed set: "if_nametoindex failure",
    // "sysctl mgmtInfoBase failure", "buffer allocation failure" or "sysctl msgBuffer
    // failure" (also for a record without a six-byte address).
    static std::string hardwareAddressText(std::string_view name, bool* failed = nullptr);

    // For tests.
    struct Simulation {
        std::vector<std::string> removedInterfaces;   // as if the phone had none of these
        bool addressListUnreadable = false;           // getifaddrs fails
        std::optional<RecordStep> failingRecordStep;  // every record read fails there
    };
    static void simulate(Simulation simulation);
};
