// Reads from 32 concurrent loopback clients against the local application server, first
// alone and then while logins (password digests) and picture uploads (large pictures to
// decode) run beside them, in the same run. Reports each phase's 99th-percentile read
// time; goal: the reads' p99 under load within 3 times their p99 alone.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/ScratchFolder.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "tools/devserver/DevServer.h"

namespace {

// Each phase makes up to 32 x 40 = 1,280 timed reads, enough that about a dozen samples lie above
// the 99th percentile. With far fewer, the figure would come down to the slowest read or two.
constexpr int kReaders = 32;
constexpr int kReadsEach = 40;
constexpr int kLoginThreads = 2;
constexpr int kUploadThreads = 2;

// A flat 4000 x 4000 JPEG: a small upload that takes long to decode.
std::string bigPicture() {
    // At 8 bits a component and four components a pixel, the bitmap takes about 64 MB, while its
    // single colour lets the JPEG stay small.
    auto context = CGBitmapContext::create(4000, 4000, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaNoneSkipFirst);
    context->setRGBFillColor(0.3, 0.6, 0.2, 1);
    context->fillRect({{0, 0}, {4000, 4000}});
    UIImage image(context->createImage(), 1, UIImageOrientationUp);
    return image.JPEGRepresentation(0.5)->toString();
}

// The 99th percentile of the reads' times, in milliseconds.
double readP99(int port) {
    // One list per reader, sized before the threads start: each thread appends only to its own
    // list and the outer vector never grows, so no lock is needed. They are merged only after
    // every reader has been joined.
    std::vector<std::vector<double>> times(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            for (int i = 0; i < kReadsEach; ++i) {
                const auto start = std::chrono::steady_clock::now();
                auto result =
                    client.Get("/vesk/gettextcard?cardid=" + std::to_string(1 + i % 9) + "&v=2");
                const auto end = std::chrono::steady_clock::now();
                // Failed requests and replies other than 200 leave no sample, so the percentile
                // covers successful reads only.
                if (result && result->status == 200)
                    times[r].push_back(
                        std::chrono::duration<double, std::milli>(end - start).count());
            }
        });
    }
    for (std::thread& t : readers) t.join();
    std::vector<double> all;
    for (const auto& t : times) all.insert(all.end(), t.begin(), t.end());
    // Zero here means that no read succeeded, not that the reads were fast.
    if (all.empty()) return 0;
    std::sort(all.begin(), all.end());
    // With all 1,280 samples the index is 1280 * 99 / 100 = 1267, which leaves 12 slower reads
    // above it. A single sample gives index 0.
    return all[std::min(all.size() - 1, all.size() * 99 / 100)];
}

void BM_ReadsAloneAndUnderLoad(benchmark::State& state) {
    const ScratchFolder folder("devserver");  // outlives the server
    DevServer::Options options;
    options.pictureFolder = folder.path() + "/pictures";
    DevServer server(options);
    const int port = server.start(0);
    if (port == 0) {
        state.SkipWithError("the server did not start");
        return;
    }
    const std::string picture = bigPicture();
    std::string cookie;
    {
        httplib::Client client("127.0.0.1", port);
        auto result = client.Post(
            "/vesk/vesklogin",
            httplib::Params{{"ac", "lin@vesk.test"}, {"p", "linjian-2015"}, {"v", "2"}});
        if (result) {
            const std::string header = result->get_header_value("Set-Cookie");
            // Keeps only the name=value pair, as a Cookie header wants it: "a=b; Path=/" becomes
            // "a=b". Without a semicolon find gives npos and the whole header is kept.
            cookie = header.substr(0, header.find(';'));
        }
    }
    double alone = 0, loaded = 0;
    int64_t logins = 0, uploads = 0;
    for (auto _ : state) {
        alone = readP99(port);
        std::atomic<bool> stop{false};
        std::atomic<int64_t> loginCount{0}, uploadCount{0};
        // These threads hold references to stop, the counters, picture and cookie, so they must be
        // joined before the iteration ends.
        std::vector<std::thread> load;
        for (int i = 0; i < kLoginThreads; ++i)
            load.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                // The flag is looked at only between requests, so the join below also waits for
                // the request in flight.
                while (!stop) {
                    client.Post("/vesk/vesklogin", httplib::Params{{"ac", "kestrel@vesk.test"},
                                                                   {"p", "kestrel-2015"},
                                                                   {"v", "2"}});
                    // Counts finished attempts, whatever the reply was.
                    ++loginCount;
                }
            });
        for (int i = 0; i < kUploadThreads; ++i)
            load.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                httplib::MultipartFormDataItems items = {
                    {"content", "A card with a large picture.", "", ""},
                    {"originbookid", "1", "", ""},
                    {"type", "vkh_0_0_0_0", "", ""},
                    {"pic", picture, "pic.jpg", "image/jpeg"}};
                while (!stop) {
                    client.Post("/vesk/newtextcard", httplib::Headers{{"Cookie", cookie}}, items);
                    ++uploadCount;
                }
            });
        // Let the load get going before the reads start.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        loaded = readP99(port);
        stop = true;
        for (std::thread& t : load) t.join();
        // Read after the joins, so the totals are final; they include requests made during the 300
        // ms lead-in.
        logins = loginCount;
        uploads = uploadCount;
    }
    server.stop();
    state.counters["p99_alone_ms"] = alone;
    state.counters["p99_loaded_ms"] = loaded;
    // The guard avoids dividing by zero when the first phase had no successful read; the ratio is
    // then reported as 0.
    state.counters["loaded_over_alone"] = alone > 0 ? loaded / alone : 0;
    state.counters["logins"] = static_cast<double>(logins);
    state.counters["uploads"] = static_cast<double>(uploads);
}
// One iteration already holds both full phases. Real time is used because the work happens on
// other threads, which the main thread's CPU time would not show.
BENCHMARK(BM_ReadsAloneAndUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
