// The profile panel against the seeded local server, signed in as lin, on the virtual clock.
// Groups: opening (the blurred backdrop, the fade in, the focused name); what closes it
// without a request (return with nothing changed, a tap on the backdrop); the name checks;
// saving a name (the own user saved, the host told, the user page's flag, the fade out) and
// the server's refusal; the avatar (a cancelled picker keeps it, also through a rename; a
// picked picture is uploaded and the new addresses taken; with nobody to present the picker
// the panel stays on top); the keyboard's 完成 key saves; on
// each phone screen, the name field and its hint above the keyboard and a refusal clear of
// them.
#include "app/AccountManager.h"
#include "app/GlobalToDo.h"
#include "app/User.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "screens/EditMyInfoView.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PhoneScreens.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVCircleLoadFullScreenView.h"

namespace {

// A screen that hosts the panel: it presents the photo picker and hears the saves.
class EditInfoHostScreen : public UIViewController, public EditMyInfoViewDelegate {
public:
    void didEditMyInfo() override { ++edits; }
    int edits = 0;
};

// A delegate that hears the saves but is no screen: it has nothing to present a picker with.
class EditInfoListener : public EditMyInfoViewDelegate {
public:
    void didEditMyInfo() override {}
};

std::string editInfoRepeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

}  // namespace

class EditMyInfoViewTest : public ListScreenTest {
protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        host_ = std::make_shared<EditInfoHostScreen>();
        window_->setRootViewController(host_);
        settle();
        proxy_->clearSent();
    }
    void TearDown() override {
        advance(3);
        QVCircleLoadFullScreenView::hide();
        panel_.reset();
        host_.reset();
        ListScreenTest::TearDown();
    }
    // The panel as the settings screen opens it, faded in.
    void openPanel() {
        panel_ = EditMyInfoView::initWithFrame(window_->bounds());
        ASSERT_TRUE(panel_);
        panel_->setDelegate(host_);
        window_->addSubview(panel_);
        advance(0.4);
    }
    void typeName(const std::string& name) { panel_->tfield_userName.lock()->setText(name); }
    // The return key of the name field.
    void pressReturn() {
        panel_->tfield_userName.lock()->sendActionsForControlEvents(
            UIControlEventEditingDidEndOnExit);
    }
    // Return, then the reply handled (the busy overlay gone again).
    void saveAndWait() {
        pressReturn();
        EXPECT_TRUE(busy()) << "the window is covered while saving";
        ASSERT_TRUE(proxy_->waitForSent(1));
        ASSERT_TRUE(waitFor([] { return !busy(); }));
    }
    static bool busy() {
        auto overlay = QVCircleLoadFullScreenView::sharedView();
        return overlay && overlay->superview();
    }
    // Taps the avatar and cancels or picks in the picker it opened.
    void choosePicture(const std::shared_ptr<UIImage>& picture) {
        const CGRect avatar = panel_->topImageView.lock()->convertRectToView(
            panel_->topImageView.lock()->bounds(), nullptr);
        touches_.tap({avatar.midX(), avatar.midY()});
        advance(0.6);
        auto picker =
            std::dynamic_pointer_cast<UIImagePickerController>(host_->presentedViewController());
        ASSERT_TRUE(picker) << "the host presents the picker";
        EXPECT_EQ(window_->subviews().front().get(), panel_.get()) << "sent behind the picker";
        if (picture)
            picker->finishPicking(picture, /*edited=*/true);
        else
            picker->cancel();
        advance(0.6);
        EXPECT_FALSE(host_->presentedViewController());
        EXPECT_EQ(window_->subviews().back().get(), panel_.get()) << "on top again";
        EXPECT_TRUE(panel_->tfield_userName.lock()->isFirstResponder());
        EXPECT_TRUE(inWindow());
    }
    bool inWindow() const { return panel_->superview() != nullptr; }

    std::shared_ptr<EditInfoHostScreen> host_;
    std::shared_ptr<EditMyInfoView> panel_;
    TouchDriver touches_;
};

TEST_F(EditMyInfoViewTest, OpensBlurredFadesInAndReturnWithoutAChangeClosesWithoutARequest) {
    panel_ = EditMyInfoView::initWithFrame(window_->bounds());
    ASSERT_TRUE(panel_);
    panel_->setDelegate(host_);
    window_->addSubview(panel_);
    clock_.advanceBy(0.01);
    EXPECT_LT(panel_->layer()->presentationLayer()->opacity(), 0.2) << "fading in from 0";
    auto backdrop = panel_->backgroundImageView.lock();
    ASSERT_TRUE(backdrop->image());
    EXPECT_EQ(backdrop->image()->size().width, 375);
    EXPECT_TRUE(backdrop->isUserInteractionEnabled());
    EXPECT_TRUE(panel_->tfield_userName.lock()->isFirstResponder());
    EXPECT_EQ(panel_->tfield_userName.lock()->text(), "林间");
    advance(0.4);
    EXPECT_EQ(panel_->alpha(), 1);

    typeName(" 林间\t");  // the same name once trimmed
    pressReturn();
    advance(0.4);
    EXPECT_FALSE(inWindow());
    EXPECT_FALSE(busy());
    EXPECT_TRUE(proxy_->sent().empty());
    EXPECT_EQ(host_->edits, 0);
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kJustReloadUserImageAndUserName).has_value());
}

TEST_F(EditMyInfoViewTest, ATapOnTheBackdropClosesWithoutSaving) {
    openPanel();
    typeName("新名字");
    touches_.tap({300, 600});
    advance(0.4);
    EXPECT_FALSE(inWindow());
    EXPECT_TRUE(proxy_->sent().empty());
    EXPECT_EQ(me_->userName, "林间");
}

TEST_F(EditMyInfoViewTest, RefusesABlankNameAndOneOver80Units) {
    openPanel();
    struct Case {
        const char* name;
        std::string typed;
        const char* refusal;
    };
    const Case cases[] = {
        {"spaces and tabs", " \t  ", "用户名不能为空"},
        {"81 units", editInfoRepeated("名", 81), "用户名过长"},
        {"41 pairs are 82 units", editInfoRepeated("😀", 41), "用户名过长"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typeName(c.typed);
        pressReturn();
        EXPECT_EQ(notices(), std::vector<std::string>{c.refusal});
        EXPECT_FALSE(busy());
        advance(0.9);
        EXPECT_EQ(notices().size(), 1u);
        advance(0.5);
        EXPECT_TRUE(notices().empty()) << "shown for 1 s";
        EXPECT_TRUE(inWindow());
    }
    EXPECT_TRUE(proxy_->sent().empty());
}

TEST_F(EditMyInfoViewTest, EightyUnitsGoToTheServerWhoseRefusalShowsAndChangesNothing) {
    openPanel();
    const std::string name = editInfoRepeated("名", 80);
    typeName("  " + name + " ");
    saveAndWait();
    const std::vector<SentRequest> sent = proxy_->sentTo("updateuserinfo_np");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"username", name}, {"v", "2"}}));
    const std::vector<std::string> shown = notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "用户名过长") << "the server's text (its names are at most 12 units)";
    for (const auto& view : window_->subviews()) {
        if (auto notice = std::dynamic_pointer_cast<QVTextNotificationView>(view)) {
            EXPECT_EQ(notice->position, 1);
        }
    }
    advance(1.9);
    EXPECT_EQ(notices().size(), 1u);
    advance(0.4);
    EXPECT_TRUE(notices().empty()) << "shown for 2 s";
    EXPECT_TRUE(inWindow());
    EXPECT_EQ(panel_->tfield_userName.lock()->text(), "  " + name + " ");
    EXPECT_EQ(me_->userName, "林间");
    EXPECT_EQ(host_->edits, 0);
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kJustReloadUserImageAndUserName).has_value());
}

TEST_F(EditMyInfoViewTest, ARenameIsSavedTheHostToldTheUserPageFlaggedAndThePanelFades) {
    const std::string smallBefore = me_->smallAvatarPath;
    openPanel();
    typeName(" 林间小舍 ");
    saveAndWait();
    const std::vector<SentRequest> sent = proxy_->sentTo("updateuserinfo_np");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields,
              (std::map<std::string, std::string>{{"username", "林间小舍"}, {"v", "2"}}));
    EXPECT_EQ(me_->userName, "林间小舍");
    EXPECT_EQ(me_->smallAvatarPath, smallBefore) << "the avatar stays";
    EXPECT_EQ(host_->edits, 1);
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kJustReloadUserImageAndUserName), Value(1));
    EXPECT_TRUE(inWindow()) << "fading";
    advance(0.3);
    EXPECT_FALSE(inWindow());
    EXPECT_EQ(proxy_->userPage("1").first->userName, "林间小舍");

    DeviceFolder::resetSharedInstances();
    EXPECT_EQ(AccountManager::sharedAccountManager()->mySelf()->userName, "林间小舍") << "saved";
}

// Cancelling the picker chooses nothing: the avatar stays in the panel, and a rename saved
// afterwards leaves it on the server and in the own user.
TEST_F(EditMyInfoViewTest, ACancelledPickerKeepsTheAvatarThroughARename) {
    const std::string smallBefore = me_->smallAvatarPath, largeBefore = me_->largeAvatarPath;
    ASSERT_FALSE(smallBefore.empty()) << "lin has an avatar on the server";
    openPanel();
    auto avatar = panel_->topImageView.lock();
    ASSERT_TRUE(waitFor([&] { return avatar->image() != nullptr; }));
    const std::shared_ptr<UIImage> shown = avatar->image();
    choosePicture(nullptr);
    EXPECT_EQ(avatar->image(), shown) << "the avatar is still shown";
    EXPECT_FALSE(panel_->hasChangedAvatar());
    writePicture(*window_->renderImage(), "EditMyInfoView-picker-cancelled.png");

    typeName("林间小舍");
    saveAndWait();
    const std::vector<SentRequest> sent = proxy_->sentTo("updateuserinfo_np");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields,
              (std::map<std::string, std::string>{{"username", "林间小舍"}, {"v", "2"}}));
    EXPECT_TRUE(proxy_->sentTo("updateuserinfo").empty());
    EXPECT_FALSE(panel_->setImageNil());
    EXPECT_EQ(me_->smallAvatarPath, smallBefore);
    EXPECT_EQ(me_->largeAvatarPath, largeBefore);
    const std::shared_ptr<User> server = proxy_->userPage("1").first;
    EXPECT_EQ(server->userName, "林间小舍");
    EXPECT_EQ(server->smallAvatarPath, smallBefore) << "the server keeps the avatar";
    EXPECT_EQ(server->largeAvatarPath, largeBefore);
}

// Cancelling with the old name changes nothing: return closes the panel without a request.
TEST_F(EditMyInfoViewTest, ACancelledPickerWithTheOldNameSavesNothing) {
    openPanel();
    choosePicture(nullptr);
    pressReturn();
    advance(0.4);
    EXPECT_FALSE(inWindow());
    EXPECT_TRUE(proxy_->sent().empty());
    EXPECT_EQ(host_->edits, 0);
}

// A tap inside the name field, on its placeholder in the middle, focuses the field and keeps
// the panel and what was typed; the panel's close tap takes only taps beside its controls.
TEST_F(EditMyInfoViewTest, ATapInTheNameFieldFocusesItAndKeepsThePanel) {
    openPanel();
    auto field = panel_->tfield_userName.lock();
    typeName("");
    field->resignFirstResponder();
    const CGRect box = field->convertRectToView(field->bounds(), nullptr);
    touches_.tap({box.midX(), box.midY()});
    advance(0.4);
    ASSERT_TRUE(inWindow()) << "the panel stays";
    EXPECT_TRUE(field->isFirstResponder());
    typeName("新名字");
    touches_.tap({box.maxX() - 6, box.midY()});
    advance(0.4);
    ASSERT_TRUE(inWindow());
    EXPECT_EQ(field->text(), "新名字");
    EXPECT_TRUE(proxy_->sent().empty());
}

TEST_F(EditMyInfoViewTest, APickedPictureIsUploadedAndTheNewAddressesTaken) {
    openPanel();
    auto picture = UIImage::imageNamed("app-vk-400");
    ASSERT_TRUE(picture);
    choosePicture(picture);
    EXPECT_TRUE(panel_->topImageView.lock()->image());
    saveAndWait();
    const std::vector<SentRequest> sent = proxy_->sentTo("updateuserinfo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].isMultipart());
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"username", "林间"}}))
        << "no \"v\" in an upload";
    ASSERT_EQ(sent[0].files.size(), 1u);
    const SentRequest::FilePart& part = sent[0].files.at("pic");
    EXPECT_EQ(part.fileName, "pic.jpg");
    EXPECT_EQ(part.contentType, "image/jpeg");
    EXPECT_LE(part.bytes.size(), 81920u);
    EXPECT_TRUE(part.bytes.starts_with("\xFF\xD8"));
    EXPECT_TRUE(proxy_->sentTo("updateuserinfo_np").empty());

    const std::shared_ptr<User> server = proxy_->userPage("1").first;
    EXPECT_FALSE(me_->smallAvatarPath.empty());
    EXPECT_FALSE(me_->largeAvatarPath.empty());
    EXPECT_EQ(me_->smallAvatarPath, server->smallAvatarPath);
    EXPECT_EQ(me_->largeAvatarPath, server->largeAvatarPath);
    EXPECT_FALSE(panel_->setImageNil());
    EXPECT_EQ(host_->edits, 1);
}

// With a delegate that cannot present the picker, a tap on the avatar opens nothing and the
// panel stays on top of the window, where the user can still type and close it: sent behind
// the host's view it would be hidden with the keyboard still up.
TEST_F(EditMyInfoViewTest, AnAvatarTapWithNobodyToPresentThePickerKeepsThePanelOnTop) {
    openPanel();
    auto listener = std::make_shared<EditInfoListener>();
    panel_->setDelegate(listener);
    auto avatar = panel_->topImageView.lock();
    const CGRect box = avatar->convertRectToView(avatar->bounds(), nullptr);
    touches_.tap({box.midX(), box.midY()});
    advance(0.6);
    EXPECT_FALSE(host_->presentedViewController());
    ASSERT_TRUE(inWindow());
    EXPECT_EQ(window_->subviews().back().get(), panel_.get()) << "still on top";
    auto close = panel_->button_close.lock();
    const CGRect closeBox = close->convertRectToView(close->bounds(), nullptr);
    touches_.tap({closeBox.midX(), closeBox.midY()});
    advance(0.4);
    EXPECT_FALSE(inWindow()) << "the close button still reaches it";
    EXPECT_TRUE(proxy_->sent().empty());
}

// The hint says "按完成保存": the keyboard that comes up for the name has a 完成 key, and a
// finger on it saves the name; the caret shows where the name is typed.
TEST_F(EditMyInfoViewTest, TheKeyboardsDoneKeySavesTheName) {
    openPanel();
    ASSERT_TRUE(panel_->tfield_userName.lock()->isFirstResponder());
    advance(0.3);  // the keyboard is up
    auto keyboard = UIKeyboard::window();
    ASSERT_TRUE(keyboard);
    std::shared_ptr<UIView> done;
    std::vector<std::shared_ptr<UIView>> stack{keyboard};
    while (!stack.empty() && !done) {
        auto view = stack.back();
        stack.pop_back();
        if (view->hasSetAccessibilityLabel() && view->accessibilityLabel() == "完成") done = view;
        for (const auto& sub : view->subviews()) stack.push_back(sub);
    }
    ASSERT_TRUE(done) << "the return key reads 完成";
    // The avatar comes from the server on its own: the picture waits for it.
    ASSERT_TRUE(waitFor([&] { return panel_->topImageView.lock()->image() != nullptr; }));
    auto screen = UIScreen::mainScreen()->snapshotImage();
    writePicture(*screen, "EditMyInfoKeyboard.png");
    // The caret stands in the name field: the tint's blue, found nowhere else on the panel.
    auto field = panel_->tfield_userName.lock();
    const CGRect box = field->convertRectToView(field->bounds(), nullptr);
    int caret = 0;
    for (double y = box.minY(); y < box.maxY(); y += 0.5)
        for (double x = box.minX(); x < box.maxX(); x += 0.5)
            caret += colorsNear(pixelAt(*screen, x, y), 0xFF007AFF, 40);
    EXPECT_GT(caret, 20);

    panel_->tfield_userName.lock()->setText("林间小舍");
    const CGRect key = done->convertRectToView(done->bounds(), nullptr);
    TouchDriver(keyboard).tap({key.midX(), key.midY()});
    ASSERT_TRUE(proxy_->waitForSent(1));
    ASSERT_TRUE(waitFor([] { return !busy(); }));
    EXPECT_EQ(me_->userName, "林间小舍");
}

// ---- On every phone screen

class EditMyInfoOnEveryScreen : public EditMyInfoViewTest, public PhoneScreenParam {
protected:
    void SetUp() override {
        usePhoneScreen(GetParam());
        EditMyInfoViewTest::SetUp();
    }
    static CGRect onScreen(const UIView& view) {
        return view.convertRectToView(view.bounds(), nullptr);
    }
};

// The panel opens with the name focused: the field and the hint that names the saving key
// show whole above the keyboard and below the close button; a refused name's toast lies
// clear of them and of the keyboard.
TEST_P(EditMyInfoOnEveryScreen, TheNameFieldAndItsHintShowAboveTheKeyboard) {
    const PhoneScreen& phone = GetParam();
    ASSERT_EQ(window_->bounds().size, (CGSize{phone.width, phone.height}));
    openPanel();
    advance(1);
    auto field = panel_->tfield_userName.lock();
    ASSERT_TRUE(field->isFirstResponder());
    const CGRect keyboard = UIKeyboard::frame();
    ASSERT_FALSE(keyboard.isEmpty());
    const CGRect close = onScreen(*panel_->button_close.lock());
    const CGRect name = onScreen(*field);
    const CGRect hint = onScreen(*panel_->hintLabel.lock());
    for (const auto& [what, box] : {std::pair{"name", name}, std::pair{"hint", hint}}) {
        SCOPED_TRACE(what);
        EXPECT_LE(box.maxY(), keyboard.minY());
        EXPECT_GE(box.minY(), close.maxY());
    }
    EXPECT_FALSE(name.intersects(hint));
    EXPECT_FALSE(close.intersects(onScreen(*panel_->topImageView.lock())));
    ASSERT_TRUE(waitFor([&] { return panel_->topImageView.lock()->image() != nullptr; }));
    writePicture(*UIScreen::mainScreen()->snapshotImage(),
                 phonePictureName("profile-keyboard", phone));

    typeName(" ");
    pressReturn();
    ASSERT_EQ(notices(), std::vector<std::string>{EditMyInfoView::kEmptyNameMessage});
    for (const auto& view : window_->subviews()) {
        auto toast = std::dynamic_pointer_cast<QVTextNotificationView>(view);
        if (!toast) continue;
        toast->layoutIfNeeded();
        const CGRect box = onScreen(*toast->outterView.lock());
        for (const CGRect& other : {name, hint, keyboard, close})
            EXPECT_FALSE(box.intersects(other));
    }
    if (phone.height < 500)
        writePicture(*UIScreen::mainScreen()->snapshotImage(), "profile-refusal-320x480.png");
    advance(1.5);
    panel_->onTapClose();
    field->resignFirstResponder();
    advance(1);
}

INSTANTIATE_TEST_SUITE_P(Phones, EditMyInfoOnEveryScreen, kPhoneScreens, phoneScreenName);
