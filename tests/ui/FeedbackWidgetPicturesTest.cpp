// Pictures of the feedback widgets on the default screen (375 x 667 points at scale 2) with
// the project's fonts, written under pictures/ for a person to look at: the busy overlay
// mid-breath over a page and a loading disc in a list's last cell, the progress view in
// both themes, check boxes and checkable buttons in both states, count badges (5, 100 and
// a dot on a bar button), and the shining label halfway through its shine. Pixel probes:
// the checked box is accent blue, the badge red with white digits.
#include <gtest/gtest.h>

#include <string>

#include "anim/MOLayerTransform.h"
#include "platform/foundation/SystemRandom.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "tests/support/PictureFiles.h"
#include "tests/ui/SpringWidgetTesting.h"
#include "ui/BadgeCircleView.h"
#include "ui/BadgeHub.h"
#include "ui/QVAnimationManager.h"
#include "ui/QVCheckBox.h"
#include "ui/QVCheckableButton.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVCircleLoadingView.h"
#include "ui/QVTextProgressView.h"
#include "ui/ShiningLabel.h"

namespace {

// 74 is 0x4A, so a view filled with this grey is what the probes for 0xFF4A4A4A look for.
constexpr double kFeedbackGrey = 74.0 / 255.0;

// Zero lines means no limit, so long text such as the poem wraps inside the frame instead of being
// cut after one line.
std::shared_ptr<UILabel> feedbackPageLabel(const CGRect& frame, const std::string& text,
                                           double size, double grey) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(UIFont::fontWithName("FZSYJW--GB1-0", size));
    label->setTextColor(UIColor::colorWithWhite(grey, 1));
    label->setNumberOfLines(0);
    return label;
}

// Gives each picture a page to stand on, a grey top bar 64 points high (20 for the status bar, 44
// for the title), and one way to render, check and store the result. The tests add their widget,
// bring its animation to the wanted moment, render, then probe pixels by window points.
class FeedbackWidgetPicturesTest : public SpringWidgetTest {
protected:
    void SetUp() override {
        SpringWidgetTest::SetUp();
        // The busy overlay is one shared view, not owned by a test, so it is hidden before and
        // after each one; a test that stopped early would otherwise leave it lying over the next
        // picture.
        QVCircleLoadFullScreenView::hide();
        auto bar = std::make_shared<UIView>(CGRect::make(0, 0, 375, 64));
        bar->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
        window_->addSubview(bar);
        auto title = feedbackPageLabel(CGRect::make(0, 20, 375, 44), "字句", 17, 0.2);
        title->setTextAlignment(NSTextAlignment::Center);
        window_->addSubview(title);
    }
    void TearDown() override {
        QVCircleLoadFullScreenView::hide();
        // An empty source takes away the seeded generator that the shining label test installs, so
        // its fixed sequence does not reach later tests.
        SystemRandom::setSource({});
        SpringWidgetTest::TearDown();
    }
    void addPoem() {
        window_->addSubview(feedbackPageLabel(CGRect::make(20, 90, 335, 200),
                                              "人生若只如初见，何事秋风悲画扇。等闲变却故人心，"
                                              "却道故人心易变。骊山语罢清宵半，泪雨零铃终不怨。",
                                              18, 0.25));
    }
    // Checks size and scale before writing, since the probes rely on them: 375 x 667 points at
    // scale 2 are 750 x 1334 pixels. The image is returned so that the probes read the very
    // picture that was written.
    std::shared_ptr<UIImage> renderAndWrite(const std::string& name) {
        auto image = window_->renderImage();
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->size(), (CGSize{375, 667}));
        writePicture(*image, name);
        return image;
    }
};

}  // namespace

TEST_F(FeedbackWidgetPicturesTest, BusyOverlayMidBreath) {
    addPoem();
    // Half darkness turns the white page from 255 to about 128, which is the 0x80 of the first
    // probe. That probe sits at y = 640, far below the poem, which ends at 290.
    QVCircleLoadFullScreenView::showInWindow(window_, 0.5);
    const auto& disc = QVCircleLoadFullScreenView::sharedView()->loadingView();
    // Runs frames until the disc has shrunk below 0.86 of its size, so the picture catches it in
    // the middle of a breath and not at rest. If that never happens there is nothing worth
    // drawing, hence the assert.
    ASSERT_TRUE(framesUntil([&] { return MOLayerGetScaleXY(disc->layer().get()).x < 0.86; }));
    auto image = renderAndWrite("busy-overlay.png");
    // The page is darkened by half; the disc shows its grey in the middle.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, 640), 0xFF808080, 2));
    // The middle of the screen, 375 / 2 by 667 / 2, where the disc covers the darkened page.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 187.5, 333.5), 0xFF4A4A4A, 3));
}

TEST_F(FeedbackWidgetPicturesTest, LoadingDiscInAListCell) {
    for (int row = 0; row < 3; ++row) {
        // Three rows of 90 points from y = 64 end at 334, where the footer begins. The disc is
        // centred 30 points into the footer, so its middle is at 334 + 30 = 364, the height of the
        // probe below.
        auto cell = std::make_shared<UIView>(CGRect::make(0, 64 + row * 90, 375, 90));
        cell->setBackgroundColor(UIColor::whiteColor());
        cell->addSubview(feedbackPageLabel(CGRect::make(20, 15, 335, 60),
                                           row == 0   ? "春眠不觉晓，处处闻啼鸟。"
                                           : row == 1 ? "夜来风雨声，花落知多少。"
                                                      : "床前明月光，疑是地上霜。",
                                           16, 0.25));
        // Half a point is one pixel at scale 2, the thinnest line the picture can show.
        auto line = std::make_shared<UIView>(CGRect::make(20, 89, 355, 0.5));
        line->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
        cell->addSubview(line);
        window_->addSubview(cell);
    }
    auto footer = std::make_shared<UIView>(CGRect::make(0, 334, 375, 60));
    footer->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    auto disc = std::make_shared<QVCircleLoadingView>();
    disc->setBackgroundColor(UIColor::colorWithRed(kFeedbackGrey, kFeedbackGrey, kFeedbackGrey, 1));
    disc->setCenter(CGPoint{187.5, 30});
    footer->addSubview(disc);
    window_->addSubview(footer);
    disc->startAnimation();
    frames(12);
    auto image = renderAndWrite("loading-cell.png");
    EXPECT_TRUE(colorsNear(pixelAt(*image, 187.5, 364), 0xFF4A4A4A, 3));
}

TEST_F(FeedbackWidgetPicturesTest, ProgressViewInBothThemes) {
    addPoem();
    for (const int64_t theme : {0, 1}) {
        SCOPED_TRACE(theme);
        // The third argument is the theme: 0 has to give a white box and 1 a dark grey one, as the
        // probe below expects.
        auto view = QVTextProgressView::initWithMessage("登录中...", 1, theme, true);
        view->showInWindow(window_);
        frames(3);
        auto image = renderAndWrite("progress-theme" + std::to_string(theme) + ".png");
        // The view offers its box as a weak pointer, so it is locked here, while the view is still
        // up. Converting to nullptr gives window coordinates, which are the ones the probes use.
        const auto box = view->roundCornerView.lock();
        const CGRect frame = box->convertRectToView(box->bounds(), nullptr);
        EXPECT_NEAR(frame.midY(), 100, 0.5);
        // Three points in from the left edge at mid height: below the rounded corner and left of
        // the message, so the pixel is the box's own fill.
        EXPECT_TRUE(colorsNear(pixelAt(*image, frame.minX() + 3, frame.midY()),
                               theme == 0 ? 0xFFFFFFFF : 0xFF4A4A4A, 3));
        // Both themes share one window, so the first view has to go before the second is shown, or
        // its box would be in the second picture too.
        view->remove();
    }
}

TEST_F(FeedbackWidgetPicturesTest, CheckBoxesAndCheckableButtons) {
    window_->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    window_->addSubview(feedbackPageLabel(CGRect::make(20, 80, 335, 24), "选择文集", 15, 0.3));
    std::shared_ptr<QVCheckBox> checked;
    for (int i = 0; i < 2; ++i) {
        auto cover = std::make_shared<UIView>(CGRect::make(20 + i * 120, 112, 100, 130));
        cover->setBackgroundColor(i == 0 ? UIColor::colorWithRed(0.55, 0.68, 0.6, 1)
                                         : UIColor::colorWithRed(0.7, 0.58, 0.5, 1));
        window_->addSubview(cover);
        // The last argument is the starting state: the left box starts checked, the right one does
        // not. The checked one is kept for the wait and the probe.
        auto box =
            std::make_shared<QVCheckBox>(CGRect::make(64 + i * 120, 120, 26, 26), nullptr, i == 0);
        window_->addSubview(box);
        if (i == 0) checked = box;
    }
    window_->addSubview(feedbackPageLabel(CGRect::make(20, 262, 335, 24), "分类", 15, 0.3));
    const char* titles[] = {"诗词", "散文", "小说", "歌词"};
    // The accent blue: 105, 145 and 172 are 0x69, 0x91 and 0xAC, which gives the 0xFF6991AC of
    // both probes.
    const auto base = UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1);
    for (int i = 0; i < 4; ++i) {
        auto button = std::make_shared<QVCheckableButton>(CGRect::make(20 + i * 82, 294, 70, 30));
        button->setTitle(titles[i], UIControlStateNormal);
        button->setTitleColor(base, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::fontWithName("FZSYJW--GB1-0", 14));
        window_->addSubview(button);
        if (i == 1) button->setIsChecked(true);
    }
    clock_.advanceBy(0.3);
    // Waits until the bounce spring is off the checked box, so that it is drawn at its final size
    // and the probe near its edge does not depend on the phase of the bounce.
    ASSERT_TRUE(framesUntil([&] { return !springOn(*checked, QVAnimationManager::kBouncingKey); }));
    auto image = renderAndWrite("check-controls.png");
    // The checked box covers x 64 to 90 and y 120 to 146, so this is 4 points in from its left
    // edge at mid height.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 68, 133), 0xFF6991AC, 3));
    // The second button, the checked one, starts at x = 20 + 82 = 102 and y = 294; the probe is 8
    // points in and 5 down, in the corner away from the title.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 105 + 5, 299), 0xFF6991AC, 3));  // checked fill
}

TEST_F(FeedbackWidgetPicturesTest, CountBadges) {
    window_->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
    auto bar = std::make_shared<UINavigationBar>(CGRect::make(0, 20, 375, 44));
    auto item = std::make_shared<UINavigationItem>("我的");
    auto settings = std::make_shared<UIBarButtonItem>(roundIcon(22, 0.45, 0.6, 0.72),
                                                      UIBarButtonItemStylePlain);
    item->setRightBarButtonItem(settings);
    bar->pushNavigationItem(item);
    window_->addSubview(bar);
    // The button's view gets its place and width from the bar's layout, and the dot's frame below
    // is worked out from that width.
    bar->layoutIfNeeded();
    BadgeHub dot(*settings);
    // An 8 point dot that starts 14 points before the button's right edge and so ends 6 points
    // before it.
    dot.setCircleAtFrame(CGRect::make(settings->view()->frame().size.width - 14, 2, 8, 8));
    dot.hideCount();
    dot.increment();

    // The hubs are kept to the end of the test, since the probes ask them for their circles after
    // the picture is made.
    std::vector<std::unique_ptr<BadgeHub>> hubs;
    for (int i = 0; i < 2; ++i) {
        auto icon = std::make_shared<UIView>(CGRect::make(80 + i * 150, 200, 60, 60));
        icon->setBackgroundColor(UIColor::colorWithRed(0.45, 0.6, 0.72, 1));
        icon->layer()->setCornerRadius(12);
        window_->addSubview(icon);
        hubs.push_back(std::make_unique<BadgeHub>(icon));
        hubs.back()->setCount(i == 0 ? 5 : 100);
    }
    window_->layoutIfNeeded();
    auto image = renderAndWrite("badges.png");
    const CGRect five =
        hubs[0]->redCircle()->convertRectToView(hubs[0]->redCircle()->bounds(), nullptr);
    // Four points in from the left edge at mid height is the red ground beside the digit.
    EXPECT_TRUE(colorsNear(pixelAt(*image, five.minX() + 4, five.midY()), 0xFFFF0000, 3));
    // Where the strokes of the digit fall depends on the font, so the middle of the badge is
    // searched in half-point steps, each pixel at scale 2, and one nearly white pixel is enough.
    bool white = false;
    for (double x = five.minX() + 8; x < five.maxX() - 8; x += 0.5)
        for (double y = five.minY() + 6; y < five.maxY() - 6; y += 0.5)
            if (colorsNear(pixelAt(*image, x, y), 0xFFFFFFFF, 10)) white = true;
    EXPECT_TRUE(white);
    const CGRect hundred =
        hubs[1]->redCircle()->convertRectToView(hubs[1]->redCircle()->bounds(), nullptr);
    EXPECT_EQ(hundred.size.width, 39);
    const CGRect dotFrame = dot.redCircle()->convertRectToView(dot.redCircle()->bounds(), nullptr);
    // With its count hidden the badge has no digits, so even its centre has to be red.
    EXPECT_TRUE(colorsNear(pixelAt(*image, dotFrame.midX(), dotFrame.midY()), 0xFFFF0000, 3));
}

TEST_F(FeedbackWidgetPicturesTest, ShiningLabelHalfwayThroughItsShine) {
    uint32_t seed = 7;
    // A fixed sequence makes the picture the same on each run. The lambda owns its copy of the
    // seed and changes only that; unsigned arithmetic wraps at 32 bits. The first value is 7 *
    // 1664525 + 1013904223 = 1025555898.
    SystemRandom::setSource([seed]() mutable {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    });
    window_->setBackgroundColor(UIColor::colorWithWhite(0.98, 1));
    auto label = std::make_shared<ShiningLabel>(CGRect::make(30, 280, 315, 80));
    label->setFont(UIFont::fontWithName("FZQKBYSJW--GB1-0", 24));
    label->setTextColor(UIColor::colorWithWhite(0.2, 1));
    label->setTextAlignment(NSTextAlignment::Center);
    label->setNumberOfLines(0);
    label->setText("字里行间，遇见另一个自己");
    window_->addSubview(label);
    label->shine();
    // The clock goes on one frame at a time, not in one jump, so the label's animation is stepped
    // as it would be on screen.
    for (int i = 0; i < 75; ++i) clock_.advanceBy(CADisplayLink::kFrameDuration);
    renderAndWrite("shining-label.png");
    int shown = 0, hidden = 0;
    const NSAttributedString& text = label->attributedText();
    // While it shines, the label keeps each character's visibility in the alpha of its text
    // colour. Characters above 0.5 count as shown, the rest as hidden. Before the shine or after
    // it one of the two counts would be zero, so both being positive proves the picture was taken
    // in between.
    for (NSUInteger i = 0; i < text.length(); ++i) {
        double alpha = 0;
        text.attributeAtIndex(NSForegroundColorAttributeName, i)
            ->object<UIColor>()
            ->getRed(nullptr, nullptr, nullptr, &alpha);
        (alpha > 0.5 ? shown : hidden)++;
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(hidden, 0);
}
