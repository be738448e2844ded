// Groups: readying a toast (themes, corner radius, shadow); placing it in a window (the
// position constants, an area the caller names, and where the box ends up, above the
// keyboard while it shows); its life on the clock (removal after the
// duration through the fade, a zero duration, two toasts on their own schedules).
#include <gtest/gtest.h>

#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITextField.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVTextNotificationView.h"

namespace {

constexpr double kGrey = 74.0 / 255.0;

// A colour's channels, for comparing colours made in different ways.
struct RGBA {
    double r = -1, g = -1, b = -1, a = -1;
};
RGBA channels(const std::shared_ptr<UIColor>& color) {
    RGBA c;
    if (color) color->getRed(&c.r, &c.g, &c.b, &c.a);
    return c;
}
void expectColor(const std::shared_ptr<UIColor>& color, RGBA want) {
    const RGBA got = channels(color);
    EXPECT_NEAR(got.r, want.r, 1e-9);
    EXPECT_NEAR(got.g, want.g, 1e-9);
    EXPECT_NEAR(got.b, want.b, 1e-9);
    EXPECT_NEAR(got.a, want.a, 1e-9);
}

class QVTextNotificationViewTest : public WidgetTest {
protected:
    // A window 568 points high, key, as on the smaller phones.
    std::shared_ptr<UIWindow> tallWindow() {
        auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 568));
        window->makeKeyAndVisible();
        return window;
    }
};

}  // namespace

TEST_F(QVTextNotificationViewTest, ThemesColourTheBoxAndTextAndEveryBoxIsRounded) {
    // The layout's own colours, as a theme other than 0 and 1 must keep them.
    QVTextNotificationView::initWithMessage("x", 0, 0, false);  // registers the layout file
    ASSERT_TRUE(UINib::hasLayout("QVTextNotificationView"));
    auto fresh = std::dynamic_pointer_cast<QVTextNotificationView>(
        UINib::loadNibNamed("QVTextNotificationView", nullptr).at(0));
    ASSERT_TRUE(fresh);
    const RGBA layoutBox = channels(fresh->innerView.lock()->backgroundColor());
    const RGBA layoutText = channels(fresh->messageLabel.lock()->textColor());

    struct Case {
        const char* name;
        int64_t theme;
        RGBA box, text;
    };
    const Case cases[] = {
        {.name = "dark", .theme = 0, .box = {kGrey, kGrey, kGrey, 1}, .text = {1, 1, 1, 1}},
        {.name = "light", .theme = 1, .box = {1, 1, 1, 1}, .text = {kGrey, kGrey, kGrey, 1}},
        {.name = "layout's", .theme = 2, .box = layoutBox, .text = layoutText},
        {.name = "negative", .theme = -1, .box = layoutBox, .text = layoutText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto toast = QVTextNotificationView::initWithMessage("已收藏", c.theme, 1, true);
        auto inner = toast->innerView.lock();
        auto label = toast->messageLabel.lock();
        ASSERT_TRUE(inner && label && toast->outterView.lock() && toast->centerYCons.lock());
        EXPECT_EQ(label->text(), "已收藏");
        EXPECT_EQ(toast->position, 1);
        expectColor(inner->backgroundColor(), c.box);
        expectColor(label->textColor(), c.text);
        EXPECT_EQ(inner->layer()->cornerRadius(), 3.0);
        EXPECT_TRUE(inner->layer()->masksToBounds());
    }
    // The layout's box is told apart from both themes, so the theme-2 rows mean something.
    EXPECT_NE(layoutBox.r, kGrey);
    EXPECT_NE(layoutBox.r, 1.0);
}

TEST_F(QVTextNotificationViewTest, ShadowOnlyWhenAsked) {
    for (bool withShadow : {true, false}) {
        SCOPED_TRACE(withShadow);
        auto toast = QVTextNotificationView::initWithMessage("已删除", 0, 0, withShadow);
        const auto& layer = toast->outterView.lock()->layer();
        if (withShadow) {
            EXPECT_EQ(layer->shadowOpacity(), 0.5f);
            EXPECT_EQ(layer->shadowRadius(), 3.0);
            EXPECT_EQ(layer->shadowOffset().width, 0);
            EXPECT_EQ(layer->shadowOffset().height, 0);
            expectColor(UIColor::colorWithCGColor(layer->shadowColor()), {0, 0, 0, 1});
        } else {
            EXPECT_EQ(layer->shadowOpacity(), 0.0f);
        }
    }
}

TEST_F(QVTextNotificationViewTest, PositionsPlaceTheBoxFromTheWindowEdges) {
    auto window = tallWindow();
    struct Case {
        int64_t position;
        double constant;
        double boxCenterY;
    };
    const Case cases[] = {
        {.position = 0, .constant = 0, .boxCenterY = 284},
        {.position = 1, .constant = -184, .boxCenterY = 100},
        {.position = 2, .constant = 84, .boxCenterY = 368},
        {.position = 3, .constant = 0, .boxCenterY = 284},
        {.position = -1, .constant = 0, .boxCenterY = 284},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto toast =
            QVTextNotificationView::initWithMessage("文字已复制到剪贴板", 0, c.position, true);
        toast->showInWindow(window, 1.0);
        EXPECT_EQ(toast->superview(), window);
        EXPECT_EQ(window->subviews().back(), toast);
        EXPECT_EQ(toast->frame(), window->bounds());
        EXPECT_EQ(toast->centerYCons.lock()->constant(), c.constant);
        toast->layoutIfNeeded();
        const CGRect box = toast->outterView.lock()->frame();
        EXPECT_NEAR(box.midY(), c.boxCenterY, 0.5);
        EXPECT_NEAR(box.midX(), 160, 0.5);
        EXPECT_GT(box.size.width, 60);
        EXPECT_LE(box.size.width, 260);
        toast->removeFromSuperview();
    }
}

// The free part of a screen the caller names: the box is centred in it, whatever the
// position says.
TEST_F(QVTextNotificationViewTest, AnAreaPlacesTheBoxInItsMiddle) {
    for (int64_t position : {0, 1, 2}) {
        SCOPED_TRACE(position);
        auto toast = QVTextNotificationView::initWithMessage("邮箱格式不正确", 0, position, true);
        toast->showInWindow(window_, 1.0, CGRect::make(0, 88, 375, 40));
        toast->layoutIfNeeded();
        const CGRect box = toast->outterView.lock()->frame();
        EXPECT_NEAR(box.midY(), 108, 0.5);
        EXPECT_NEAR(box.midX(), 187.5, 0.5);
        toast->removeFromSuperview();
    }
}

// While the keyboard is up, a box that would reach it rises to end kKeyboardGap above its
// top; one clear of it stays where its position puts it.
TEST_F(QVTextNotificationViewTest, TheBoxStaysAboveTheKeyboard) {
    auto field = std::make_shared<UITextField>(CGRect::make(20, 100, 200, 40));
    window_->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    clock_.advanceBy(1);
    const CGFloat keyboardTop = UIKeyboard::frame().minY();
    ASSERT_EQ(keyboardTop, 667 - UIKeyboard::kHeight);
    struct Case {
        const char* name;
        int64_t position;
        CGRect area;        // empty: by position
        double boxCenterY;  // negative: raised to end kKeyboardGap above the keys
    };
    const Case cases[] = {
        {.name = "centred, clear of the keys",
         .position = 0,
         .area = CGRectZero,
         .boxCenterY = 333.5},
        {.name = "near the bottom, on the keys",
         .position = 2,
         .area = CGRectZero,
         .boxCenterY = -1},
        {.name = "an area on the keys",
         .position = 0,
         .area = CGRect::make(0, 500, 375, 100),
         .boxCenterY = -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto toast = QVTextNotificationView::initWithMessage("文集名不能为空", 0, c.position, true);
        if (c.area.isEmpty())
            toast->showInWindow(window_, 1.0);
        else
            toast->showInWindow(window_, 1.0, c.area);
        toast->layoutIfNeeded();
        const CGRect box = toast->outterView.lock()->frame();
        if (c.boxCenterY >= 0)
            EXPECT_NEAR(box.midY(), c.boxCenterY, 0.5);
        else
            EXPECT_NEAR(box.maxY(), keyboardTop - QVTextNotificationView::kKeyboardGap, 0.5);
        toast->removeFromSuperview();
    }
    field->resignFirstResponder();
    clock_.advanceBy(1);
}

TEST_F(QVTextNotificationViewTest, ALongMessageWrapsInsideTheWindowMargins) {
    auto window = tallWindow();
    auto toast = QVTextNotificationView::initWithMessage(
        "网络出错，请重试 :( 网络出错，请重试 :( 网络出错，请重试 :( 网络出错，请重试 :(", 0, 0,
        true);
    toast->showInWindow(window, 1.0);
    toast->layoutIfNeeded();
    const CGRect box = toast->outterView.lock()->frame();
    const CGRect label = toast->messageLabel.lock()->frame();
    EXPECT_LE(box.size.width, 260);  // the window less 30 points on each side
    EXPECT_GT(box.size.width, 230);
    EXPECT_GT(label.size.height, 30);  // more than one line
    EXPECT_NEAR(box.size.height, label.size.height + 18, 0.5);
}

TEST_F(QVTextNotificationViewTest, FadesOutAfterTheDurationAndLeavesTheWindow) {
    for (double duration : {1.5, 0.0}) {
        SCOPED_TRACE(duration);
        std::weak_ptr<QVTextNotificationView> watch;
        {
            auto toast = QVTextNotificationView::initWithMessage("已存入相册", 0, 1, true);
            toast->showInWindow(window_, duration);
            watch = toast;
        }  // the caller forgets it
        if (duration > 0) {
            clock_.advanceBy(duration - 0.01);
            EXPECT_EQ(watch.lock()->alpha(), 1);
        }
        // A delayed perform waits at least 0.1 ms, so a zero duration fades on the next pass.
        clock_.advanceBy(duration > 0 ? 0.011 : 0.001);
        auto toast = watch.lock();
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->superview(), window_);
        EXPECT_EQ(toast->alpha(), 0);  // the fade has begun
        clock_.advanceBy(0.125);
        EXPECT_NEAR(shownAlpha(*toast), 0.5, 0.25);
        EXPECT_EQ(toast->superview(), window_);
        clock_.advanceBy(0.125);
        EXPECT_EQ(toast->superview(), nullptr);
        toast.reset();
        EXPECT_TRUE(watch.expired());
    }
}

TEST_F(QVTextNotificationViewTest, TwoToastsFadeOnTheirOwnSchedules) {
    auto first = QVTextNotificationView::initWithMessage("已收藏", 0, 1, true);
    auto second = QVTextNotificationView::initWithMessage("已删除", 1, 1, true);
    first->showInWindow(window_, 1.0);
    second->showInWindow(window_, 2.0);
    const auto& subviews = window_->subviews();
    ASSERT_GE(subviews.size(), 2u);
    EXPECT_EQ(subviews[subviews.size() - 2], first);
    EXPECT_EQ(subviews.back(), second);  // the later on top

    clock_.advanceBy(1.25);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), window_);
    EXPECT_EQ(shownAlpha(*second), 1);
    clock_.advanceBy(1.0);
    EXPECT_EQ(second->superview(), nullptr);
}

TEST_F(QVTextNotificationViewTest, ShowingWithoutAWindowDoesNothing) {
    auto toast = QVTextNotificationView::initWithMessage("已收藏", 0, 1, true);
    toast->showInWindow(nullptr, 1.0);
    EXPECT_EQ(toast->superview(), nullptr);
    clock_.advanceBy(2);
    EXPECT_EQ(toast->alpha(), 1);
}
