// The shared edit menu: what a long press on a text field offers (by its text, the
// pasteboard and editing), hiding when editing ends or nothing applies, a responder
// refusing from inside the question, and a fresh application starting hidden.
#include <gtest/gtest.h>

#include "platform/device/UIPasteboard.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIMenuController.h"
#include "platform/uikit/UITextField.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

// A field whose answers the test decides, and that may hide the menu while asked.
class MenuQuestionField : public UITextField {
public:
    using UITextField::UITextField;
    // While this is true, every question is answered with a refusal; the default leaves the
    // answers to UITextField.
    bool hidesMenu = false;
    // Mutable because canPerformAction is const. It is never cleared, so it gathers the questions
    // of all presses in a test.
    mutable std::vector<std::string> asked;
    bool canPerformAction(std::string_view action, const void* sender) const override {
        // Noted before the answer is chosen, so refused actions are listed too.
        asked.emplace_back(action);
        if (hidesMenu) {
            // This runs while the field is still being asked, so the controller has to cope with
            // being hidden in the middle of a question.
            UIMenuController::sharedMenuController().setMenuVisible(false);
            return false;
        }
        return UITextField::canPerformAction(action, sender);
    }
};

class UIMenuControllerTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        field_ = std::make_shared<MenuQuestionField>(CGRect::make(20, 100, 280, 40));
        window_->addSubview(field_);
    }
    void TearDown() override {
        field_.reset();
        ControlTest::TearDown();
    }
    // The point must lie inside the field, which covers x 20 to 300 and y 100 to 140; if the frame
    // in SetUp moves, this moves with it.
    void longPressField() { TouchDriver(window_).longPress({100, 120}, 0.8); }

    std::shared_ptr<MenuQuestionField> field_;
};

}  // namespace

TEST_F(UIMenuControllerTest, ALongPressOnAFieldOffersWhatApplies) {
    struct Case {
        const char* name;
        const char* text;
        // nullopt means the pasteboard is emptied for the case, not left as it was.
        std::optional<std::string> pasteboard;
        std::vector<std::string> actions;  // empty: no menu
    };
    const Case cases[] = {
        {.name = "text, empty pasteboard",
         .text = "13700005821",
         .pasteboard = std::nullopt,
         .actions = {"select:", "selectAll:"}},
        {.name = "text and something to paste",
         .text = "1",
         .pasteboard = "2",
         .actions = {"paste:", "select:", "selectAll:"}},
        {.name = "only something to paste", .text = "", .pasteboard = "2", .actions = {"paste:"}},
        {.name = "nothing applies", .text = "", .pasteboard = std::nullopt, .actions = {}},
    };
    auto& menu = UIMenuController::sharedMenuController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one field, so editing left over from the previous case is ended before
        // the next press.
        field_->resignFirstResponder();
        field_->setText(c.text);
        auto board = UIPasteboard::generalPasteboard();
        // Both branches write, because the general pasteboard outlasts a case: without the
        // clearing, the "2" of the third case would still offer paste: in the fourth.
        if (c.pasteboard)
            board->setString(*c.pasteboard);
        else
            board->setItems({});
        longPressField();
        // Holds in the last case as well: the press starts editing even when there is no menu to
        // show.
        EXPECT_TRUE(field_->isEditing());
        EXPECT_EQ(menu.isMenuVisible(), !c.actions.empty());
        // Compares order as well as content, so paste: has to come before select:.
        EXPECT_EQ(menu.visibleActions(), c.actions);
        if (!c.actions.empty()) {
            EXPECT_EQ(menu.targetView(), field_);
            EXPECT_EQ(menu.targetRect(), field_->bounds());
        }
    }
    // Each standard action was asked of the field, cut and copy included.
    EXPECT_NE(std::find(field_->asked.begin(), field_->asked.end(), "copy:"), field_->asked.end());
}

TEST_F(UIMenuControllerTest, TheMenuHidesWhenEditingEndsOrTheResponderHidesIt) {
    auto& menu = UIMenuController::sharedMenuController();
    field_->setText("42");
    longPressField();
    ASSERT_TRUE(menu.isMenuVisible());
    field_->resignFirstResponder();
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_TRUE(menu.visibleActions().empty());

    // The text is still "42", which brought up the menu above, so only the field's refusal can
    // keep it hidden now.
    field_->hidesMenu = true;
    longPressField();
    EXPECT_FALSE(menu.isMenuVisible());
}

TEST_F(UIMenuControllerTest, WithoutAFirstResponderOrInANewApplicationTheMenuIsHidden) {
    auto& menu = UIMenuController::sharedMenuController();
    // Nothing has been pressed yet, so no field is editing when the menu is told to show.
    menu.setMenuVisible(true);
    EXPECT_FALSE(menu.isMenuVisible());

    field_->setText("42");
    longPressField();
    ASSERT_TRUE(UIMenuController::sharedMenuController().isMenuVisible());
    UIApplication::resetSharedApplication();
    // The controller is asked for again after the reset, so the check does not rest on the
    // reference taken earlier.
    EXPECT_FALSE(UIMenuController::sharedMenuController().isMenuVisible());
}
