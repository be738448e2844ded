/*
 * Simulates the phone's network interface table from the device facts and a process-wide
 * Simulation that tests replace. interfaceList builds the table anew for each query, and the
 * public lookups search it by name, index or address family. Interface names lead to an index, and
 * the index leads to the link entry that carries the hardware address. Failures set by a test are
 * applied by the lookups; removed interfaces are already gone from the table.
 */
#include "platform/device/NetworkInterfaces.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>

#include "platform/device/DeviceFacts.h"

namespace {

// Numbering starts at 1 because nameToIndex answers 0 for an unknown name.
constexpr unsigned kLoopbackIndex = 1;
constexpr unsigned kCellularIndex = 2;
constexpr unsigned kWiFiIndex = 3;

struct SimulationState {
    std::mutex lock;
    NetworkInterfaces::Simulation simulation;
};

SimulationState& simulationState() {
    static auto* state = new SimulationState;  // lives for the process
    return *state;
}

// Returns a copy, so the lock is not held while the device facts are read, and a query works on
// one unchanging set of settings.
NetworkInterfaces::Simulation currentSimulation() {
    SimulationState& state = simulationState();
    std::lock_guard guard(state.lock);
    return state.simulation;
}

// "02:00:00:00:00:00" as six bytes; empty when the text is not that form.
Data hardwareAddressBytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    while (at < text.size() && bytes.size() < 6) {
        uint8_t byte = 0;
        const auto [end, ec] =
            std::from_chars(text.data() + at, text.data() + text.size(), byte, 16);
        // Each byte must use exactly two hex digits. "2:" stops after one and is refused; "100"
        // does not fit a byte and sets ec.
        if (ec != std::errc() || end - (text.data() + at) != 2) return Data();
        bytes.push_back(byte);
        at = static_cast<size_t>(end - text.data());
        // The colon is skipped only between bytes. One after the sixth byte stays unread, so the
        // length test below refuses the text.
        if (at < text.size() && text[at] == ':' && bytes.size() < 6) ++at;
    }
    if (bytes.size() != 6 || at != text.size()) return Data();
    return Data(std::move(bytes));
}

// The phone's interfaces now, with their addresses, in index order.
std::vector<NetworkInterfaces::Address> interfaceList(const NetworkInterfaces::Simulation& sim) {
    using Family = NetworkInterfaces::Family;
    const DeviceFacts facts = DeviceFacts::current();
    std::vector<NetworkInterfaces::Address> list;
    auto add = [&](const char* name, unsigned index, unsigned flags, Family family,
                   std::string address, Data link = Data()) {
        list.push_back({.name = name,
                        .index = index,
                        .flags = flags,
                        .family = family,
                        .address = std::move(address),
                        .linkAddress = std::move(link)});
    };

    constexpr unsigned loopback = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_MULTICAST;
    add("lo0", kLoopbackIndex, loopback, Family::Link, "");
    add("lo0", kLoopbackIndex, loopback, Family::IPv4, "127.0.0.1");
    add("lo0", kLoopbackIndex, loopback, Family::IPv6, "::1");

    // Without a SIM the cellular interface is absent altogether, unlike en0, which stays listed
    // without a network.
    if (facts.carrier) {
        constexpr unsigned cellular = IFF_UP | IFF_POINTOPOINT | IFF_RUNNING | IFF_MULTICAST;
        add("pdp_ip0", kCellularIndex, cellular, Family::Link, "");
        add("pdp_ip0", kCellularIndex, cellular, Family::IPv4, NetworkInterfaces::kCellularIPv4);
    }

    // With no network joined, en0 loses the up and running flags and its IPv4 entry but keeps its
    // link entry, so the hardware address can still be found.
    const unsigned wifi = IFF_BROADCAST | IFF_MULTICAST | (facts.wifi ? IFF_UP | IFF_RUNNING : 0u);
    add("en0", kWiFiIndex, wifi, Family::Link, "", hardwareAddressBytes(facts.macAddress));
    if (facts.wifi) add("en0", kWiFiIndex, wifi, Family::IPv4, NetworkInterfaces::kWiFiIPv4);

    // Runs after the table is complete, so a removed name loses all its entries, link and
    // addresses alike.
    std::erase_if(list, [&](const NetworkInterfaces::Address& entry) {
        return std::find(sim.removedInterfaces.begin(), sim.removedInterfaces.end(), entry.name) !=
               sim.removedInterfaces.end();
    });
    return list;
}

}  // namespace

std::optional<std::vector<NetworkInterfaces::Address>> NetworkInterfaces::getifaddrs() {
    const Simulation sim = currentSimulation();
    // Affects this call and hasIPv4Address, which is built on it; the other lookups read the table
    // directly.
    if (sim.addressListUnreadable) return std::nullopt;
    return interfaceList(sim);
}

unsigned NetworkInterfaces::nameToIndex(std::string_view name) {
    for (const Address& entry : interfaceList(currentSimulation()))
        if (entry.name == name) return entry.index;
    return 0;
}

std::optional<Data> NetworkInterfaces::linkLayerAddress(unsigned index, RecordStep* failedStep) {
    auto fail = [failedStep](RecordStep step) -> std::optional<Data> {
        if (failedStep) *failedStep = step;
        return std::nullopt;
    };
    const Simulation sim = currentSimulation();
    const std::vector<Address> list = interfaceList(sim);
    const auto link = std::find_if(list.begin(), list.end(), [index](const Address& entry) {
        return entry.index == index && entry.family == Family::Link;
    });
    // An unknown index is reported as a failed size query, ahead of any step the test chose. An
    // interface without a hardware address, such as lo0, is found and succeeds with empty data.
    if (link == list.end()) return fail(RecordStep::SizeQuery);
    if (sim.failingRecordStep) return fail(*sim.failingRecordStep);
    return link->linkAddress;
}

bool NetworkInterfaces::hasIPv4Address(std::string_view name) {
    const auto list = getifaddrs();
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [name](const Address& entry) {
        // The loopback flag is tested too, so "lo0" answers false although it has 127.0.0.1.
        return entry.family == Family::IPv4 && !(entry.flags & IFF_LOOPBACK) && entry.name == name;
    });
}

std::string NetworkInterfaces::hardwareAddressText(std::string_view name, bool* failed) {
    auto fail = [failed](const char* reason) {
        if (failed) *failed = true;
        return std::string(reason);
    };
    // Cleared first so that a caller can reuse the variable. The reason comes back in place of the
    // address, so this flag is what tells the two apart.
    if (failed) *failed = false;
    // One reading of the interfaces serves both steps.
    const Simulation sim = currentSimulation();
    const std::vector<Address> list = interfaceList(sim);
    const auto named = std::find_if(list.begin(), list.end(),
                                    [name](const Address& entry) { return entry.name == name; });
    if (named == list.end()) return fail("if_nametoindex failure");
    const auto link =
        std::find_if(list.begin(), list.end(), [index = named->index](const Address& entry) {
            return entry.index == index && entry.family == Family::Link;
        });
    if (link == list.end()) return fail("sysctl mgmtInfoBase failure");
    if (sim.failingRecordStep) {
        switch (*sim.failingRecordStep) {
            case RecordStep::SizeQuery:
                return fail("sysctl mgmtInfoBase failure");
            case RecordStep::Allocation:
                return fail("buffer allocation failure");
            case RecordStep::DataQuery:
                break;
        }
        return fail("sysctl msgBuffer failure");
    }
    const Data& address = link->linkAddress;
    // Guards the six reads below. The link entries of lo0 and pdp_ip0 hold no bytes, as does en0's
    // when macAddress is malformed, and all end here.
    if (address.length() < 6) return fail("sysctl msgBuffer failure");
    const uint8_t* b = address.bytes();
    // Six pairs of digits, five colons and the closing null make 12 + 5 + 1 = 18. Letters come out
    // in upper case, so a byte given as "a4" reads "A4".
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
    return text;
}

void NetworkInterfaces::simulate(Simulation simulation) {
    SimulationState& state = simulationState();
    std::lock_guard guard(state.lock);
    // Replaces the whole setting, so a default-made Simulation clears what an earlier test set.
    state.simulation = std::move(simulation);
}
