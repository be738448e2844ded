// Groups: timings (drawn per character from the random source, within shineDuration);
// requests (accepted only in the right state, blocks of refused ones never called); frames
// (every character at its final alpha when the animation ends); lifetime (the display
// link neither keeps the label nor outlives its window).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/foundation/SystemRandom.h"
#include "platform/graphics/UIColor.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/ShiningLabel.h"

namespace {

// Drives a label whose characters fade in and out, using a virtual clock and a repeatable random
// sequence. SetUp installs that sequence before it makes the label, so the drawn timings are the
// same on each run. The tests set a text, ask for a shine or a fade-out, step the clock with
// runFor and read back the alphas held in the attributed text. TearDown drops the label and clears
// the random source before the base fixture goes.
class ShiningLabelTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        uint32_t state = 12345;
        // The mutable lambda owns its copy of state, so the sequence goes on from call to call but
        // starts again from 12345 with the next SetUp. Unsigned 32-bit overflow simply wraps.
        SystemRandom::setSource([state]() mutable {
            state = state * 1664525u + 1013904223u;
            return state;
        });
        label_ = std::make_shared<ShiningLabel>(CGRect::make(20, 200, 335, 40));
        label_->setTextColor(UIColor::blackColor());
        window_->addSubview(label_);
    }
    void TearDown() override {
        label_.reset();
        SystemRandom::setSource({});
        WidgetTest::TearDown();
    }
    void runFor(double seconds) {
        // Steps one frame at a time instead of making one jump; a part frame at the end is run as
        // a whole one.
        for (double t = 0; t < seconds; t += CADisplayLink::kFrameDuration)
            clock_.advanceBy(CADisplayLink::kFrameDuration);
    }
    // The alpha of each character as the label shows it.
    std::vector<double> shownAlphas() const {
        std::vector<double> alphas;
        const NSAttributedString& text = label_->attributedText();
        for (NSUInteger i = 0; i < text.length(); ++i) {
            // -1 marks a character without a colour attribute; it equals neither 0 nor 1, so the
            // allAre checks then fail.
            double alpha = -1;
            if (auto value = text.attributeAtIndex(NSForegroundColorAttributeName, i))
                value->object<UIColor>()->getRed(nullptr, nullptr, nullptr, &alpha);
            alphas.push_back(alpha);
        }
        return alphas;
    }
    static bool allAre(const std::vector<double>& alphas, double value) {
        for (double a : alphas)
            if (a != value) return false;
        // An empty list gives false, so a label showing no text cannot pass as faded or lit.
        return !alphas.empty();
    }
    std::shared_ptr<ShiningLabel> label_;
};

TEST_F(ShiningLabelTest, TimingsAreHundredthsWithinTheShineDuration) {
    label_->setText(
        "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，");
    const auto& delays = label_->characterAnimationDelays();
    const auto& durations = label_->characterAnimationDurations();
    // Five clauses of eight characters, punctuation included; counting UTF-8 bytes would give 120.
    ASSERT_EQ(delays.size(), 40u);
    ASSERT_EQ(durations.size(), 40u);
    double latest = 0;
    for (size_t i = 0; i < delays.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(delays[i] * 100, std::round(delays[i] * 100), 1e-9);
        EXPECT_NEAR(durations[i] * 100, std::round(durations[i] * 100), 1e-9);
        EXPECT_GE(delays[i], 0);
        EXPECT_LE(delays[i], 1.24);
        EXPECT_LT(delays[i] + durations[i], 2.5);
        latest = std::max(latest, delays[i]);
    }
    EXPECT_GT(latest, 0.5);  // spread over the range, not all zero
    EXPECT_TRUE(allAre(shownAlphas(), 0));
}

TEST_F(ShiningLabelTest, ShineThenFadeOutReachFinalAlphasByTheEnd) {
    label_->setText("一期一会");
    int shone = 0, faded = 0;
    label_->shineWithCompletion([&] { ++shone; });
    EXPECT_TRUE(label_->isShining());
    EXPECT_TRUE(label_->isVisible());
    // With delays up to 1.24 s and an end before 2.5 s, the shine is under way at 1.2 s and over
    // at 1.2 + 1.4 = 2.6 s.
    runFor(1.2);
    const auto midway = shownAlphas();
    EXPECT_FALSE(allAre(midway, 0));
    runFor(1.4);
    EXPECT_FALSE(label_->isShining());
    EXPECT_EQ(shone, 1);
    EXPECT_TRUE(allAre(shownAlphas(), 1));

    label_->fadeOutWithCompletion([&] { ++faded; });
    runFor(2.6);
    EXPECT_TRUE(label_->isFadedOut());
    EXPECT_EQ(faded, 1);
    EXPECT_EQ(shone, 1);
    EXPECT_TRUE(allAre(shownAlphas(), 0));
}

TEST_F(ShiningLabelTest, RequestsInTheWrongStateOrWhileRunningAreIgnored) {
    label_->setText("浮生若梦");
    int refused = 0;
    label_->fadeOutWithCompletion([&] { ++refused; });  // already faded out
    EXPECT_FALSE(label_->isShining());
    label_->shine();
    runFor(0.5);
    label_->shineWithCompletion([&] { ++refused; });    // running
    label_->fadeOutWithCompletion([&] { ++refused; });  // running
    runFor(2.2);
    EXPECT_FALSE(label_->isShining());
    label_->shineWithCompletion([&] { ++refused; });  // visible
    EXPECT_FALSE(label_->isShining());
    // Three seconds outlast a full animation, so a request taken by mistake would have called its
    // block by now.
    runFor(3);
    EXPECT_EQ(refused, 0);
}

TEST_F(ShiningLabelTest, NewTextIsInvisibleWithNewTimings) {
    label_->setText("春眠不觉晓");
    // This has to be a copy, as the next setText draws new timings. Both texts have five
    // characters, so the lists must differ in their values, not in length.
    const auto first = label_->characterAnimationDelays();
    label_->setText("处处闻啼鸟");
    EXPECT_NE(label_->characterAnimationDelays(), first);
    EXPECT_EQ(label_->text(), "处处闻啼鸟");
    EXPECT_TRUE(allAre(shownAlphas(), 0));
    label_->shine();
    runFor(2.6);
    EXPECT_TRUE(allAre(shownAlphas(), 1));
}

TEST_F(ShiningLabelTest, DisplayLinkStopsWithTheWindowAndNeverKeepsTheLabel) {
    label_->setText("夜来风雨声");
    label_->shine();
    runFor(0.3);
    label_->removeFromSuperview();
    EXPECT_FALSE(label_->isShining());
    const auto frozen = shownAlphas();
    runFor(0.5);
    EXPECT_EQ(shownAlphas(), frozen);

    window_->addSubview(label_);
    label_->fadeOut();  // visible: accepted, with a new link
    EXPECT_TRUE(label_->isShining());
    // Once the window and label_ let go, only the display link could still hold the label, and the
    // fade-out is still running then.
    std::weak_ptr<ShiningLabel> watch = label_;
    label_->removeFromSuperview();
    label_.reset();
    runFor(0.2);
    EXPECT_TRUE(watch.expired());
}

TEST_F(ShiningLabelTest, AutoStartShinesOnceInAWindow) {
    auto label = std::make_shared<ShiningLabel>(CGRect::make(0, 0, 200, 30));
    label->setText("花落知多少");
    label->setAutoStart(true);
    EXPECT_FALSE(label->isShining());
    window_->addSubview(label);
    EXPECT_TRUE(label->isShining());
}

}  // namespace
