// The login screen against the seeded local server, on the virtual clock. Groups: the input
// checks (what is refused with which message, and what is sent, trimmed); logging in and
// registering (what the own user, the books, the saved session and the launch screen's
// flag become, or stay, for each outcome); the return key and the panels' cross-fade; the
// privacy link; the pictures of both panels; on each phone screen, the layout (no line over
// another), the focused field and what completes it above the keyboard, and the messages
// clear of the form.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/GlobalToDo.h"
#include "app/User.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"
#include "screens/LoginViewController.h"
#include "screens/SingleWebPageViewController.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/DevServerProxy.h"
#include "tests/support/PhoneScreens.h"
#include "tests/support/TestHTTPServer.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVTextNotificationView.h"

namespace {

class LoginViewControllerTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        server_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(server_->started()) << server_->startError();
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        root_ = std::make_shared<UIViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        if (root_->presentedViewController()) root_->dismissViewControllerAnimated(false);
        clock_.advanceBy(5);  // toasts and animations run out
        QVCircleLoadFullScreenView::hide();
        screen_.reset();
        window_.reset();
        root_.reset();
        server_.reset();
        UIKitTest::TearDown();
    }

    // The screen as the launch screen presents it.
    void open() {
        screen_ = std::make_shared<LoginViewController>();
        root_->presentViewController(std::make_shared<UINavigationController>(screen_), true);
        clock_.advanceBy(1);
        ASSERT_TRUE(screen_->isVisible());
    }
    bool isOpen() const { return root_->presentedViewController() != nullptr; }

    void fillLogin(const std::string& mail, const std::string& password) {
        screen_->mailTextField.lock()->setText(mail);
        screen_->passwordTextField.lock()->setText(password);
    }
    void fillRegistration(const std::string& nick, const std::string& mail,
                          const std::string& password) {
        screen_->r_nickNameTextField.lock()->setText(nick);
        screen_->r_mailTextField.lock()->setText(mail);
        screen_->r_passwordTextField.lock()->setText(password);
    }
    void tapView(const std::shared_ptr<UIView>& view) {
        ASSERT_TRUE(view);
        const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
        touches_.tap({frame.midX(), frame.midY()});
    }
    // Runs the main run loop until the request to endpoint has been answered and handled
    // (the busy overlay is gone again).
    // The server works in real time: a busy machine may take some seconds.
    void waitForReply(const std::string& endpoint) {
        ASSERT_TRUE(clock_.runUntil([&] { return !server_->sentTo(endpoint).empty(); }, 60));
        ASSERT_TRUE(clock_.runUntil([] { return !loginBusy(); }, 60));
    }
    static bool loginBusy() {
        auto overlay = QVCircleLoadFullScreenView::sharedView();
        return overlay && overlay->superview();
    }
    // The messages the toasts on the window show now.
    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& view : window_->subviews())
            if (auto toast = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = toast->messageLabel.lock()) texts.push_back(label->text());
        return texts;
    }

    std::unique_ptr<DevServerProxy> server_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<LoginViewController> screen_;
    TouchDriver touches_;
};

// One row of the input checks: which panel, its input, and the message it gets (empty: the
// request goes out, with the fields trimmed as in sent).
struct LoginCheckCase {
    const char* name;
    bool registering;
    const char* mail;
    const char* password;
    const char* nick;
    const char* message;
    const char* sentMail = "";
    const char* sentPassword = "";
    const char* sentNick = "";
};

const LoginCheckCase kLoginCheckCases[] = {
    {.name = "login, blanks and tabs trimmed, empty password sent",
     .registering = false,
     .mail = " \tlin@vesk.test\t ",
     .password = "",
     .nick = "",
     .message = "",
     .sentMail = "lin@vesk.test",
     .sentPassword = ""},
    {.name = "login, empty address",
     .registering = false,
     .mail = "  ",
     .password = "x",
     .nick = "",
     .message = "邮箱格式不正确"},
    {.name = "login, no dot in the domain",
     .registering = false,
     .mail = "lin@vesk",
     .password = "x",
     .nick = "",
     .message = "邮箱格式不正确"},
    {.name = "login, last label of 1 letter",
     .registering = false,
     .mail = "lin@vesk.t",
     .password = "x",
     .nick = "",
     .message = "邮箱格式不正确"},
    {.name = "login, last label of 7 letters",
     .registering = false,
     .mail = "lin@vesk.testing",
     .password = "x",
     .nick = "",
     .message = "邮箱格式不正确"},
    {.name = "login, last label of 6 letters",
     .registering = false,
     .mail = "a@b.museum",
     .password = " pw ",
     .nick = "",
     .message = "",
     .sentMail = "a@b.museum",
     .sentPassword = "pw"},
    {.name = "registering, bad address and short password: the address wins",
     .registering = true,
     .mail = "nobody",
     .password = "1",
     .nick = "",
     .message = "邮箱格式不正确"},
    {.name = "registering, password of 5",
     .registering = true,
     .mail = "new@vesk.test",
     .password = "12345",
     .nick = "新人",
     .message = "密码太短"},
    {.name = "registering, password of 5 once trimmed",
     .registering = true,
     .mail = "new@vesk.test",
     .password = " 12345\t",
     .nick = "新人",
     .message = "密码太短"},
    {.name = "registering, blank nickname",
     .registering = true,
     .mail = "new@vesk.test",
     .password = "123456",
     .nick = " \t ",
     .message = "用户名无效"},
    {.name = "registering, nickname of 13",
     .registering = true,
     .mail = "new@vesk.test",
     .password = "123456",
     .nick = "一二三四五六七八九十一二三",
     .message = "用户名过长"},
    {.name = "registering, 7 emoji are 14 UTF-16 units",
     .registering = true,
     .mail = "new@vesk.test",
     .password = "123456",
     .nick = "😀😀😀😀😀😀😀",
     .message = "用户名过长"},
    {.name = "registering, password of 6 and nickname of 12",
     .registering = true,
     .mail = " new@vesk.test ",
     .password = "123456",
     .nick = " 一二三四五六七八九十一二 ",
     .message = "",
     .sentMail = "new@vesk.test",
     .sentPassword = "123456",
     .sentNick = "一二三四五六七八九十一二"},
    {.name = "registering, 6 emoji are 12 UTF-16 units",
     .registering = true,
     .mail = "new@vesk.test",
     .password = "123456",
     .nick = "😀😀😀😀😀😀",
     .message = "",
     .sentMail = "new@vesk.test",
     .sentPassword = "123456",
     .sentNick = "😀😀😀😀😀😀"},
};

}  // namespace

TEST_F(LoginViewControllerTest, ChecksTheInputBeforeAnythingIsSent) {
    open();
    // Every request that passes is refused, so the screen stays for the next row.
    server_->setResponder([](const SentRequest&) {
        return DevServerProxy::Reply::json(Value::dictionary({{"errormsg", "拒绝"}}), 400);
    });
    for (const LoginCheckCase& c : kLoginCheckCases) {
        SCOPED_TRACE(c.name);
        server_->clearSent();
        if (c.registering) {
            fillRegistration(c.nick, c.mail, c.password);
            screen_->onRegister();
        } else {
            fillLogin(c.mail, c.password);
            screen_->onTapLogin();
        }
        const char* endpoint = c.registering ? "veskregister" : "vesklogin";
        if (*c.message) {
            EXPECT_EQ(toasts(), std::vector<std::string>{c.message});
            EXPECT_FALSE(loginBusy());
            clock_.advanceBy(3);
            EXPECT_TRUE(server_->sent().empty());
        } else {
            EXPECT_TRUE(loginBusy());
            waitForReply(endpoint);
            const std::vector<SentRequest> sent = server_->sentTo(endpoint);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].method, "POST");
            std::map<std::string, std::string> expected{
                {"ac", c.sentMail}, {"p", c.sentPassword}, {"v", "2"}};
            if (c.registering) expected["username"] = c.sentNick;
            EXPECT_EQ(sent[0].fields, expected);
            clock_.advanceBy(3);
        }
        EXPECT_TRUE(isOpen());
    }
}

TEST_F(LoginViewControllerTest, LinsLoginRefillsTheOwnUserReplacesTheBooksAndCloses) {
    auto accounts = AccountManager::sharedAccountManager();
    const std::shared_ptr<User> me = accounts->mySelf();
    auto stale = std::make_shared<Book>();
    stale->bookId = "99";
    accounts->myBooks().push_back(stale);
    open();
    fillLogin("lin@vesk.test", "linjian-2015");
    testing::internal::CaptureStderr();
    tapView(screen_->loginBtn.lock());
    EXPECT_TRUE(loginBusy());
    waitForReply("vesklogin");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("linjian-2015"), std::string::npos) << "the password was logged";

    EXPECT_EQ(accounts->mySelf(), me);  // the same object, refilled
    EXPECT_EQ(me->uid, "1");
    EXPECT_EQ(me->userName, "林间");
    EXPECT_EQ(me->acType, User::kAccountOwn);
    EXPECT_EQ(me->mail, "lin@vesk.test");
    std::vector<std::string> books;
    for (const auto& book : accounts->myBooks()) books.push_back(book->bookName);
    EXPECT_EQ(books, (std::vector<std::string>{"山水之间", "夜读"}));
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kHLAJNow), Value(1));
    clock_.advanceBy(1);
    EXPECT_FALSE(isOpen());

    // Saved: a restarted app is signed in as lin with the two books and the session.
    DeviceFolder::resetSharedInstances();
    auto restarted = AccountManager::sharedAccountManager();
    EXPECT_TRUE(restarted->hasLogined());
    EXPECT_EQ(restarted->mySelf()->uid, "1");
    EXPECT_EQ(restarted->myBooks().size(), 2u);
}

TEST_F(LoginViewControllerTest, AWrongPasswordShowsTheServersTextAndChangesNothing) {
    auto accounts = AccountManager::sharedAccountManager();
    const std::shared_ptr<User> me = accounts->mySelf();
    auto kept = std::make_shared<Book>();
    kept->bookId = "99";
    accounts->myBooks().push_back(kept);
    open();
    fillLogin("lin@vesk.test", "wrong-password");
    screen_->onTapLogin();
    waitForReply("vesklogin");
    EXPECT_EQ(toasts(), std::vector<std::string>{"邮箱或密码错误"});
    EXPECT_EQ(me->acType, 0);
    EXPECT_FALSE(me->mail.has_value());
    EXPECT_TRUE(me->uid.empty());
    ASSERT_EQ(accounts->myBooks().size(), 1u);
    EXPECT_EQ(accounts->myBooks()[0], kept);
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kHLAJNow));
    clock_.advanceBy(1);
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(screen_->mailTextField.lock()->text(), "lin@vesk.test");
    EXPECT_EQ(screen_->passwordTextField.lock()->text(), "wrong-password");
}

TEST_F(LoginViewControllerTest, ANewRegistrationSignsTheNewUserIn) {
    open();
    screen_->toRegisterView();
    clock_.advanceBy(1);
    fillRegistration(" 新来的 ", "newcomer@vesk.test", "secret-42");
    tapView(screen_->registerButton.lock());
    waitForReply("veskregister");
    auto me = AccountManager::sharedAccountManager()->mySelf();
    EXPECT_FALSE(me->uid.empty());
    EXPECT_EQ(me->userName, "新来的");
    EXPECT_EQ(me->mail, "newcomer@vesk.test");
    EXPECT_EQ(me->acType, User::kAccountOwn);
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kHLAJNow), Value(1));
    clock_.advanceBy(1);
    EXPECT_FALSE(isOpen());
    // The server knows the account: the same address cannot register again.
    open();
    fillRegistration("又来", "newcomer@vesk.test", "secret-42");
    screen_->onRegister();
    waitForReply("veskregister");
    EXPECT_EQ(toasts(), std::vector<std::string>{"该邮箱已被注册"});
}

TEST_F(LoginViewControllerTest, AReplyWithoutAUserFailsAndSavesNothing) {
    struct Case {
        const char* name;
        Value reply;
    };
    const Case cases[] = {
        {"empty", Value::dictionary({})},
        {"books but no user",
         Value::dictionary(
             {{"booklist", Value(Value::Array{Value::dictionary({{"bookid", "7"}})})}})},
        {"a user without uid",
         Value::dictionary({{"user", Value::dictionary({{"username", "x"}})}})},
        {"a user with an empty uid",
         Value::dictionary({{"user", Value::dictionary({{"uid", ""}})}})},
        {"user is no object", Value::dictionary({{"user", "1"}})},
    };
    auto accounts = AccountManager::sharedAccountManager();
    const std::shared_ptr<User> me = accounts->mySelf();
    auto kept = std::make_shared<Book>();
    kept->bookId = "99";
    accounts->myBooks().push_back(kept);
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->clearSent();
        server_->answerNext("vesklogin", DevServerProxy::Reply::json(c.reply));
        fillLogin("lin@vesk.test", "linjian-2015");
        screen_->onTapLogin();
        waitForReply("vesklogin");
        EXPECT_EQ(toasts(), std::vector<std::string>{"sorry,请重试 :("});
        EXPECT_EQ(me->acType, 0);
        EXPECT_FALSE(me->mail);
        EXPECT_TRUE(me->uid.empty());
        EXPECT_EQ(accounts->myBooks().size(), 1u);
        EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kHLAJNow));
        clock_.advanceBy(3);
        EXPECT_TRUE(isOpen());
    }
    // Nothing was saved either.
    DeviceFolder::resetSharedInstances();
    EXPECT_FALSE(AccountManager::sharedAccountManager()->hasLogined());
    EXPECT_TRUE(AccountManager::sharedAccountManager()->myBooks().empty());
}

// A server that answers the login a byte at a time never leaves the connection idle long
// enough for the request's own time-out: the busy overlay leaves when the client's resource
// time-out (60 s on the kit's clock) ends the request, and the failure shows.
TEST_F(LoginViewControllerTest, ALoginReplyTricklingInEndsAtTheTimeOutAndTheOverlayLeaves) {
    TestHTTPServer trickling;
    TestHTTPServer::Reply reply = TestHTTPServer::Reply::json(R"({"user":{"uid":"1"},"pad":")" +
                                                              std::string(20000, ' ') + "\"}");
    reply.writeSize = 1;
    reply.pauseBetweenWrites = std::chrono::milliseconds(2);
    trickling.setReply("/vesk/vesklogin", reply);
    AppSettings::setString(AppSettings::kServerBaseURL, trickling.url("/vesk/"));
    device_.restart();  // a run whose client is made for that server
    open();
    fillLogin("lin@vesk.test", "linjian-2015");
    screen_->onTapLogin();
    ASSERT_TRUE(trickling.waitForRequestCount(1));
    const NSTimeInterval start = clock_.now();
    EXPECT_TRUE(loginBusy());
    for (int second = 0; second < 75 && loginBusy(); ++second) {
        clock_.runUntil([] { return false; }, 0.02);  // bytes come in meanwhile
        clock_.advanceBy(1);
        if (second == 30) {
            EXPECT_TRUE(loginBusy()) << "the reply is still coming";
        }
    }
    EXPECT_FALSE(loginBusy());
    EXPECT_GE(clock_.now() - start, 59);
    EXPECT_LE(clock_.now() - start, 61);
    EXPECT_EQ(toasts(), std::vector<std::string>{"sorry,请重试 :("});
    EXPECT_TRUE(isOpen());
}

TEST_F(LoginViewControllerTest, TheReturnKeyMovesThroughTheFieldsOfEachPanel) {
    open();
    auto mail = screen_->mailTextField.lock();
    auto password = screen_->passwordTextField.lock();
    EXPECT_EQ(mail->tag(), 1);
    EXPECT_EQ(password->tag(), 2);
    tapView(mail);
    ASSERT_TRUE(mail->isFirstResponder());
    KeyboardDriver::typeText("lin@vesk.test\n");
    EXPECT_TRUE(password->isFirstResponder());
    KeyboardDriver::typeText("pw\n");
    EXPECT_FALSE(password->isFirstResponder());
    EXPECT_FALSE(UIResponder::currentFirstResponder());

    screen_->toRegisterView();
    clock_.advanceBy(1);
    auto nick = screen_->r_nickNameTextField.lock();
    auto rMail = screen_->r_mailTextField.lock();
    auto rPassword = screen_->r_passwordTextField.lock();
    tapView(nick);
    ASSERT_TRUE(nick->isFirstResponder());
    KeyboardDriver::pressReturn();
    EXPECT_TRUE(rMail->isFirstResponder());
    KeyboardDriver::pressReturn();
    EXPECT_TRUE(rPassword->isFirstResponder());
    KeyboardDriver::pressReturn();
    EXPECT_FALSE(UIResponder::currentFirstResponder());

    // A tap beside the fields puts the keyboard away too.
    tapView(rMail);
    ASSERT_TRUE(rMail->isFirstResponder());
    touches_.tap({10, 190 + 80});
    EXPECT_FALSE(UIResponder::currentFirstResponder());
}

TEST_F(LoginViewControllerTest, TheLinksCrossFadeBetweenThePanels) {
    open();
    auto login = screen_->backgroundView.lock();
    auto registration = screen_->r_backgroundView.lock();
    EXPECT_FALSE(login->isHidden());
    EXPECT_TRUE(registration->isHidden());

    tapView(screen_->toRegisterLabel.lock());
    EXPECT_FALSE(registration->isHidden());
    clock_.advanceBy(LoginViewController::kPanelFadeDuration / 2);
    const CGFloat rising = registration->layer()->presentationLayer()->opacity();
    EXPECT_GT(rising, 0.1);
    EXPECT_LT(rising, 0.99);
    EXPECT_FALSE(login->isHidden());
    clock_.advanceBy(LoginViewController::kPanelFadeDuration);
    EXPECT_TRUE(login->isHidden());
    EXPECT_EQ(registration->alpha(), 1);
    EXPECT_EQ(login->alpha(), 0);

    tapView(screen_->toLoginLabel.lock());
    clock_.advanceBy(LoginViewController::kPanelFadeDuration * 2);
    EXPECT_FALSE(login->isHidden());
    EXPECT_EQ(login->alpha(), 1);
    EXPECT_TRUE(registration->isHidden());
}

TEST_F(LoginViewControllerTest, ThePrivacyLinkPresentsTheArticleOfTheSetting) {
    const std::string article = server_->devServerURL() + "no-such-article#rd";
    auto previous = AppSettings::setString(AppSettings::kPrivacyArticleURL, article);
    open();
    tapView(screen_->privacyLabel.lock());
    clock_.advanceBy(1);
    auto navigation =
        std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
    ASSERT_TRUE(navigation);
    auto page =
        std::dynamic_pointer_cast<SingleWebPageViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), article);
    screen_->dismissViewControllerAnimated(false);
    AppSettings::setString(AppSettings::kPrivacyArticleURL, previous);
}

// Pictures (PNG at 2x of 375 x 667 points, real fonts): the login panel as the screen opens,
// and the registration panel partly filled in.
TEST_F(LoginViewControllerTest, PicturesOfBothPanels) {
    open();
    auto image = window_->renderImage();
    writePicture(*image, "login_panel.png");
    const CGRect button =
        screen_->loginBtn.lock()->convertRectToView(screen_->loginBtn.lock()->bounds(), nullptr);
    EXPECT_TRUE(colorsNear(pixelAt(*image, button.minX() + 6, button.midY()), 0xFF4A4A4A, 3));

    screen_->toRegisterView();
    clock_.advanceBy(1);
    fillRegistration("林间", "lin@vesk.test", "secret");
    image = window_->renderImage();
    writePicture(*image, "login_registration_panel.png");
    const CGRect registerFrame = screen_->registerButton.lock()->convertRectToView(
        screen_->registerButton.lock()->bounds(), nullptr);
    EXPECT_TRUE(
        colorsNear(pixelAt(*image, registerFrame.minX() + 6, registerFrame.midY()), 0xFF4A4A4A, 3));
    // The login panel is gone: where its button was, the registration panel's third field
    // shows on white.
    EXPECT_TRUE(colorsNear(pixelAt(*image, button.maxX() - 4, button.minY() + 2), 0xFFFFFFFF, 3));
}

// ---- On every phone screen

namespace {

class LoginOnEveryScreen : public LoginViewControllerTest, public PhoneScreenParam {
protected:
    void SetUp() override {
        usePhoneScreen(GetParam());
        LoginViewControllerTest::SetUp();
    }
    // Where the view is on the screen now (the window covers the screen).
    static CGRect onScreen(const std::shared_ptr<UIView>& view) {
        return view->convertRectToView(view->bounds(), nullptr);
    }
    // A panel's rows in the order the user goes through them: its fields, then its button.
    std::vector<std::shared_ptr<UIView>> rows(bool registering) const {
        if (registering)
            return {screen_->r_nickNameTextField.lock(), screen_->r_mailTextField.lock(),
                    screen_->r_passwordTextField.lock(), screen_->registerButton.lock()};
        return {screen_->mailTextField.lock(), screen_->passwordTextField.lock(),
                screen_->loginBtn.lock()};
    }
    // Every line the screen shows below the bar: the title block, the visible panel's rows
    // and link, and the privacy link.
    std::vector<std::pair<std::string, CGRect>> lines(bool registering) const {
        std::vector<std::pair<std::string, CGRect>> all{
            {"title", onScreen(screen_->topPanel.lock())}};
        int k = 0;
        for (const auto& row : rows(registering))
            all.push_back({"row " + std::to_string(k++), onScreen(row)});
        all.push_back({"link", onScreen(registering ? screen_->toLoginLabel.lock()
                                                    : screen_->toRegisterLabel.lock())});
        all.push_back({"privacy", onScreen(screen_->privacyLabel.lock())});
        return all;
    }
    void showRegistration() {
        screen_->toRegisterView();
        clock_.advanceBy(1);
    }
};

// A field focused the way a user does it (a tap on the first, the return key on to the next),
// and how many rows from it on must show above the keyboard on the 480-point screen, where
// the registration panel from its nickname down to its button is taller than the room between
// the bar and the keys (the button follows once the return key reaches the next field). On the
// other screens every row from the field down to the button shows.
struct LoginFocusCase {
    const char* name;
    bool registering;
    int field;
    int rowsShownOnShortScreen;
};

constexpr LoginFocusCase kLoginFocusCases[] = {
    {.name = "login, mail", .registering = false, .field = 0, .rowsShownOnShortScreen = 3},
    {.name = "login, password", .registering = false, .field = 1, .rowsShownOnShortScreen = 2},
    {.name = "registration, nickname",
     .registering = true,
     .field = 0,
     .rowsShownOnShortScreen = 3},
    {.name = "registration, mail", .registering = true, .field = 1, .rowsShownOnShortScreen = 3},
    {.name = "registration, password",
     .registering = true,
     .field = 2,
     .rowsShownOnShortScreen = 2},
};

}  // namespace

TEST_P(LoginOnEveryScreen, NoLineLiesOverAnotherInEitherPanel) {
    const PhoneScreen& phone = GetParam();
    open();
    for (bool registering : {false, true}) {
        SCOPED_TRACE(registering ? "registration" : "login");
        if (registering) showRegistration();
        writePicture(
            *window_->renderImage(),
            phonePictureName(registering ? "login-registration-panel" : "login-panel", phone));
        const auto all = lines(registering);
        for (size_t a = 0; a < all.size(); ++a) {
            SCOPED_TRACE(all[a].first);
            EXPECT_GE(all[a].second.minY(), 64);
            EXPECT_LE(all[a].second.maxY(), phone.height);
            for (size_t b = a + 1; b < all.size(); ++b)
                EXPECT_FALSE(all[a].second.intersects(all[b].second)) << all[b].first;
        }
    }
}

TEST_P(LoginOnEveryScreen, TheFocusedFieldAndWhatCompletesItShowAboveTheKeyboard) {
    const PhoneScreen& phone = GetParam();
    const bool shortScreen = phone.height < 500;
    for (const LoginFocusCase& c : kLoginFocusCases) {
        SCOPED_TRACE(c.name);
        open();
        if (c.registering) showRegistration();
        const auto form = rows(c.registering);
        std::vector<CGRect> atRest;
        for (const auto& row : form) atRest.push_back(onScreen(row));
        tapView(form[0]);
        for (int k = 0; k < c.field; ++k) {
            KeyboardDriver::typeText("a");
            ASSERT_TRUE(KeyboardDriver::pressReturn());
        }
        ASSERT_TRUE(std::dynamic_pointer_cast<UITextField>(form[c.field])->isFirstResponder());
        clock_.advanceBy(1);
        const CGRect keyboard = UIKeyboard::frame();
        ASSERT_FALSE(keyboard.isEmpty());
        const size_t last = shortScreen ? c.field + c.rowsShownOnShortScreen : form.size();
        for (size_t k = c.field; k < last; ++k) {
            SCOPED_TRACE(k);
            const CGRect row = onScreen(form[k]);
            EXPECT_LE(row.maxY(), keyboard.minY());
            EXPECT_GE(row.minY(), 64) << "under the bar";
            // It moved with the whole form, as a scrolled page does: the rows keep their
            // distances.
            EXPECT_NEAR(row.minY() - onScreen(form[c.field]).minY(),
                        atRest[k].minY() - atRest[c.field].minY(), 0.01);
        }
        if (c.field == static_cast<int>(form.size()) - 2)
            writePicture(
                *UIScreen::mainScreen()->snapshotImage(),
                phonePictureName(c.registering ? "login-registration-keyboard" : "login-keyboard",
                                 phone));
        // The keyboard goes, and everything is back where it was.
        screen_->hideKeyboard();
        clock_.advanceBy(1);
        for (size_t k = 0; k < form.size(); ++k) EXPECT_EQ(onScreen(form[k]), atRest[k]);
        root_->dismissViewControllerAnimated(false);
        clock_.advanceBy(1);
    }
}

// A refused check put the keyboard away and tells why: over the title block, clear of every
// field, button and link of the panel, and of the keyboard while it goes.
TEST_P(LoginOnEveryScreen, MessagesShowClearOfTheFormAndTheKeyboard) {
    const PhoneScreen& phone = GetParam();
    open();
    for (bool registering : {false, true}) {
        SCOPED_TRACE(registering ? "registration" : "login");
        if (registering) showRegistration();
        const auto form = rows(registering);
        tapView(form[1]);
        clock_.advanceBy(1);
        ASSERT_TRUE(UIKeyboard::isVisible());
        const CGRect keyboard = UIKeyboard::frame();
        if (registering)
            screen_->onRegister();
        else
            screen_->onTapLogin();
        ASSERT_EQ(toasts(), std::vector<std::string>{LoginViewController::kBadMailMessage});
        std::shared_ptr<QVTextNotificationView> toast;
        for (const auto& view : window_->subviews())
            if (auto shown = std::dynamic_pointer_cast<QVTextNotificationView>(view)) toast = shown;
        clock_.advanceBy(0.5);  // the keyboard has gone, the form is back
        EXPECT_FALSE(UIKeyboard::isVisible());
        const CGRect box = onScreen(toast->outterView.lock());
        EXPECT_FALSE(box.intersects(keyboard));
        EXPECT_GE(box.minY(), 64);
        for (const auto& [name, line] : lines(registering)) {
            if (name == "title") continue;  // the toast's place
            SCOPED_TRACE(name);
            EXPECT_FALSE(box.intersects(line));
        }
        if (phone.height < 500)
            writePicture(*UIScreen::mainScreen()->snapshotImage(),
                         registering ? "login-registration-message-320x480.png"
                                     : "login-message-320x480.png");
        clock_.advanceBy(3);
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, LoginOnEveryScreen, kPhoneScreens, phoneScreenName);
