// Groups: an editing session from the touch and typing drivers as the delegate, the targets
// and the observers hear it (begin, every change, end on exit); the delegate's refusals and
// the forced end; the return key without exit targets; the clear button; the left view;
// leaving the window; who may edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UITextField.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Logs each question before answering it from a flag, so a refused request still leaves its entry.
// The tests rely on this to tell "asked and refused" from "not asked at all".
class FieldDelegate : public UITextFieldDelegate {
public:
    // Holds a reference to the fixture's log, so its entries fall in order between those of the
    // targets and the observers. The log must outlive the delegate; the fixture declares log_
    // first, so it is destroyed last.
    explicit FieldDelegate(Log& log) : log_(log) {}
    bool allowBegin = true, allowEnd = true, allowReturn = true, allowClear = true;
    std::string refuse;  // a replacement refused
    bool textFieldShouldBeginEditing(UITextField&) override {
        log_.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(UITextField&) override { log_.push_back("didBegin"); }
    bool textFieldShouldEndEditing(UITextField&) override {
        log_.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(UITextField&) override { log_.push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange range,
                                                const std::string& text) override {
        // The entry reads location, length, then the replacement: inserting "x" at 3 gives "change
        // 3,0 'x'", and a deletion has an empty replacement.
        log_.push_back("change " + std::to_string(range.location) + "," +
                       std::to_string(range.length) + " '" + text + "'");
        // The second test matters for deletions: their replacement is empty and so equals the
        // default refuse. Without it, a delegate with nothing to refuse would turn down every
        // deletion.
        return text != refuse || refuse.empty();
    }
    bool textFieldShouldClear(UITextField&) override {
        log_.push_back("shouldClear");
        return allowClear;
    }
    bool textFieldShouldReturn(UITextField&) override {
        log_.push_back("shouldReturn");
        return allowReturn;
    }

private:
    Log& log_;
};

class UITextFieldTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Covers x 20 to 220 and y 40 to 70 of the window, so the taps at {100, 55} and {60, 55}
        // land on its middle line.
        field_ = std::make_shared<UITextField>(CGRect::make(20, 40, 200, 30));
        window_->addSubview(field_);
        delegate_ = std::make_shared<FieldDelegate>(log_);
        field_->setDelegate(delegate_);
        const std::pair<unsigned, const char*> events[] = {
            {UIControlEventEditingDidBegin, "event begin"},
            {UIControlEventEditingChanged, "event changed"},
            {UIControlEventEditingDidEnd, "event end"}};
        for (const auto& [event, name] : events) {
            // The init-capture gives the lambda its own copy of the pointer, since a structured
            // binding cannot be captured plainly before C++20. The literal it points to lives as
            // long as the program.
            field_->addTarget(
                [this, name = name](UIControl&, const UIEvent*) { log_.push_back(name); }, event);
        }
        for (const char* name :
             {UITextFieldTextDidBeginEditingNotification, UITextFieldTextDidChangeNotification,
              UITextFieldTextDidEndEditingNotification, UIKeyboardWillShowNotification,
              UIKeyboardWillHideNotification}) {
            // The fixture itself is the observer, which lets TearDown drop all five registrations
            // with one call.
            NSNotificationCenter::defaultCenter()->addObserver(
                this,
                [this, name](const NSNotification& n) {
                    // A notification about some other object is skipped, while one that carries no
                    // object is still logged. field_ is read when the notification arrives, not
                    // when the observer is added.
                    if (n.object && n.object.identity() != field_.get()) return;
                    log_.push_back(name);
                },
                name);
        }
    }
    void TearDown() override {
        // The blocks capture this, and the default centre outlives the fixture. A block left
        // registered would write into a destroyed log when a later test posts the same name.
        NSNotificationCenter::defaultCenter()->removeObserver(this);
        field_.reset();
        ControlTest::TearDown();
    }
    // Kept out of SetUp because having such a target changes what return does: with one the
    // editing ends, without one return only asks the delegate.
    void listenForExit() {
        field_->addTarget([this](UIControl&, const UIEvent*) { log_.push_back("event exit"); },
                          UIControlEventEditingDidEndOnExit);
    }

    Log log_;
    std::shared_ptr<UITextField> field_;
    std::shared_ptr<FieldDelegate> delegate_;
    TouchDriver touches_;
};

TEST_F(UITextFieldTest, TheDelegateSeesBeginChangeAndEndOnExitFromTheDrivers) {
    listenForExit();
    touches_.tap({100, 55});
    // The delegate is told first, then the targets, then the field's observers, and the keyboard's
    // notification closes the sequence.
    EXPECT_EQ(log_,
              (Log{"shouldBegin", "didBegin", "event begin",
                   UITextFieldTextDidBeginEditingNotification, UIKeyboardWillShowNotification}));
    EXPECT_TRUE(field_->isEditing());
    EXPECT_TRUE(field_->isFirstResponder());

    log_.clear();
    ASSERT_TRUE(KeyboardDriver::typeText("h中"));
    // Each character arrives as a change of its own. Both are one UTF-16 unit long, so the second
    // goes in at location 1, and the length is 0 because nothing is replaced.
    EXPECT_EQ(log_,
              (Log{"change 0,0 'h'", "event changed", UITextFieldTextDidChangeNotification,
                   "change 1,0 '中'", "event changed", UITextFieldTextDidChangeNotification}));
    EXPECT_EQ(field_->text(), "h中");

    log_.clear();
    ASSERT_TRUE(KeyboardDriver::pressReturn());
    // The exit event comes between the two questions: return must be allowed before it fires, and
    // only after it is the delegate asked whether editing may end.
    EXPECT_EQ(log_,
              (Log{"shouldReturn", "event exit", "shouldEnd", "didEnd", "event end",
                   UITextFieldTextDidEndEditingNotification, UIKeyboardWillHideNotification}));
    EXPECT_FALSE(field_->isEditing());
    EXPECT_EQ(field_->text(), "h中");  // the return key types nothing
    // With no field editing, the driver has nowhere to send the text and reports false.
    EXPECT_FALSE(KeyboardDriver::typeText("x"));
}

TEST_F(UITextFieldTest, ReturnKeepsEditingWithoutExitTargetsOrWhenTheDelegateSaysNo) {
    field_->becomeFirstResponder();
    log_.clear();
    KeyboardDriver::pressReturn();
    EXPECT_EQ(log_, (Log{"shouldReturn"}));
    EXPECT_TRUE(field_->isEditing());

    listenForExit();
    // An exit target is now present, so only the refusal can keep the editing going. It also holds
    // back the exit event, which is why the log has a single entry again.
    delegate_->allowReturn = false;
    log_.clear();
    KeyboardDriver::pressReturn();
    EXPECT_EQ(log_, (Log{"shouldReturn"}));
    EXPECT_TRUE(field_->isEditing());
}

TEST_F(UITextFieldTest, TheDelegateMayRefuseBeginningChangingAndEndingButNotAForcedEnd) {
    delegate_->allowBegin = false;
    // A refused start leaves no partial state: the call reports false, the field does not edit and
    // the keyboard stays away.
    EXPECT_FALSE(field_->becomeFirstResponder());
    EXPECT_FALSE(field_->isEditing());
    EXPECT_FALSE(UIKeyboard::isVisible());

    delegate_->allowBegin = true;
    // One UTF-16 unit for the letter and two for the emoji make a length of 3, which is where the
    // next typed character goes in.
    field_->setText("a😀");
    ASSERT_TRUE(field_->becomeFirstResponder());
    delegate_->refuse = "x";
    log_.clear();
    KeyboardDriver::typeText("x");
    // A refusal stops the change at the question: no changed event and no notification follow.
    EXPECT_EQ(log_, (Log{"change 3,0 'x'"}));
    EXPECT_EQ(field_->text(), "a😀");
    // Delete takes the whole character: two UTF-16 units.
    log_.clear();
    KeyboardDriver::pressDelete();
    // The emoji starts at unit 1 and is 2 units long. Only the first entry is compared, because
    // the accepted deletion goes on to report the change.
    EXPECT_EQ(log_.front(), "change 1,2 ''");
    EXPECT_EQ(field_->text(), "a");

    delegate_->allowEnd = false;
    // Resigning and an unforced endEditing both respect the delegate's no, and each reports the
    // failure to its caller.
    EXPECT_FALSE(field_->resignFirstResponder());
    EXPECT_FALSE(window_->endEditing(false));
    EXPECT_TRUE(field_->isEditing());
    // Drops the entries of the two refused attempts, so the list below shows exactly one question
    // for the forced end.
    log_.clear();
    EXPECT_TRUE(window_->endEditing(true));  // asked once more, then dropped all the same
    EXPECT_EQ(log_,
              (Log{"shouldEnd", "didEnd", "event end", UITextFieldTextDidEndEditingNotification,
                   UIKeyboardWillHideNotification}));
    EXPECT_FALSE(field_->isFirstResponder());
}

TEST_F(UITextFieldTest, TheClearButtonShowsByItsModeAndClearsThroughTheDelegate) {
    field_->setText("abc");
    field_->setClearButtonMode(UITextFieldViewModeWhileEditing);
    window_->layoutIfNeeded();
    // There is text to clear, but this mode also needs the field to be editing.
    EXPECT_TRUE(field_->clearButton()->isHidden());
    touches_.tap({60, 55});
    window_->layoutIfNeeded();
    ASSERT_FALSE(field_->clearButton()->isHidden());
    const CGRect button = field_->clearButton()->frame();
    // The frame is in the field's own coordinates, where the width is 200 and half of the height
    // of 30 is 15.
    EXPECT_LE(button.maxX(), 200);
    EXPECT_NEAR(button.midY(), 15, 1e-9);
    // A null view means window coordinates, which the touch driver takes. The field's origin is
    // added: the middle at y 15 becomes 15 + 40 = 55.
    const CGPoint at = field_->convertPointToView({button.midX(), button.midY()}, nullptr);

    delegate_->allowClear = false;
    clock_.advanceBy(1);
    touches_.tap(at);
    EXPECT_EQ(field_->text(), "abc");
    delegate_->allowClear = true;
    log_.clear();
    clock_.advanceBy(1);
    touches_.tap(at);
    // Clearing has its own question, so no "change" entry appears although the text goes from
    // three characters to none. The target and the observers hear it as they hear typing.
    EXPECT_EQ(log_, (Log{"shouldClear", "event changed", UITextFieldTextDidChangeNotification}));
    EXPECT_EQ(field_->text(), "");
    EXPECT_TRUE(field_->clearButton()->isHidden());  // nothing left to clear

    // Always shown: a tap on it while not editing starts the editing first.
    field_->resignFirstResponder();
    field_->setText("xyz");
    field_->setClearButtonMode(UITextFieldViewModeAlways);
    window_->layoutIfNeeded();
    log_.clear();
    clock_.advanceBy(1);
    // The point found earlier still serves, as the field has not moved. This one tap has to do two
    // things: begin the editing and clear the text.
    touches_.tap(at);
    EXPECT_EQ(log_.front(), "shouldBegin");
    EXPECT_TRUE(field_->isEditing());
    EXPECT_EQ(field_->text(), "");
}

TEST_F(UITextFieldTest, TheLeftViewSitsAtTheStartByItsModeAndTheTextFollowsIt) {
    auto icon = std::make_shared<UIView>(CGRect::make(0, 0, 24, 16));
    field_->setLeftView(icon);
    field_->setLeftViewMode(UITextFieldViewModeAlways);
    window_->layoutIfNeeded();
    EXPECT_EQ(icon->superview(), field_);
    // The icon keeps its size and is centred in height: (30 - 16) / 2 = 7.
    EXPECT_EQ(icon->frame(), CGRect::make(0, 7, 24, 16));
    EXPECT_FALSE(icon->isHidden());
    // The text starts right where the icon ends, at its width of 24.
    EXPECT_EQ(field_->textRectForBounds(field_->bounds()).minX(), 24);

    field_->setLeftViewMode(UITextFieldViewModeWhileEditing);
    // The new mode takes effect at once, with no layout pass in between, and the text area gets
    // the icon's 24 points back.
    EXPECT_TRUE(icon->isHidden());
    EXPECT_EQ(field_->textRectForBounds(field_->bounds()).minX(), 0);
    field_->becomeFirstResponder();
    EXPECT_FALSE(icon->isHidden());
}

TEST_F(UITextFieldTest, LeavingTheWindowEndsTheEditing) {
    field_->becomeFirstResponder();
    log_.clear();
    field_->removeFromSuperview();
    // Removal ends the editing by the same steps, in the same order, as a forced end.
    EXPECT_EQ(log_,
              (Log{"shouldEnd", "didEnd", "event end", UITextFieldTextDidEndEditingNotification,
                   UIKeyboardWillHideNotification}));
    EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
}

TEST_F(UITextFieldTest, OnlyAnEnabledFieldInAWindowEdits) {
    // Never added to a window. It has no delegate either, so the refusal comes from the field
    // itself.
    auto loose = std::make_shared<UITextField>(CGRect::make(0, 0, 100, 30));
    EXPECT_FALSE(loose->becomeFirstResponder());
    field_->setEnabled(false);
    EXPECT_FALSE(field_->becomeFirstResponder());
    touches_.tap({100, 55});
    EXPECT_FALSE(field_->isEditing());
    // The disabled field turns down both the direct call and the tap before asking the delegate;
    // otherwise "shouldBegin" would be here.
    EXPECT_TRUE(log_.empty());
    // Typing without editing changes nothing.
    field_->insertText("x");
    EXPECT_EQ(field_->text(), "");
}

// While the field edits, a caret stands where typing goes in: after the text's end, by the
// alignment, at the start of an empty field; it goes when the editing ends.
TEST_F(UITextFieldTest, ACaretStandsWhereTypingGoesInWhileEditing) {
    field_->setText("中文");
    // Text alone gives no caret: the rectangle is zero until the field edits.
    EXPECT_EQ(field_->caretRect(), CGRectZero);
    const CGRect box = field_->convertRectToView(field_->bounds(), nullptr);
    // The baseline: nothing in the field has the tint colour yet, so what is counted later comes
    // from editing.
    EXPECT_EQ(tintBlueIn(*window_->renderImage(), box), 0);

    // Measured with the field's own font, so the expected positions follow the font rather than
    // fixed numbers.
    const CGFloat textWidth =
        sizeWithAttributes("中文", {{NSFontAttributeName, field_->font()}}).width;
    const CGRect area = field_->editingRectForBounds(field_->bounds());
    struct Case {
        const char* name;
        NSTextAlignment alignment;
        const char* text;
        CGFloat x;
    };
    // Centred text of width w reaches from midX - w/2 to midX + w/2, so the caret stands at the
    // right end. With empty text w is 0 and the caret is at midX itself.
    const Case kCases[] = {
        {.name = "after the text",
         .alignment = NSTextAlignment::Natural,
         .text = "中文",
         .x = area.minX() + textWidth},
        {.name = "centred text",
         .alignment = NSTextAlignment::Center,
         .text = "中文",
         .x = area.midX() + textWidth / 2},
        {.name = "empty, at the start",
         .alignment = NSTextAlignment::Natural,
         .text = "",
         .x = area.minX()},
        {.name = "empty and centred",
         .alignment = NSTextAlignment::Center,
         .text = "",
         .x = area.midX()},
    };
    // Editing starts once, before the loop, so each case also checks that the caret follows a text
    // or alignment changed during editing.
    field_->becomeFirstResponder();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        field_->setTextAlignment(c.alignment);
        field_->setText(c.text);
        const CGRect caret = field_->caretRect();
        EXPECT_NEAR(caret.minX(), c.x, 0.01);
        // The descender is negative, so subtracting it adds the part below the baseline: 12 and -3
        // would give 15.
        EXPECT_NEAR(caret.height(), field_->font()->ascender() - field_->font()->descender(), 0.01);
        EXPECT_GT(caret.minY(), area.minY());
        EXPECT_LT(caret.maxY(), area.maxY());
        // Drawn there in the tint colour, and nowhere else.
        auto image = window_->renderImage();
        const CGRect drawn = field_->convertRectToView(caret, nullptr);
        // Two points are trimmed from the top and the bottom, so the count rests on the body of
        // the caret and not on its ends.
        EXPECT_GT(tintBlueIn(*image, drawn.inset(0, 2)), 10);
        // The caret's rectangle is widened by a point on each side to take in soft edges. Equal
        // counts mean that no tint lies elsewhere in the field.
        EXPECT_EQ(tintBlueIn(*image, box), tintBlueIn(*image, drawn.inset(-1, -1)));
    }
    field_->resignFirstResponder();
    EXPECT_EQ(tintBlueIn(*window_->renderImage(), box), 0);
}

}  // namespace
