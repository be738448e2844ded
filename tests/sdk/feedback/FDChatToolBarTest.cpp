// Groups: Send's validity and the buttons it shows; Return in each mode; the voice/text
// switch; the layout table of both modes on a 375-point bar; contact editing; the
// composer's placeholder and content-size reports; pictures of the three faces.
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDChatToolBar.h"
#include "sdk/feedback/FDTextView.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/PictureFiles.h"

namespace {

// How many pixels of the area (in points, window coordinates) pass the test.
size_t toolBarPixels(const UIImage& image, CGRect area, const std::function<bool(uint32_t)>& test) {
    // Samples lie half a point apart and the far edges are left out, so an area of 30 by 30 points
    // gives 60 x 60 = 3600 samples. The thresholds in the tests count these samples, not points.
    size_t n = 0;
    for (double y = area.origin.y; y < area.origin.y + area.size.height; y += 0.5)
        for (double x = area.origin.x; x < area.origin.x + area.size.width; x += 0.5)
            n += test(pixelAt(image, x, y)) ? 1 : 0;
    return n;
}
bool toolBarBlue(uint32_t p) { return colorsNear(p, 0xFF007AFF, 40); }              // RGB 0/122/255
// Looks at red and blue only. Send's 0/122/255 fails on its blue of 255, so blue text never counts
// as ink.
bool toolBarInk(uint32_t p) { return ((p >> 16) & 0xFF) < 90 && (p & 0xFF) < 90; }  // dark text
bool toolBarGrey(uint32_t p, int level) {
    // The multiplication copies the level into red, green and blue: 88 is 0x58 and gives
    // 0xFF585858.
    return colorsNear(p, 0xFF000000u | uint32_t(level) * 0x010101u, 40);
}

// Repeats whole UTF-8 pieces, so a character of several bytes is never cut in the middle.
std::string repeatedText(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Puts one tool bar at the foot of a 375 x 667 key window. Tests change the bar and call layout()
// before they read frames or render the window.
class FDChatToolBarTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        // The bar's top is at 667 - 44 = 623, so something at y 8 in the bar is at y 631 in the
        // window. The picture checks use window coordinates, the frame checks use the bar's own.
        bar_ = std::make_shared<FDChatToolBar>(CGRect{{0, 667 - 44}, {375, 44}});
        // "plain" has no segment in these tests. It is there to show that editing one field
        // carries the other keys along.
        bar_->setContactInfo(Value::dictionary(
            {{"contact",
              Value::dictionary({{"im", "1"}, {"phone", "2"}, {"email", "a@b"}, {"plain", ""}})}}));
        window_->addSubview(bar_);
        layout();
    }
    void TearDown() override {
        // The views are let go before the base fixture is torn down, the reverse of the order in
        // SetUp.
        bar_.reset();
        window_.reset();
        UIKitTest::TearDown();
    }
    void layout() {
        // layoutIfNeeded only acts on a pending layout, so the bar is marked first; otherwise the
        // call could pass without placing anything.
        bar_->setNeedsLayout();
        bar_->layoutIfNeeded();
    }
    // The taller frame is given by hand only when editing starts. When it ends no frame is set
    // here, so a test that then reads 44 sees the height the bar chose itself.
    void setEditing(bool on) {
        bar_->setIsEditMode(on);
        if (on) bar_->setFrame(CGRect{{0, 667 - 82}, {375, 82}});
        layout();
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<FDChatToolBar> bar_;
};

}  // namespace

TEST_F(FDChatToolBarTest, SendIsValidForOneToTwoThousandTrimmedCharacters) {
    // The cases sit on both sides of each limit: 2000 letters between a space and a newline still
    // pass because the ends are trimmed, and 1001 emoji make 2002 units and fail.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", false},
        {" \n\t \n", false},
        {"x", true},
        {"  \n x \n ", true},
        {std::string(2000, 'a'), true},
        {std::string(2001, 'a'), false},
        {" " + std::string(2000, 'a') + "\n", true},
        {repeatedText("中", 2000), true},  // counted in characters, not bytes
        {repeatedText("😀", 1000), true},   // two UTF-16 units each
        {repeatedText("😀", 1001), false},
    };
    for (const auto& c : cases) {
        // No layout() follows, so the buttons must follow a text set by code at once.
        bar_->inputTextView()->setText(c.text);
        EXPECT_EQ(bar_->textValid(), c.valid) << c.text.size();
        EXPECT_EQ(bar_->rightButton()->isHidden(), !c.valid) << c.text.size();
        EXPECT_EQ(bar_->rightButton()->isEnabled(), c.valid) << c.text.size();
        // Plus is shown exactly when Send is not, so each case leaves one of the two visible.
        EXPECT_EQ(bar_->plusButton()->isHidden(), c.valid) << c.text.size();
    }
    // The content loses the outer spaces but keeps its final newline. The validity check is
    // stricter: a text of nothing but spaces, tabs and newlines counts as empty there.
    bar_->inputTextView()->setText("  a b\n ");
    EXPECT_EQ(bar_->textContent(), "a b\n");
    bar_->cleanInputText();
    EXPECT_EQ(bar_->inputTextView()->text(), "");
    EXPECT_FALSE(bar_->textValid());
}

TEST_F(FDChatToolBarTest, ReturnClosesTheKeyboardOnlyWhileEditingContacts) {
    // The keyboard needs a focused view, so a refusal here ends the test before any key is sent.
    ASSERT_TRUE(bar_->inputTextView()->becomeFirstResponder());
    KeyboardDriver::typeText("hi");
    KeyboardDriver::pressReturn();
    EXPECT_EQ(bar_->inputTextView()->text(), "hi\n");
    EXPECT_TRUE(bar_->inputTextView()->isFirstResponder());

    setEditing(true);
    ASSERT_TRUE(bar_->inputTextView()->becomeFirstResponder());
    // Read after the switch, because contact editing replaces the composer's text with the
    // selected field. Comparing with "hi\n" would fail for the wrong reason.
    const std::string before = bar_->inputTextView()->text();
    KeyboardDriver::pressReturn();
    EXPECT_EQ(bar_->inputTextView()->text(), before);
    EXPECT_FALSE(bar_->inputTextView()->isFirstResponder());
}

TEST_F(FDChatToolBarTest, VoiceSwitchOnlyWithVoiceAndItEmptiesTheComposer) {
    EXPECT_TRUE(bar_->leftButton()->isHidden());  // no voice: no switch
    bar_->setIsAudioEnabled(true);
    layout();
    EXPECT_FALSE(bar_->leftButton()->isHidden());
    bar_->inputTextView()->setText("draft");
    // Sends the control event a finger would cause, so the bar's own handler runs without a
    // simulated touch.
    bar_->leftButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(bar_->isAudioInput());
    EXPECT_EQ(bar_->inputTextView()->text(), "");
    EXPECT_FALSE(bar_->recordButton()->isHidden());
    EXPECT_TRUE(bar_->inputTextView()->isHidden());
    EXPECT_TRUE(bar_->rightButton()->isHidden());
    EXPECT_TRUE(bar_->plusButton()->isHidden());
    // The width is 375 - 112 + 50 = 313, so the button runs from x 43 to x 356 and takes the room
    // of the hidden plus button too.
    EXPECT_EQ(bar_->recordButton()->frame(), (CGRect{{43, 8}, {375 - 112 + 50, 28}}));
    auto voice = window_->renderImage();
    writePicture(*voice, "FDChatToolBarVoice.png");
    // "按住 说话" in grey 88 across the record button, the text switch's picture on the left.
    EXPECT_GT(toolBarPixels(*voice, {{43, 631}, {313, 28}},
                            [](uint32_t p) { return toolBarGrey(p, 88); }),
              40u);
    // The switch is at {5, 9} in the bar, so at y 632 in the window. Any sample clearly off white
    // counts, as the picture's colours are not fixed here.
    EXPECT_GT(toolBarPixels(*voice, {{5, 632}, {30, 30}},
                            [](uint32_t p) { return !colorsNear(p, 0xFFFFFFFF, 30); }),
              40u);

    // The second tap leads back to text. The composer also takes the focus, so the user can type
    // without another tap.
    bar_->leftButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(bar_->isAudioInput());
    EXPECT_TRUE(bar_->recordButton()->isHidden());
    EXPECT_FALSE(bar_->inputTextView()->isHidden());
    EXPECT_TRUE(bar_->inputTextView()->isFirstResponder());
    EXPECT_FALSE(bar_->plusButton()->isHidden());
}

TEST_F(FDChatToolBarTest, LayoutInBothModes) {
    bar_->setIsAudioEnabled(true);
    layout();
    const struct {
        const char* name;
        std::shared_ptr<UIView> view;
        CGRect chat;
    } chat[] = {
        {"left", bar_->leftButton(), {{5, 9}, {30, 30}}},
        {"right", bar_->rightButton(), {{304, 2}, {60, 40}}},
        {"composer", bar_->inputTextView(), {{43, 8}, {263, 28}}},
        {"plus", bar_->plusButton(), {{320, 9}, {25, 25}}},
    };
    // The composer ends at 43 + 263 = 306 and plus starts at 320. Send's frame starts at 304, so
    // its first 2 points lie under the composer's right edge.
    for (const auto& c : chat) EXPECT_EQ(c.view->frame(), c.chat) << c.name;
    bar_->setIsAudioEnabled(false);
    layout();
    // Without the switch the composer moves left to x 5 and grows from 263 to 301, which keeps its
    // right edge at 306.
    EXPECT_EQ(bar_->inputTextView()->frame(), (CGRect{{5, 8}, {301, 28}}));
    // A valid text also brings up Send, which the blue check below needs.
    bar_->inputTextView()->setText("Where is my card?");
    auto chatPicture = window_->renderImage();
    writePicture(*chatPicture, "FDChatToolBarChat.png");
    // The typed text inside the composer; Send in blue beside it.
    EXPECT_GT(toolBarPixels(*chatPicture, {{5, 631}, {301, 28}}, toolBarInk), 40u);
    EXPECT_GT(toolBarPixels(*chatPicture, {{304, 625}, {60, 40}}, toolBarBlue), 20u);
    // A line of text fits the one-line composer whole: its lowest ink (the descender of
    // "y") stays clear of the bottom edge, and the composer needs no more than its height.
    auto& composer = *bar_->inputTextView();
    // A height of 0 leaves the height open, so the answer is what the text needs at the composer's
    // present width.
    EXPECT_LE(composer.sizeThatFits({composer.bounds().size.width, 0}).height,
              composer.bounds().size.height);
    // Rows are scanned downwards and each row with ink overwrites the value, so the last one wins.
    // Starting at 0 makes a picture without ink fail the next check.
    double lowestInk = 0;
    for (double y = 631; y < 659; y += 0.5)
        if (toolBarPixels(*chatPicture, {{8, y}, {290, 0.5}}, toolBarInk) > 0) lowestInk = y;
    EXPECT_GT(lowestInk, 631 + 14);
    // The limit is 657.5, while the scan goes on to 658.5. The last two half-point rows must
    // therefore hold no ink.
    EXPECT_LE(lowestInk, 631 + 28 - 1.5);

    setEditing(true);
    const struct {
        const char* name;
        std::shared_ptr<UIView> view;
        CGRect editing;
    } editing[] = {
        {"left", bar_->leftButton(), {{5, 4}, {60, 40}}},
        {"right", bar_->rightButton(), {{312, 4}, {60, 40}}},
        {"composer", bar_->inputTextView(), {{73, 10}, {239, 28}}},
        {"segments", bar_->segmentedControl(), {{5, 46}, {365, 28}}},
        {"plus", bar_->plusButton(), {{320, 11.5}, {25, 25}}},
    };
    // The bar's top is now 585, which puts the segments at window y 631. The composer ends at 73 +
    // 239 = 312, just where the right button starts.
    for (const auto& c : editing) EXPECT_EQ(c.view->frame(), c.editing) << c.name;
    EXPECT_EQ(bar_->leftButton()->currentTitle(), "取消");
    // Voice has been off since the middle of this test, so the left button shows here only because
    // it serves as cancel.
    EXPECT_FALSE(bar_->leftButton()->isHidden());
    auto editingPicture = window_->renderImage();
    writePicture(*editingPicture, "FDChatToolBarEditing.png");
    // "取消" in blue on the left, the grey segments under the composer.
    EXPECT_GT(toolBarPixels(*editingPicture, {{5, 589}, {60, 40}}, toolBarBlue), 20u);
    EXPECT_GT(toolBarPixels(*editingPicture, {{5, 631}, {365, 28}},
                            [](uint32_t p) { return toolBarGrey(p, 128); }),
              100u);

    // Leaving the mode must shrink the bar from 82 to 44 by itself and hide the left button again,
    // as there is still no voice.
    setEditing(false);
    EXPECT_EQ(bar_->frame().size.height, 44);
    EXPECT_TRUE(bar_->segmentedControl()->isHidden());
    EXPECT_TRUE(bar_->leftButton()->isHidden());
}

TEST_F(FDChatToolBarTest, ContactEditingChangesOnlyTheSelectedField) {
    setEditing(true);
    // Editing starts on segment 0, so the composer is filled with "im" at once, without any event.
    EXPECT_EQ(bar_->inputTextView()->text(), "1");
    EXPECT_EQ(bar_->inputTextView()->keyboardType(), UIKeyboardTypeNumberPad);
    EXPECT_EQ(bar_->inputTextView()->placeholder(), "IM 号码");
    bar_->segmentedControl()->setSelectedSegmentIndex(2);
    // Setting the index by code sends no event in UIKit, so the change is announced by hand to
    // make the bar load the new field.
    bar_->segmentedControl()->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(bar_->inputTextView()->text(), "a@b");
    EXPECT_EQ(bar_->inputTextView()->keyboardType(), UIKeyboardTypeEmailAddress);
    bar_->inputTextView()->setText("me@vesk.app");
    // The typed text reaches the contact info without a separate save, and only under the selected
    // key.
    EXPECT_EQ(
        bar_->contactInfo()["contact"],
        Value::dictionary({{"im", "1"}, {"phone", "2"}, {"email", "me@vesk.app"}, {"plain", ""}}));
    bar_->updateInfoAtIndex(7);  // out of range: nothing
    EXPECT_EQ(bar_->inputTextView()->text(), "me@vesk.app");
}

TEST_F(FDChatToolBarTest, PlaceholderAndContentSizeReports) {
    auto composer = bar_->inputTextView();
    EXPECT_EQ(composer->placeholder(), "意见反馈");
    EXPECT_FALSE(composer->placeholderLabel()->isHidden());
    composer->setText("x");
    EXPECT_TRUE(composer->placeholderLabel()->isHidden());

    int posted = 0;
    // The block holds a reference to a local counter, so the observer has to be removed before
    // this test returns.
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [&](const NSNotification&) { ++posted; }, FDTextViewDidChangeContentSizeNotification);
    std::vector<CGFloat> heights;
    const uint64_t token = composer->addContentSizeObserver(
        [&](CGSize, CGSize now) { heights.push_back(now.height); });
    // Three settings give two reports: growing from the one line "x" to three lines, nothing for
    // the same text, then shrinking to one line.
    composer->setText("one\ntwo\nthree");
    composer->setText("one\ntwo\nthree");  // same size: no report
    composer->setText("one");
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_GT(heights[0], heights[1]);
    EXPECT_EQ(posted, 2);
    EXPECT_TRUE(composer->removeContentSizeObserver(token));
    // A token works once. A used one and an unknown one both answer false and do no harm.
    EXPECT_FALSE(composer->removeContentSizeObserver(token));
    EXPECT_FALSE(composer->removeContentSizeObserver(12345));
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}
