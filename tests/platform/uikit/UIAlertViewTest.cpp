// Groups: button indexes; answering an alert by tapping a button through the touch driver
// (the delegate's calls in order, the view gone after its animation); dismissal from code;
// nothing to show over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIButton.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

using Log = std::vector<std::string>;

class AlertDelegate : public UIAlertViewDelegate {
public:
    Log log;
    void alertViewClickedButtonAtIndex(UIAlertView&, NSInteger i) override {
        log.push_back("clicked " + std::to_string(i));
    }
    void willPresentAlertView(UIAlertView&) override { log.push_back("willPresent"); }
    void didPresentAlertView(UIAlertView&) override { log.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, NSInteger i) override {
        log.push_back("willDismiss " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView& alert, NSInteger i) override {
        // Notes whether the alert still has a superview at the moment of the call, so the log also
        // proves that the view is removed before didDismiss is reported.
        log.push_back("didDismiss " + std::to_string(i) + (alert.superview() ? " shown" : " gone"));
    }
};

class UIAlertViewTest : public ControlTest {
protected:
    std::shared_ptr<AlertDelegate> delegate_ = std::make_shared<AlertDelegate>();
};

TEST_F(UIAlertViewTest, NumbersItsButtonsCancelFirst) {
    // Cancel takes 0 here, unlike in the action sheet, and the others follow as 1 and 2. Asking
    // for title 3, one past the end, gives an empty string, and the button added next receives
    // exactly that index.
    UIAlertView alert("错误", "网络不给力，稍后再试试吧", "确定", {"Resend", "Later"});
    EXPECT_EQ(alert.numberOfButtons(), 3);
    EXPECT_EQ(alert.cancelButtonIndex(), 0);
    EXPECT_EQ(alert.firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert.buttonTitleAtIndex(2), "Later");
    EXPECT_EQ(alert.buttonTitleAtIndex(3), "");
    EXPECT_EQ(alert.addButtonWithTitle("More"), 3);
    // An empty cancel title makes no button, and without other titles there is no first other
    // button either, so both indexes are -1.
    UIAlertView bare("Title", "");
    EXPECT_EQ(bare.cancelButtonIndex(), -1);
    EXPECT_EQ(bare.firstOtherButtonIndex(), -1);
}

TEST_F(UIAlertViewTest, ATappedButtonIsReportedThenTheAlertGoes) {
    auto alert = std::make_shared<UIAlertView>("Send again?", "", "Cancel",
                                               std::vector<std::string>{"Resend"});
    alert->setDelegate(delegate_);
    ASSERT_TRUE(alert->show());
    EXPECT_EQ(alert->superview(), window_);
    EXPECT_EQ(UIAlertView::visibleAlertView(), alert);
    // didPresent belongs to the end of the presentation animation, so the clock must cover it
    // before the log is compared.
    clock_.advanceBy(UIAlertView::kAnimationDuration);
    EXPECT_EQ(delegate_->log, (Log{"willPresent", "didPresent"}));

    // Two buttons share a row, cancel on the left.
    auto cancel = alert->buttonAtIndex(0), resend = alert->buttonAtIndex(1);
    ASSERT_TRUE(cancel && resend);
    const CGRect left = cancel->convertRectToView(cancel->bounds(), nullptr);
    const CGRect right = resend->convertRectToView(resend->bounds(), nullptr);
    // The added 1 lets the two frames overlap by less than a point, for instance along a shared
    // edge.
    EXPECT_LT(left.maxX(), right.minX() + 1);
    EXPECT_EQ(left.minY(), right.minY());

    delegate_->log.clear();
    TouchDriver().tap({right.midX(), right.midY()});
    EXPECT_EQ(delegate_->log, (Log{"clicked 1", "willDismiss 1"}));
    // The alert stops counting as visible as soon as it is answered, although its view stays until
    // the animation ends.
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(UIAlertView::visibleAlertView(), nullptr);
    clock_.advanceBy(UIAlertView::kAnimationDuration);
    EXPECT_EQ(delegate_->log, (Log{"clicked 1", "willDismiss 1", "didDismiss 1 gone"}));
    // Once the alert has gone its buttons are gone too, so a lookup gives null even for a valid
    // index.
    EXPECT_EQ(alert->buttonAtIndex(0), nullptr);
}

TEST_F(UIAlertViewTest, DismissingFromCodeReportsNoClick) {
    auto alert = std::make_shared<UIAlertView>("Title", "Message", "OK");
    alert->setDelegate(delegate_);
    // The clock is not advanced after this call, so the presentation is still running when the
    // alert is dismissed below.
    alert->show();
    EXPECT_FALSE(alert->show());  // once
    // Passing false skips the animation: both dismissal calls arrive before this returns, with no
    // "clicked" entry because no button was tapped.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(delegate_->log, (Log{"willPresent", "willDismiss 0", "didDismiss 0 gone"}));
    clock_.advanceBy(1);  // the cut-short presentation reports nothing more
    EXPECT_EQ(delegate_->log.size(), 3u);
    alert->tapButtonAtIndex(0);  // not shown: nothing
    EXPECT_EQ(delegate_->log.size(), 3u);
}

TEST_F(UIAlertViewTest, WithoutAKeyWindowThereIsNothingToShowItOver) {
    // Hiding the fixture's window leaves no key window, so show() has to refuse and return false.
    window_->setHidden(true);
    auto alert = std::make_shared<UIAlertView>("Title", "", "OK");
    EXPECT_FALSE(alert->show());
    EXPECT_FALSE(alert->isVisible());
}

}  // namespace
