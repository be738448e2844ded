// Groups: button indexes (destructive first, cancel last); the sheet rising from the bottom
// with the cancel button apart; answering it, by index and through the touch driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UIButton.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Writes down every delegate call as a short string in order of arrival, so a test can compare one
// whole sequence and notice a missing, repeated or misplaced call. The number in each entry is the
// button index the sheet reported.
class SheetDelegate : public UIActionSheetDelegate {
public:
    Log log;
    void actionSheetClickedButtonAtIndex(UIActionSheet&, NSInteger i) override {
        log.push_back("clicked " + std::to_string(i));
    }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, NSInteger i) override {
        log.push_back("willDismiss " + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, NSInteger i) override {
        log.push_back("didDismiss " + std::to_string(i));
    }
};

class UIActionSheetTest : public ControlTest {
protected:
    std::shared_ptr<SheetDelegate> delegate_ = std::make_shared<SheetDelegate>();
};

TEST_F(UIActionSheetTest, NumbersDestructiveFirstAndCancelLast) {
    // The cancel title is passed before the destructive one, but the indexes follow another order:
    // Delete is 0, Moments and Friend are 1 and 2, and 取消 is 3.
    UIActionSheet sheet("Share", "取消", "Delete", {"Moments", "Friend"});
    EXPECT_EQ(sheet.numberOfButtons(), 4);
    EXPECT_EQ(sheet.destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet.firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet.cancelButtonIndex(), 3);
    EXPECT_EQ(sheet.buttonTitleAtIndex(3), "取消");
    // An empty cancel or destructive title adds no button, and its index is then -1.
    UIActionSheet plain("", "", "", {"One"});
    EXPECT_EQ(plain.destructiveButtonIndex(), -1);
    EXPECT_EQ(plain.cancelButtonIndex(), -1);
}

TEST_F(UIActionSheetTest, RisesFromTheBottomAndIsAnsweredByItsButtons) {
    auto content = std::make_shared<UIView>(CGRect::make(0, 0, 320, 480));
    window_->addSubview(content);
    auto sheet = std::make_shared<UIActionSheet>("存入相册?", "取消", "",
                                                 std::vector<std::string>{"存入相册"});
    sheet->setDelegate(delegate_);
    ASSERT_TRUE(sheet->showInView(*content));
    EXPECT_EQ(sheet->superview(), window_);
    EXPECT_EQ(UIActionSheet::visibleActionSheet(), sheet);
    // With no destructive button the only other title moves up to index 0, so cancel is at 1.
    auto cancel = sheet->buttonAtIndex(1);
    auto save = sheet->buttonAtIndex(0);
    ASSERT_TRUE(cancel && save);
    // The frames are read once the rise has had its full duration, so they are the resting
    // positions.
    clock_.advanceBy(UIActionSheet::kAnimationDuration);
    const CGRect cancelFrame = cancel->convertRectToView(cancel->bounds(), nullptr);
    const CGRect saveFrame = save->convertRectToView(save->bounds(), nullptr);
    // The content is 480 high, so the cancel button should end at 472, leaving a margin of 8.
    EXPECT_NEAR(cancelFrame.maxY(), 480 - 8, 1e-9);  // apart, at the bottom
    EXPECT_LT(saveFrame.maxY(), cancelFrame.minY());

    sheet->tapButtonAtIndex(0);
    // The click and the coming dismissal are reported inside the tap itself; didDismiss is still
    // absent here because it waits for the closing animation.
    EXPECT_EQ(delegate_->log, (Log{"clicked 0", "willDismiss 0"}));
    clock_.advanceBy(UIActionSheet::kAnimationDuration);
    EXPECT_EQ(delegate_->log.back(), "didDismiss 0");
    EXPECT_EQ(sheet->superview(), nullptr);

    // Shown again and cancelled with a finger.
    delegate_->log.clear();
    ASSERT_TRUE(sheet->showInView(*content));
    clock_.advanceBy(UIActionSheet::kAnimationDuration);
    // The button is looked up afresh after the second showing, and its frame in window coordinates
    // gives the point for the finger.
    const CGRect again =
        sheet->buttonAtIndex(1)->convertRectToView(sheet->buttonAtIndex(1)->bounds(), nullptr);
    TouchDriver().tap({again.midX(), again.midY()});
    clock_.advanceBy(UIActionSheet::kAnimationDuration);
    // The log is read after the clock has moved on, so a single comparison covers all three calls.
    EXPECT_EQ(delegate_->log, (Log{"clicked 1", "willDismiss 1", "didDismiss 1"}));
}

}  // namespace
