// The comments screen's row heights: 100 comments of one to five lines measured through
// one sizing comment cell (fill, then the fitting height), as the screen does for each
// reload. Goal: within three 60 Hz frames (50 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/User.h"
#include "app/VeskComment.h"
#include "bench/BenchPhone.h"
#include "cards/CommentTableViewCell.h"
#include "platform/uikit/UINib.h"

namespace {

std::vector<VeskComment> hundredComments() {
    const std::string line = "读到这里忽然很想家，窗外的雨一直下。";
    std::vector<VeskComment> comments(100);
    for (size_t i = 0; i < comments.size(); ++i) {
        VeskComment& c = comments[i];
        c.commentType = i % 7 == 6 ? 1 : 0;
        c.creator = std::make_shared<User>();
        c.creator->userName = "林间" + std::to_string(i);
        if (i % 3 == 1) {
            c.receiver = std::make_shared<User>();
            c.receiver->userName = "山月";
        }
        for (size_t k = 0; k <= i % 5; ++k) c.content += line;
    }
    return comments;
}

void BM_CommentRowHeights(benchmark::State& state) {
    useBenchPhone();
    auto sizing = std::dynamic_pointer_cast<CommentTableViewCell>(
        CommentTableViewCell::nib()->instantiateWithOwner(nullptr).at(0));
    sizing->setFrame(CGRect::make(0, 0, 375, 60));
    const std::vector<VeskComment> comments = hundredComments();
    double total = 0;
    for (auto _ : state) {
        total = 0;
        for (const VeskComment& comment : comments) {
            sizing->fillDataWithComment(comment);
            total += sizing->getWrappedHeight();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["rows"] = double(comments.size());
    state.counters["height"] = total;
}
BENCHMARK(BM_CommentRowHeights)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
