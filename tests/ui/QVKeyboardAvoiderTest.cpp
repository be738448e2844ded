// Groups: how far the content moves for a form and a keyboard (the rules, one row each);
// following the real keyboard (its duration, focus moving under a keyboard that stays, the
// way back, an input of no form, an avoider that is gone).
#include <gtest/gtest.h>

#include <vector>

#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UITextField.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVKeyboardAvoider.h"

namespace {

// The window is 375 x 667; the top limit is a bar's bottom, 64.
constexpr CGFloat kTopLimit = 64;

class QVKeyboardAvoiderTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        content_ = std::make_shared<UIView>(window_->bounds());
        window_->addSubview(content_);
    }
    std::shared_ptr<UITextField> field(CGFloat y, CGFloat height = 44) {
        auto made = std::make_shared<UITextField>(CGRect::make(30, y, 315, height));
        content_->addSubview(made);
        return made;
    }
    static CGRect onScreen(const std::shared_ptr<UIView>& view) {
        return view->convertRectToView(view->bounds(), nullptr);
    }
    std::shared_ptr<UIView> content_;
};

// The rows of one form by their tops and heights, the focused one, where the keyboard's top
// is, and the lift expected.
struct LiftCase {
    const char* name;
    std::vector<std::pair<CGFloat, CGFloat>> rows;  // top, height
    int focused;
    CGFloat keyboardTop;
    CGFloat lift;
};

const LiftCase kLiftCases[] = {
    {.name = "all above the keyboard already: nothing moves",
     .rows = {{100, 44}, {154, 44}, {220, 44}},
     .focused = 0,
     .keyboardTop = 451,
     .lift = 0},
    {.name = "the button under the keyboard: up until it ends kGap above it",
     .rows = {{300, 44}, {354, 44}, {420, 44}},
     .focused = 0,
     .keyboardTop = 451,
     .lift = 464 + 8 - 451},
    {.name = "the rows above the focused one do not count",
     .rows = {{100, 44}, {354, 44}, {420, 44}},
     .focused = 1,
     .keyboardTop = 451,
     .lift = 464 + 8 - 451},
    {.name = "field to button taller than the room: the field and the next that fit",
     .rows = {{170, 44}, {224, 44}, {278, 44}, {356, 44}},
     .focused = 0,
     .keyboardTop = 264,
     .lift = 322 + 8 - 264},
    {.name = "only the field fits: the field alone",
     .rows = {{220, 44}, {400, 44}},
     .focused = 0,
     .keyboardTop = 264,
     .lift = 264 + 8 - 264},
    {.name = "a field taller than the room: its top under the top limit",
     .rows = {{300, 250}, {560, 44}},
     .focused = 0,
     .keyboardTop = 264,
     .lift = 300 - (kTopLimit + 8)},
    {.name = "a field that fits high up never moves down",
     .rows = {{30, 44}, {90, 44}},
     .focused = 0,
     .keyboardTop = 264,
     .lift = 0},
};

}  // namespace

TEST_F(QVKeyboardAvoiderTest, MovesUpJustFarEnoughToKeepTheFieldAndWhatFollowsIt) {
    for (const LiftCase& c : kLiftCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<UIView>> rows;
        for (const auto& [top, height] : c.rows) rows.push_back(field(top, height));
        QVKeyboardAvoider avoider(content_, kTopLimit);
        avoider.addForm(rows);
        const CGRect keyboard = CGRect::make(0, c.keyboardTop, 375, 667 - c.keyboardTop);
        EXPECT_EQ(avoider.liftFor(rows[static_cast<size_t>(c.focused)].get(), keyboard), c.lift);
        EXPECT_EQ(avoider.liftFor(rows[static_cast<size_t>(c.focused)].get(), CGRectZero), 0)
            << "no keyboard";
        for (const auto& row : rows) row->removeFromSuperview();
    }
}

TEST_F(QVKeyboardAvoiderTest, FollowsTheKeyboardAndTheFocusAndComesBack) {
    auto mail = field(300);
    auto password = field(354);
    auto button = std::make_shared<UIView>(CGRect::make(30, 420, 315, 44));
    content_->addSubview(button);
    auto stranger = field(100);  // in no form
    auto avoider = std::make_unique<QVKeyboardAvoider>(content_, kTopLimit);
    avoider->addForm({mail, password, button});
    const CGFloat keyboardTop = 667 - UIKeyboard::kHeight;

    // The password first (the keyboard comes up with it), moving with the keys.
    ASSERT_TRUE(password->becomeFirstResponder());
    const CGFloat lift = 464 + QVKeyboardAvoider::kGap - keyboardTop;
    EXPECT_EQ(avoider->lift(), lift);
    EXPECT_EQ(content_->bounds().origin.y, lift);
    clock_.advanceBy(UIKeyboard::kAnimationDuration / 2);
    const CGFloat halfway = content_->layer()->presentationLayer()->bounds().origin.y;
    EXPECT_GT(halfway, 1);
    EXPECT_LT(halfway, lift - 1);
    clock_.advanceBy(UIKeyboard::kAnimationDuration);
    EXPECT_EQ(onScreen(button).maxY(), keyboardTop - QVKeyboardAvoider::kGap);

    // The focus moves to a field higher up under the keyboard that stays: no will-show comes,
    // and the form keeps its place, every row from the mail field down to the button showing.
    ASSERT_TRUE(mail->becomeFirstResponder());
    EXPECT_TRUE(UIKeyboard::isVisible());
    clock_.advanceBy(1);
    EXPECT_EQ(avoider->lift(), lift);

    // An input of no form: the content goes back to rest.
    ASSERT_TRUE(stranger->becomeFirstResponder());
    clock_.advanceBy(1);
    EXPECT_EQ(avoider->lift(), 0);
    EXPECT_EQ(content_->bounds().origin.y, 0);

    // Back in the form, then the keyboard goes: so does the lift, with the keys.
    ASSERT_TRUE(password->becomeFirstResponder());
    clock_.advanceBy(1);
    EXPECT_EQ(avoider->lift(), lift);
    ASSERT_TRUE(password->resignFirstResponder());
    EXPECT_EQ(avoider->lift(), 0);
    clock_.advanceBy(UIKeyboard::kAnimationDuration / 2);
    EXPECT_GT(content_->layer()->presentationLayer()->bounds().origin.y, 1);
    clock_.advanceBy(UIKeyboard::kAnimationDuration);
    EXPECT_EQ(onScreen(button), CGRect::make(30, 420, 315, 44));

    // An avoider that is gone moves nothing.
    avoider.reset();
    ASSERT_TRUE(password->becomeFirstResponder());
    clock_.advanceBy(1);
    EXPECT_EQ(content_->bounds().origin.y, 0);
    password->resignFirstResponder();
    clock_.advanceBy(1);
}

// Focus moving on with the return key to a field lower down, under the keyboard, while the
// keyboard stays: the form moves again so that the new field shows.
TEST_F(QVKeyboardAvoiderTest, TheReturnKeyToALowerFieldMovesTheFormAgain) {
    auto first = field(100);
    auto second = field(520);
    first->addTarget([second](UIControl&, const UIEvent*) { second->becomeFirstResponder(); },
                     UIControlEventEditingDidEndOnExit);
    QVKeyboardAvoider avoider(content_, kTopLimit);
    avoider.addForm({first, second});
    ASSERT_TRUE(first->becomeFirstResponder());
    clock_.advanceBy(1);
    const CGFloat keyboardTop = 667 - UIKeyboard::kHeight;
    EXPECT_EQ(avoider.lift(), 0) << "the first field shows; the second does not fit with it";
    ASSERT_TRUE(KeyboardDriver::pressReturn());
    ASSERT_TRUE(second->isFirstResponder());
    clock_.advanceBy(1);
    EXPECT_EQ(onScreen(second).maxY(), keyboardTop - QVKeyboardAvoider::kGap);
    second->resignFirstResponder();
    clock_.advanceBy(1);
}
