#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/SystemRandom.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScrollView.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/LineArtRefreshBase.h"

// For the suites of the line-art refresh controls: a seeded random source (the same
// scatters on every run), drawing files written for a test into a bundle of its own, and a
// host that forwards its list's scroll events to a control and counts its refreshes.

// Point strings of a drawing file, as written in it.
struct LineArtPoints {
    std::vector<std::string> starts, ends;
};

// n segments side by side, segment i from (4i + 2, 2) to (4i + 2, 30).
inline LineArtPoints uprightStrokes(int n) {
    LineArtPoints points;
    for (int i = 0; i < n; ++i) {
        points.starts.push_back("{" + std::to_string(4 * i + 2) + ", 2}");
        points.ends.push_back("{" + std::to_string(4 * i + 2) + ", 30}");
    }
    return points;
}

class LineArtTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SystemRandom::setSource([state = uint32_t{12345}]() mutable {
            state = state * 1664525u + 1013904223u;  // a linear congruential sequence
            return state;
        });
    }
    void TearDown() override {
        if (!previousBundle_.empty() || bundleSwapped_)
            NSBundle::setMainBundlePath(previousBundle_);
        SystemRandom::setSource(nullptr);
        WidgetTest::TearDown();
    }

    // Makes a bundle of the test's own with name.plist holding the points, as the main
    // bundle (the project's drawings are then out of reach for this test).
    void writeDrawing(const std::string& name, const LineArtPoints& points) {
        const std::filesystem::path folder = std::filesystem::path(device_.path()) / "TestBundle";
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / (name + ".plist"));
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        for (const auto& [key, list] :
             {std::pair{"startPoints", &points.starts}, std::pair{"endPoints", &points.ends}}) {
            out << "<key>" << key << "</key>\n<array>\n";
            for (const auto& p : *list) out << "<string>" << p << "</string>\n";
            out << "</array>\n";
        }
        out << "</dict>\n</plist>\n";
        out.close();
        const std::string before = NSBundle::setMainBundlePath(folder.string());
        if (!bundleSwapped_) previousBundle_ = before;
        bundleSwapped_ = true;
    }

    // A list of the screen's size in the window, its content 2000 points long.
    std::shared_ptr<UIScrollView> makeList(CGRect frame = CGRect::make(0, 0, 375, 667)) {
        auto list = std::make_shared<UIScrollView>(frame);
        list->setContentSize({frame.size.width, 2000});
        list->setBackgroundColor(UIColor::whiteColor());
        window_->addSubview(list);
        return list;
    }

    // The flashes that begin on the control's bars over the next seconds of the clock,
    // sampled every 10 ms: a flash sets a bar to alpha 1 and fades it to 0.4 over 0.8 s, so
    // one wave of n bars gives n flashes every (n - 1) x 0.1 s.
    int flashesOver(const LineArtRefreshBase& control, double seconds) {
        const auto shown = [](const BarItem& bar) {
            return bar.layer()->presentationLayer()->opacity();
        };
        std::vector<double> before;
        for (const auto& bar : control.barItems()) before.push_back(shown(*bar));
        int flashes = 0;
        for (int tick = 0; tick < static_cast<int>(seconds * 100); ++tick) {
            clock_.advanceBy(0.01);
            for (size_t i = 0; i < before.size(); ++i) {
                const double now = shown(*control.barItems()[i]);
                if (now > 0.99 && before[i] <= 0.99) ++flashes;
                before[i] = now;
            }
        }
        return flashes;
    }

private:
    std::string previousBundle_;
    bool bundleSwapped_ = false;
};

// A screen hosting a refresh control: forwards its list's scroll events and counts the
// refreshes the control asks for.
template <class Control>
class RefreshHost : public UIScrollViewDelegate {
public:
    std::shared_ptr<Control> control;
    int refreshes = 0;

    void onRefresh() { ++refreshes; }
    void scrollViewDidScroll(UIScrollView&) override {
        if (control) control->scrollViewDidScroll();
    }
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool) override {
        if (control) control->scrollViewDidEndDragging();
    }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override {
        if constexpr (requires(Control & c) { c.scrollViewDidEndScrollingAnimation(); })
            if (control) control->scrollViewDidEndScrollingAnimation();
    }
};
