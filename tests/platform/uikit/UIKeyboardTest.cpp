// Groups: the four notifications with their frames, duration and curve on the virtual
// clock; focus moving between inputs (the keyboard stays, or moves for a taller accessory);
// a hide that overtakes a show; the accessory view on top of the keys; the typing driver
// with and without the keyboard; the keys (the return key's label by its type and the
// device's language, taps that type), with a picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/detail/KeyboardKeys.h"
#include "tests/platform/uikit/ControlTestSupport.h"
#include "tests/support/PictureFiles.h"

namespace {

struct Heard {
    std::string name;
    double at;  // seconds since the test began
    CGRect begin, end;
    double duration;
    int64_t curve;
};

// A responder that takes focus but no text.
class Focusable : public UIView {
public:
    using UIView::UIView;
    bool canBecomeFirstResponder() const override { return true; }
};

class UIKeyboardTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        start_ = clock_.now();
        for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
                                 UIKeyboardWillHideNotification, UIKeyboardDidHideNotification}) {
            NSNotificationCenter::defaultCenter()->addObserver(
                this,
                [this, name](const NSNotification& n) {
                    heard_.push_back(
                        {name, clock_.now() - start_,
                         n.userInfoObject<NSValue>(UIKeyboardFrameBeginUserInfoKey)->CGRectValue(),
                         n.userInfoObject<NSValue>(UIKeyboardFrameEndUserInfoKey)->CGRectValue(),
                         n.userInfoValue(UIKeyboardAnimationDurationUserInfoKey).doubleValue(),
                         n.userInfoValue(UIKeyboardAnimationCurveUserInfoKey).integerValue(-1)});
                },
                name);
        }
        field_ = std::make_shared<UITextField>(CGRect::make(20, 20, 200, 30));
        window_->addSubview(field_);
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(this);
        field_.reset();
        ControlTest::TearDown();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& h : heard_) out.push_back(h.name);
        return out;
    }
    CGRect screen() const { return UIScreen::mainScreen()->bounds(); }
    CGRect up(CGFloat height = UIKeyboard::kHeight) const {
        return CGRect::make(0, screen().size.height - height, screen().size.width, height);
    }
    CGRect down(CGFloat height = UIKeyboard::kHeight) const {
        return CGRect::make(0, screen().size.height, screen().size.width, height);
    }

    // The keys of the keyboard that is up, or nullptr.
    static std::shared_ptr<detail::KeyboardKeysView> keys() {
        auto keyboard = UIKeyboard::window();
        if (!keyboard) return nullptr;
        for (const auto& view : keyboard->subviews())
            if (auto found = std::dynamic_pointer_cast<detail::KeyboardKeysView>(view))
                return found;
        return nullptr;
    }
    // The key whose accessibility label (what scripts find it by) is label, or nullptr.
    static std::shared_ptr<detail::KeyboardKeyView> key(const std::string& label) {
        auto all = keys();
        if (!all) return nullptr;
        for (const auto& row : all->rows())
            for (const auto& k : row)
                if (k->accessibilityLabel() == label) return k;
        return nullptr;
    }
    // A finger's tap on the key, in the keyboard's window.
    static void tapKey(const std::string& label) {
        auto k = key(label);
        ASSERT_TRUE(k) << label;
        const CGRect at = k->convertRectToView(k->bounds(), nullptr);
        TouchDriver(UIKeyboard::window()).tap({at.midX(), at.midY()});
    }

    double start_ = 0;
    std::vector<Heard> heard_;
    std::shared_ptr<UITextField> field_;
};

TEST_F(UIKeyboardTest, ComesAndGoesWithItsFramesDurationAndCurve) {
    ASSERT_TRUE(field_->becomeFirstResponder());
    ASSERT_EQ(heard_.size(), 1u);
    const Heard& willShow = heard_[0];
    EXPECT_EQ(willShow.name, UIKeyboardWillShowNotification);
    EXPECT_EQ(willShow.begin, down());
    EXPECT_EQ(willShow.end, up());
    EXPECT_EQ(willShow.duration, UIKeyboard::kAnimationDuration);
    EXPECT_EQ(willShow.curve, UIViewAnimationCurveEaseInOut);
    EXPECT_TRUE(UIKeyboard::isVisible());
    EXPECT_EQ(UIKeyboard::frame(), up());
    EXPECT_EQ(UIKeyboard::input(), field_.get());
    ASSERT_NE(UIKeyboard::window(), nullptr);
    EXPECT_FALSE(UIKeyboard::window()->isKeyWindow());

    clock_.advanceBy(UIKeyboard::kAnimationDuration - 0.01);
    EXPECT_EQ(heard_.size(), 1u);
    clock_.advanceBy(0.01);
    ASSERT_EQ(heard_.size(), 2u);
    EXPECT_EQ(heard_[1].name, UIKeyboardDidShowNotification);
    EXPECT_NEAR(heard_[1].at, UIKeyboard::kAnimationDuration, 1e-9);
    EXPECT_EQ(heard_[1].end, up());
    EXPECT_EQ(UIKeyboard::window()->frame(), up());

    ASSERT_TRUE(field_->resignFirstResponder());
    ASSERT_EQ(heard_.size(), 3u);
    EXPECT_EQ(heard_[2].name, UIKeyboardWillHideNotification);
    EXPECT_EQ(heard_[2].begin, up());
    EXPECT_EQ(heard_[2].end, down());
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_EQ(UIKeyboard::frame(), CGRectZero);
    auto keyboardWindow = UIKeyboard::window();  // still sliding out
    clock_.advanceBy(UIKeyboard::kAnimationDuration);
    ASSERT_EQ(heard_.size(), 4u);
    EXPECT_EQ(heard_[3].name, UIKeyboardDidHideNotification);
    EXPECT_EQ(heard_[3].duration, UIKeyboard::kAnimationDuration);
    EXPECT_TRUE(keyboardWindow->isHidden());
    EXPECT_EQ(UIKeyboard::window(), nullptr);
}

TEST_F(UIKeyboardTest, StaysUpWhileFocusMovesBetweenInputsAndMovesForATallerAccessory) {
    auto other = std::make_shared<UITextField>(CGRect::make(20, 60, 200, 30));
    other->setInputAccessoryView(std::make_shared<UIView>(CGRect::make(0, 0, 10, 40)));
    auto text = std::make_shared<UITextView>(CGRect::make(20, 100, 200, 80));
    auto focusable = std::make_shared<Focusable>(CGRect::make(0, 0, 10, 10));
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{other, text, focusable})
        window_->addSubview(v);

    field_->becomeFirstResponder();
    clock_.advanceBy(1);
    heard_.clear();
    // Same keys: nothing happens.
    text->becomeFirstResponder();
    clock_.advanceBy(1);
    EXPECT_TRUE(heard_.empty());
    EXPECT_EQ(UIKeyboard::input(), text.get());
    // A 40-point accessory: the keyboard rises by 40 from where it is.
    other->becomeFirstResponder();
    clock_.advanceBy(1);
    ASSERT_EQ(names(), (std::vector<std::string>{UIKeyboardWillShowNotification,
                                                 UIKeyboardDidShowNotification}));
    EXPECT_EQ(heard_[0].begin, up());
    EXPECT_EQ(heard_[0].end, up(UIKeyboard::kHeight + 40));
    // Something that takes no text: the keyboard goes.
    heard_.clear();
    focusable->becomeFirstResponder();
    clock_.advanceBy(1);
    EXPECT_EQ(names(), (std::vector<std::string>{UIKeyboardWillHideNotification,
                                                 UIKeyboardDidHideNotification}));
    EXPECT_FALSE(other->isEditing());
}

TEST_F(UIKeyboardTest, AHideThatOvertakesTheShowNeverReportsItShown) {
    field_->becomeFirstResponder();
    clock_.advanceBy(0.1);
    window_->endEditing(true);
    clock_.advanceBy(1);
    EXPECT_EQ(names(), (std::vector<std::string>{UIKeyboardWillShowNotification,
                                                 UIKeyboardWillHideNotification,
                                                 UIKeyboardDidHideNotification}));
    // It goes down from where it had come to.
    EXPECT_GT(heard_[1].begin.origin.y, up().origin.y);
    EXPECT_LT(heard_[1].begin.origin.y, down().origin.y);
    // And a show that overtakes the hide comes up from where the keyboard was.
    heard_.clear();
    field_->becomeFirstResponder();
    clock_.advanceBy(1);
    field_->resignFirstResponder();
    clock_.advanceBy(0.1);
    field_->becomeFirstResponder();
    clock_.advanceBy(1);
    EXPECT_EQ(names(), (std::vector<std::string>{
                           UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
                           UIKeyboardWillHideNotification, UIKeyboardWillShowNotification,
                           UIKeyboardDidShowNotification}));
    EXPECT_GT(heard_[3].begin.origin.y, up().origin.y);
    EXPECT_LT(heard_[3].begin.origin.y, down().origin.y);
    EXPECT_EQ(heard_[3].end, up());
}

TEST_F(UIKeyboardTest, TheAccessoryViewRidesOnTopOfTheKeysAndTakesTaps) {
    auto arrow = std::make_shared<UIButton>(CGRect::make(0, 0, 40, 40));
    int taps = 0;
    arrow->addTarget([&](UIControl&, const UIEvent*) { ++taps; }, UIControlEventTouchUpInside);
    field_->setInputAccessoryView(arrow);
    field_->becomeFirstResponder();
    clock_.advanceBy(1);
    auto keyboard = UIKeyboard::window();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(arrow->window(), keyboard);
    EXPECT_EQ(arrow->frame(), CGRect::make(0, 0, screen().size.width, 40));
    EXPECT_EQ(keyboard->frame(), up(UIKeyboard::kHeight + 40));
    TouchDriver keys(keyboard);
    keys.tap({100, 20});
    EXPECT_EQ(taps, 1);
    // Gone with the keyboard.
    field_->resignFirstResponder();
    clock_.advanceBy(1);
    EXPECT_EQ(arrow->superview(), nullptr);
}

TEST_F(UIKeyboardTest, TheDriverTypesOnlyWhileTheKeyboardIsUpForAnInput) {
    EXPECT_FALSE(KeyboardDriver::typeText("a"));
    EXPECT_FALSE(KeyboardDriver::pressReturn());
    EXPECT_FALSE(KeyboardDriver::pressDelete());
    field_->becomeFirstResponder();
    EXPECT_TRUE(KeyboardDriver::typeText("héllo 中文"));
    EXPECT_EQ(field_->text(), "héllo 中文");
    EXPECT_TRUE(KeyboardDriver::pressDelete(2));
    EXPECT_EQ(field_->text(), "héllo ");
    // The return key asks for text first when the input says so.
    field_->setText("");
    field_->setEnablesReturnKeyAutomatically(true);
    EXPECT_FALSE(KeyboardDriver::pressReturn());
}

// The return key says what the input's return key type asks, in the device's language.
TEST_F(UIKeyboardTest, TheReturnKeySaysWhatItsTypeAsksInTheDevicesLanguage) {
    struct Case {
        UIReturnKeyType type;
        const char* chinese;
        const char* english;
    };
    const Case kCases[] = {
        {UIReturnKeyDefault, "换行", "return"}, {UIReturnKeyDone, "完成", "Done"},
        {UIReturnKeySend, "发送", "Send"},      {UIReturnKeyNext, "下一项", "Next"},
        {UIReturnKeySearch, "搜索", "Search"},  {UIReturnKeyGo, "前往", "Go"},
        {UIReturnKeyJoin, "加入", "Join"},
    };
    for (bool chinese : {true, false}) {
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) {
            f.preferredLanguages = chinese ? std::vector<std::string>{"zh-Hans", "en"}
                                           : std::vector<std::string>{"en"};
        }));
        for (const Case& c : kCases) {
            const std::string label = chinese ? c.chinese : c.english;
            SCOPED_TRACE(label);
            field_->setReturnKeyType(c.type);
            field_->becomeFirstResponder();
            clock_.advanceBy(1);
            ASSERT_TRUE(keys());
            ASSERT_TRUE(keys()->returnKey());
            EXPECT_EQ(keys()->returnKey()->label(), label);
            EXPECT_TRUE(key(label));  // found by its text
            field_->resignFirstResponder();
            clock_.advanceBy(1);
        }
    }
}

// Tapping the keys types as a finger on a phone's keys would: letters (shift makes the next
// one a capital), the space bar, delete, and the return key, which is off while the input
// asks for text first and has none. A number pad has digits and no return key.
TEST_F(UIKeyboardTest, TappedKeysTypeDeleteAndReturn) {
    int returns = 0;
    field_->addTarget([&](UIControl&, const UIEvent*) { ++returns; },
                      UIControlEventEditingDidEndOnExit);
    field_->setEnablesReturnKeyAutomatically(true);
    field_->setReturnKeyType(UIReturnKeyDone);
    field_->becomeFirstResponder();
    clock_.advanceBy(1);
    ASSERT_TRUE(keys());
    EXPECT_FALSE(keys()->returnKey()->isEnabled());
    tapKey("完成");
    EXPECT_EQ(returns, 0);
    for (const char* label : {"h", "i", "space", "shift", "a"}) {
        SCOPED_TRACE(label);
        tapKey(std::string(label) == "space" ? "空格" : label == std::string("a") ? "A" : label);
    }
    EXPECT_EQ(field_->text(), "hi A");
    EXPECT_TRUE(key("a"));  // the capital went with one letter
    EXPECT_TRUE(keys()->returnKey()->isEnabled());
    tapKey("删除");
    EXPECT_EQ(field_->text(), "hi ");
    tapKey("完成");
    EXPECT_EQ(returns, 1);
    EXPECT_FALSE(field_->isEditing());  // a target listens for the exit: the field resigns

    field_->setKeyboardType(UIKeyboardTypeNumberPad);
    field_->setText("");
    field_->becomeFirstResponder();
    clock_.advanceBy(1);
    ASSERT_TRUE(keys());
    EXPECT_EQ(keys()->returnKey(), nullptr);
    for (const char* digit : {"1", "3", "8", "0"}) tapKey(digit);
    EXPECT_EQ(field_->text(), "1380");
}

// A picture of the keyboard up for a field, with the caret after the typed text and the
// return key the field asks for.
TEST_F(UIKeyboardTest, PictureOfTheKeyboardUnderAFieldWithItsCaret) {
    auto screenWindow = std::make_shared<UIWindow>(screen());
    screenWindow->setBackgroundColor(UIColor::whiteColor());
    screenWindow->makeKeyAndVisible();
    auto name = std::make_shared<UITextField>(CGRect::make(20, 120, screen().size.width - 40, 36));
    name->setPlaceholder("昵称");
    name->setReturnKeyType(UIReturnKeyDone);
    screenWindow->addSubview(name);
    name->becomeFirstResponder();
    clock_.advanceBy(1);
    KeyboardDriver::typeText("林间");
    auto image = UIScreen::mainScreen()->snapshotImage();
    ASSERT_TRUE(image);
    writePicture(*image, "KeyboardUnderAField.png");
    // The caret after the text, the keys drawn (white caps on grey) and the blue 完成 key.
    EXPECT_GT(tintBlueIn(*image, name->convertRectToView(name->caretRect(), nullptr)), 10);
    const CGRect done =
        keys()->returnKey()->convertRectToView(keys()->returnKey()->bounds(), nullptr);
    const CGRect onScreen = done.offset(0, UIKeyboard::frame().minY());
    EXPECT_GT(tintBlueIn(*image, onScreen), int(onScreen.size.width * onScreen.size.height));
    auto q = key("q");
    const CGRect qOnScreen =
        q->convertRectToView(q->bounds(), nullptr).offset(0, UIKeyboard::frame().minY());
    EXPECT_TRUE(
        colorsNear(pixelAt(*image, qOnScreen.minX() + 4, qOnScreen.minY() + 6), 0xFFFFFFFF, 3));
    name->resignFirstResponder();
    clock_.advanceBy(1);
}

}  // namespace
