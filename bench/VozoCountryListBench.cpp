// Making the phone-number login's country button (VZSDKPhoneCountryView) with a list of
// 250 countries: reading the list file, decoding it, the pinyin sort keys and section
// letters, the sort, the grouping into sections with their names in the locale's order,
// and the SIM match, as the login screen does once when it is built. Goal: under 8 ms,
// half a frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"
#include "sdk/vozo/ui/VZSDKPhoneCountryView.h"

namespace {

constexpr int kCountries = 250;

// A bundle whose list holds kCountries names of two to five characters drawn from the
// common CJK range, each with a code and one or two MCCs.
void prepareCountryBundle() {
    static ScratchFolder device;  // removed at exit
    static ScratchFolder bundle;
    DeviceFolder::setPath(device.path());
    std::filesystem::create_directories(bundle.path() + "/VozovAVA.bundle/others");
    std::mt19937 random(11);
    std::uniform_int_distribution<int> character(0x4E00, 0x9FA5), length(2, 5), mcc(200, 750);
    std::ofstream list(bundle.path() + "/VozovAVA.bundle/others/countryList");
    list << "{";
    for (int i = 0; i < kCountries; ++i) {
        std::string name;
        for (int n = length(random); n > 0; --n) name += NSString::fromCodePoint(character(random));
        name += std::to_string(i);  // names stay distinct
        list << (i ? ",\n" : "\n") << '"' << name << "\":{\"code\":\"00" << (i + 20)
             << "\",\"rule\":{\"mcc\":[" << mcc(random) << (i % 3 ? "" : ",460") << "]}}";
    }
    list << "\n}\n";
    list.close();
    NSBundle::setMainBundlePath(bundle.path());
}

void BM_VozoCountryButtonWith250Countries(benchmark::State& state) {
    static const bool ready = (prepareCountryBundle(), true);
    (void)ready;
    size_t sections = 0;
    for (auto _ : state) {
        VZSDKPhoneCountryView button(CGRect::make(0, 0, 375, 55));
        sections = button.countryArray().size();
        benchmark::DoNotOptimize(sections);
    }
    if (sections < 10) state.SkipWithError("the list did not load");
    state.counters["sections"] = static_cast<double>(sections);
}
BENCHMARK(BM_VozoCountryButtonWith250Countries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
