// Streams a 10 MB file part through the multipart body stream in 32 KB reads, as the
// loader pulls an upload's body: form built, request finished, stream opened and read
// to its end. The file is read once before timing, so it comes from the page cache.
// Goal: at least 1 GB/s (1000 MB/s).
#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "net/HNStreamingMultipartFormData.h"

namespace {

constexpr size_t kFileSize = 10 * 1024 * 1024;
constexpr size_t kReadSize = 32 * 1024;

// A 10 MB file in a scratch folder for the life of the program.
class PictureFile {
public:
    PictureFile() {
        std::vector<char> bytes(kFileSize);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 12));
        std::ofstream out(path_, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path_);
        out.close();
        std::ifstream warm(path_, std::ios::binary);  // into the page cache
        while (warm.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        }
    }
    const std::string& path() const { return path_; }

private:
    ScratchFolder folder_{"multipart"};
    std::string path_ = folder_.path() + "/picture.jpg";
};

void BM_MultipartFilePart32KBReads(benchmark::State& state) {
    static PictureFile file;
    const NSURL fileURL = NSURL::fileURLWithPath(file.path());
    const NSURLRequest request(NSURL::URLWithString("http://127.0.0.1:8080/vesk/addcard"));
    std::vector<uint8_t> buffer(kReadSize);
    uint64_t total = 0;
    for (auto _ : state) {
        HNStreamingMultipartFormData form(request, NSUTF8StringEncoding);
        form.appendPartWithFormData(Data::fromString("2"), "v");
        if (!form.appendPartWithFileURL(fileURL, "pic", "pic.jpg", "image/jpeg")) {
            state.SkipWithError("cannot append the file part");
            break;
        }
        const NSMutableURLRequest upload = form.requestByFinalizingMultipartFormData();
        const auto& stream = upload.HTTPBodyStream();
        stream->open();
        uint64_t sent = 0;
        for (;;) {
            const NSInteger n = stream->read(buffer.data(), buffer.size());
            if (n <= 0) {
                if (n < 0) state.SkipWithError("the body stream failed");
                break;
            }
            sent += static_cast<uint64_t>(n);
        }
        stream->close();
        if (sent != form.bodyStream()->contentLength()) state.SkipWithError("short body");
        total += sent;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MultipartFilePart32KBReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
