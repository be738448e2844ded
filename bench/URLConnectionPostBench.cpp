// 1,000 small POSTs to a loopback server, one after another: through NSURLConnection
// (delegate calls on the main run loop, which runs such plain-HTTP exchanges itself),
// through the synchronous form (the loader thread in between) and, in the same run,
// through one bare libcurl easy handle. Both keep their connection alive, send the same
// request bytes (the same header fields, the user agent included, so that the server's
// share of the processor time is the same), and ask for the reply as it is (no
// compression, which would measure the server).
// The three run in several repetitions in random order, so that their ratios come from
// one run under the same load.
// Each also counts the process's context switches per POST (every thread, the server's
// included), which the machine's load moves far less than the wall-clock time, and the
// processor time all threads spent per POST (a run loop that spins for a reply instead
// of sleeping shows there).
// The argument "busy" is the number of busy processes started beside each run (see
// BusyCores.h): run the program on four cores (`taskset -c 2-5`) so that busy:3 leaves
// the POSTs one core's worth of room, as on a phone whose other apps are working; the
// "cores" counter says how many the program had.
// Goals: NSURLConnection's processor time per POST within 1.3x of bare libcurl's; its
// wall-clock time within 1.3x of curl's at busy:0 and within 1.5x at busy:3.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sched.h>
#include <sys/resource.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "bench/BusyCores.h"
#include "bench/InterleavedMain.h"
#include "bench/LoopbackServer.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/urlloading/NSURLConnection.h"

namespace {

constexpr int kPosts = 1000;
const std::string kBody = "uid=1024&content=%E4%BD%A0%E5%A5%BD&v=2";
const char kUserAgent[] = "VeskBench/1.0";

// A keep-alive loopback server answering every POST with a small JSON reply.
class Server {
public:
    Server() {
        server_.routes().Post("/post", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body.size() == kBody.size() ? R"({"ok":1})" : R"({"ok":0})",
                            "application/json");
        });
        server_.start();
    }
    std::string url() const { return server_.url("/post"); }

private:
    LoopbackServer server_;
};

Server& server() {
    static Server s;
    return s;
}

// Counts the process's voluntary and forced context switches, and its processor time in
// microseconds, over a benchmark's loop: all threads' (cpu_us_per_post) and the requesting
// thread's alone (client_us_per_post). NSURLConnection and curl run the exchange on the
// requesting thread, so the rest is the server's; the synchronous form hands it to the
// loader thread, whose share is in the rest.
class SwitchCount {
public:
    SwitchCount() { read(voluntary_, forced_, cpu_, client_); }
    void report(benchmark::State& state) const {
        long voluntary = 0, forced = 0;
        double cpu = 0, client = 0;
        read(voluntary, forced, cpu, client);
        const double posts = double(state.iterations()) * kPosts;
        state.counters["vcsw_per_post"] = double(voluntary - voluntary_) / posts;
        state.counters["ivcsw_per_post"] = double(forced - forced_) / posts;
        state.counters["cpu_us_per_post"] = (cpu - cpu_) / posts;
        state.counters["client_us_per_post"] = (client - client_) / posts;
        cpu_set_t cores;
        CPU_ZERO(&cores);
        if (sched_getaffinity(0, sizeof cores, &cores) == 0)
            state.counters["cores"] = CPU_COUNT(&cores);
    }

private:
    static double micros(const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); }
    static void read(long& voluntary, long& forced, double& cpu, double& client) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        voluntary = usage.ru_nvcsw;
        forced = usage.ru_nivcsw;
        cpu = micros(usage.ru_utime) + micros(usage.ru_stime);
        rusage thread{};
        getrusage(RUSAGE_THREAD, &thread);
        client = micros(thread.ru_utime) + micros(thread.ru_stime);
    }
    long voluntary_ = 0, forced_ = 0;
    double cpu_ = 0, client_ = 0;
};

class CountingDelegate : public NSURLConnectionDelegate {
public:
    bool done = false;
    size_t bytes = 0;
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                  const Data& data) override {
        bytes += data.length();
    }
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) override {
        done = true;
    }
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                    const NSError&) override {
        done = true;
    }
};

void BM_NSURLConnectionPosts(benchmark::State& state) {
    NSMutableURLRequest request(NSURL::URLWithString(server().url()));
    request.setHTTPMethod("POST");
    request.setHTTPBody(Data::fromString(kBody));
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue("identity", "Accept-Encoding");
    request.setValue(kUserAgent, "User-Agent");
    auto loop = NSRunLoop::mainRunLoop();
    BusyCores busy(int(state.range(0)));
    SwitchCount switches;
    for (auto _ : state) {
        size_t bytes = 0;
        for (int i = 0; i < kPosts; ++i) {
            auto delegate = std::make_shared<CountingDelegate>();
            NSURLConnection::connectionWithRequest(request, delegate);
            loop->runUntil([&] { return delegate->done; }, 30);
            bytes += delegate->bytes;
        }
        if (bytes != 8u * kPosts) state.SkipWithError("a reply went missing");
    }
    switches.report(state);
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_NSURLConnectionPosts)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The loader alone, without the run loop: the synchronous form.
void BM_SynchronousPosts(benchmark::State& state) {
    NSMutableURLRequest request(NSURL::URLWithString(server().url()));
    request.setHTTPMethod("POST");
    request.setHTTPBody(Data::fromString(kBody));
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue("identity", "Accept-Encoding");
    request.setValue(kUserAgent, "User-Agent");
    BusyCores busy(int(state.range(0)));
    SwitchCount switches;
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) {
            NSError error;
            if (!NSURLConnection::sendSynchronousRequest(request, nullptr, &error))
                state.SkipWithError("failed");
        }
    }
    switches.report(state);
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_SynchronousPosts)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

size_t discard(char*, size_t size, size_t count, void* total) {
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

void BM_BareCurlPosts(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    const std::string url = server().url();
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Accept-Encoding: identity");
    headers = curl_slist_append(headers, (std::string("User-Agent: ") + kUserAgent).c_str());
    size_t bytes = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kBody.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(kBody.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    BusyCores busy(int(state.range(0)));
    SwitchCount switches;
    for (auto _ : state) {
        bytes = 0;
        for (int i = 0; i < kPosts; ++i)
            if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
        if (bytes != 8u * kPosts) state.SkipWithError("a reply went missing");
    }
    switches.report(state);
    state.SetItemsProcessed(state.iterations() * kPosts);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_BareCurlPosts)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

VESK_BENCHMARK_INTERLEAVED_MAIN()
