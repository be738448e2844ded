// The phone-number login screen against a fake service on loopback HTTPS, on the virtual
// clock. Groups: building (layout, the login button's enabling); the number and code
// checks (nothing sent, no progress display); asking for a code (the GET, its signature,
// the countdown and its restart, the send error alert, the stored reply); submitting (the
// POST over the stored reply, 21331 without digits, success handed to the application's
// URL hook, the network-failure alert); cancelling; the 3.5-inch offsets; the country picker;
// the agreement links.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWebView.h"
#include "sdk/vozo/NSDictionary+VozovAVATypeCastUtl.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VZSDKSignature.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"
#include "sdk/vozo/ui/VZCountryCodeViewController.h"
#include "sdk/vozo/ui/VZMessageRegisterViewController.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"
#include "sdk/vozo/ui/VZSDKPhoneCountryView.h"
#include "sdk/vozo/ui/VZSDKProgressHUD.h"
#include "sdk/vozo/ui/VZSDKTextField.h"
#include "sdk/vozo/ui/VZSDKWebView.h"
#include "tests/sdk/vozo/VZLoginTestSupport.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/TrustedTestChain.h"

namespace {

// Served as the default answer to every send. The send test also parses this same text to build
// the value it expects in the user defaults, so changing it changes both sides together.
constexpr const char* kLoginSendOK = R"({"sms_id":"88","session":"abc","ttl":300})";
// The uid is a number here and the lifetimes are text. The success test expects "5001" as a string
// and an expiry 7200 seconds after the submit, so edits here must be matched there.
constexpr const char* kLoginSubmitOK =
    R"({"uid":5001,"oauth_token":"2.00tok","expires":"7200","refresh_token":"2.00ref","remind_in":"7200"})";

// Fixture that puts a new loopback server and the screen under test on top of the shared login
// base. The screen is not built here: a test calls open() when its replies, device or stored
// defaults are in place, because some of them must be set before the screen appears.
class VZMessageRegisterTest : public VZLoginScreenTestBase {
protected:
    // The order matters: the server must exist before the settings are overridden, because its
    // base URL is what they are given. The override in turn must be in place before open(), so
    // that the screen's requests and its agreement addresses lead to the loopback server.
    void SetUp() override {
        VZLoginScreenTestBase::SetUp();
        systemTrustedChain();
        // A new server for each test starts with an empty request list, which is why tests can
        // expect exact counts such as 0 or 1 and read the first request at index 0.
        server_ = std::make_unique<TestHTTPServer>(systemTrustedChain());
        server_->setReply(VZMessageRegisterViewController::kSendPath,
                          TestHTTPServer::Reply::json(kLoginSendOK));
        server_->setReply(VZMessageRegisterViewController::kSubmitPath,
                          TestHTTPServer::Reply::json(kLoginSubmitOK));
        VZSDKSettings settings;
        // All three hosts share one server, so its request count covers the API calls and the
        // agreement pages alike. A count of 0 therefore means that nothing at all was sent to any
        // of them.
        settings.oauth2APIHost = settings.registrationAgreementHost =
            settings.privacyAgreementHost = server_->baseURL();
        VZSDKSettings::setOverride(settings);
    }
    // Takes things down from the outside in: alert, countdown, screen, base, then the settings
    // override, which is process-wide and would otherwise reach the next test. The server goes
    // last, so the address the settings name stays served until nothing of the screen is left.
    void TearDown() override {
        // The visible alert is found through a static call rather than through this fixture, so
        // one left open by a failure test has to be closed here before the next test looks for its
        // own.
        if (auto alert = UIAlertView::visibleAlertView()) alert->tapButtonAtIndex(0);
        // The countdown runs from 60 in steps of one second, so 61 seconds goes one past its end
        // even when a test has only just started it.
        clock_.advanceBy(61);  // a running countdown holds its screen until it has run out
        screen_.reset();
        VZLoginScreenTestBase::TearDown();
        VZSDKSettings::setOverride(std::nullopt);
        server_.reset();
    }
    // The screen as the facade presents it.
    void open(const std::string& title = "手机号登录") {
        // Goes through the facade, so the screen arrives as the first controller of a navigation
        // controller presented by root_. The transition has to finish before the presented
        // controller is read. The ASSERT macros return from this helper only: after a failure the
        // calling test still runs on, with screen_ possibly null.
        VozovAVA::messageRegister(title);
        finishTransitions();
        auto navigation =
            std::dynamic_pointer_cast<UINavigationController>(root_->presentedViewController());
        ASSERT_TRUE(navigation);
        screen_ = std::dynamic_pointer_cast<VZMessageRegisterViewController>(
            navigation->viewControllers().front());
        ASSERT_TRUE(screen_);
        // Frames are read straight after open(), so the pending layout is forced here.
        screen_->view()->layoutIfNeeded();
    }
    // Replaces the field's text by way of the keyboard. The driver is given no field, so this one
    // must be first responder before the typing. Taking focus can itself set off checks: moving to
    // the code field makes the screen check the number. Tests that don't want this call setText
    // directly.
    void type(const std::shared_ptr<VZSDKTextField>& field, const std::string& text) {
        field->becomeFirstResponder();
        field->setText("");
        KeyboardDriver::typeText(text);
    }
    // Only the calling code matters to the checks, so the country name is a filler. "0086" brings
    // in the 11-character rule, and other codes such as "00852" do without it.
    void setCallingCode(const char* code) {
        screen_->countryView()->setCurrentCoutryCode(VZSDKCountryCode::make("某国", code, {}));
    }
    // A message counts as shown only while its label has some width. A label shrunk to zero width
    // reads as empty here, whatever text it still holds.
    std::string toast() const {
        auto label = screen_->toastMessageLabel();
        return label->frame().size.width > 0 ? label->text() : std::string();
    }
    // Runs the main run loop until the screen has acted on a reply.
    void waitFor(const std::function<bool()>& acted) { ASSERT_TRUE(clock_.runUntil(acted)); }
    // Tests wait on this as the sign that a send reply has been handled, and check that it stays
    // false when the reply was an error.
    bool stored() const {
        return NSUserDefaults::standardUserDefaults()
            ->objectForKey(VZMessageRegisterViewController::kVerifyCodeResponseKey)
            .has_value();
    }
    // Reads the parameters from the URL's query for the POST as well as the GET; the submit test
    // finds its values here and not in a body. The index follows the server's request list, and
    // at() throws when there is no such request.
    Value::Dictionary query(size_t index) const {
        return VozovAVA::queryDictionaryOfURLQuery(server_->requests().at(index).query,
                                                   NSUTF8StringEncoding);
    }
    std::string sendButtonTitle() const {
        return screen_->sendVerifyCodeButton()->currentTitle().value_or("");
    }

    std::unique_ptr<TestHTTPServer> server_;
    std::shared_ptr<VZMessageRegisterViewController> screen_;
};

// A missing parameter comes back as "(absent)", so it can't be mistaken for one that was sent
// empty, and a failed comparison says which of the two happened.
std::string loginParam(const Value::Dictionary& query, const char* key) {
    const Value* value = query.find(key);
    return value ? value->asString() : std::string("(absent)");
}

// Measures with the 16-point system font, as the send button's title needs. The button is expected
// to be this width plus 20, so the tests follow the font's real metrics and hold no fixed pixel
// widths.
CGFloat loginTitleWidth(const std::string& title) {
    return sizeWithAttributes(title, {{NSFontAttributeName, UIFont::systemFontOfSize(16)}}).width;
}

}  // namespace

// Checks the frames on the base device, 375 by 667. The rows stack from the top: the tip takes 0
// to 44, the country row ends at 44 + 55 = 99, and after a gap of 10 the field background runs
// from 109 to 209, split into two fields of 50.
TEST_F(VZMessageRegisterTest, TheScreenIsBuiltAndLaidOutAsDrawn) {
    open();
    EXPECT_EQ(screen_->navigationItem()->title(), "手机号登录");
    const CGFloat w = 375;
    EXPECT_EQ(screen_->tipsLabel()->frame(), CGRect::make(0, 0, w, 44));
    EXPECT_EQ(screen_->tipsLabel()->text(), "请确认国家和地区并填写手机号");
    EXPECT_EQ(screen_->countryView()->frame(), CGRect::make(0, 44, w, 55));
    EXPECT_EQ(screen_->textFieldBackgroundImageView()->frame(), CGRect::make(0, 109, w, 100));
    EXPECT_EQ(screen_->phoneNumberTextField()->frame(), CGRect::make(12, 109, w - 24, 50));
    EXPECT_EQ(screen_->verifyCodeTextField()->frame(), CGRect::make(12, 159, w - 24, 50));
    // The button sits in the middle of the code field's row: 159 + 12 = 171, and 12 + 26 + 12
    // fills the row's 50.
    const CGRect send = screen_->sendVerifyCodeButton()->frame();
    EXPECT_EQ(send.maxX(), w - 12);
    EXPECT_EQ(send.minY(), 171);
    EXPECT_EQ(send.size.height, 26);
    EXPECT_DOUBLE_EQ(send.size.width, loginTitleWidth("获取验证码") + 20);
    // Some sizes scale from a 320 by 568 design and others are fixed. The left edge here is 375 /
    // 320 * 12 = 14.0625, while the top is simply 209 + 12 = 221.
    EXPECT_DOUBLE_EQ(screen_->toastMessageLabel()->frame().minX(), 375.0 / 320 * 12);
    EXPECT_EQ(screen_->toastMessageLabel()->frame().minY(), 221);
    // The top is fixed at 245, but the size scales on both axes: 375 / 320 * 296 = 346.875 wide
    // and 667 / 568 * 44, about 51.67, high. Whatever lies below is therefore checked relative to
    // maxY().
    const CGRect login = screen_->loginButton()->frame();
    EXPECT_EQ(login.minY(), 245);
    EXPECT_DOUBLE_EQ(login.size.width, 375.0 / 320 * 296);
    EXPECT_DOUBLE_EQ(login.size.height, 667.0 / 568 * 44);
    EXPECT_DOUBLE_EQ(login.midX(), w / 2);
    EXPECT_EQ(screen_->serviceLabel()->frame().origin, (CGPoint{12, login.maxY() + 12}));
    EXPECT_EQ(screen_->backgroundScrollView()->contentSize(), (CGSize{w, login.maxY() + 10}));
    // The agreement note under the service note: its text and its two links.
    auto note = screen_->stipulationLabel();
    EXPECT_EQ(note->frame().origin, (CGPoint{12, screen_->serviceLabel()->frame().maxY() + 12}));
    EXPECT_EQ(note->text(), "点击“确定”代表你同意Vozo使用协议和隐私条款。");
    ASSERT_EQ(note->links().size(), 2u);
    // The range is searched for in the note's own text, so the check survives a change of wording
    // before the link and doesn't depend on how characters are counted.
    EXPECT_EQ(note->links()[0].range, NSString::rangeOfString(note->text(), "Vozo使用协议"));
    EXPECT_EQ(note->links()[0].URL->absoluteString(),
              VZMessageRegisterViewController::registrationAgreementAddress());
    EXPECT_EQ(note->links()[1].range, NSString::rangeOfString(note->text(), "隐私条款"));
    EXPECT_EQ(note->links()[1].URL->absoluteString(),
              VZMessageRegisterViewController::privacyAgreementAddress());
    EXPECT_FALSE(screen_->backgroundScrollView()->isScrollEnabled());

    // An untitled screen takes its own title.
    auto untitled = std::make_shared<VZMessageRegisterViewController>();
    // Called for its effect: asking for the view loads it, and the default title is expected once
    // that has happened.
    untitled->view();
    EXPECT_EQ(untitled->navigationItem()->title(), "验证码登陆");
}

// The button looks only at whether both fields hold text, not at whether the text is valid. The
// ten-digit number is chosen to show this: it is refused under the default calling code, yet the
// button is enabled as soon as the code field has one character.
TEST_F(VZMessageRegisterTest, TheLoginButtonWaitsForBothFieldsAndEmptyingClearsTheMessage) {
    open();
    auto login = screen_->loginButton();
    EXPECT_FALSE(login->isEnabled());
    type(screen_->phoneNumberTextField(), "1380013800");
    EXPECT_FALSE(login->isEnabled());
    type(screen_->verifyCodeTextField(), "1");  // moving to the code field checks the number
    EXPECT_EQ(toast(), "你的手机号不是11位数");
    EXPECT_TRUE(login->isEnabled());
    // Deletes the single "1", which leaves the code field empty. That one step must both disable
    // the button and remove the message about the number.
    KeyboardDriver::pressDelete();
    EXPECT_FALSE(login->isEnabled());
    EXPECT_EQ(toast(), "");
}

// Calls the check directly for pairs of calling code and number, then tries a send for each
// refused number to show that getVerifyCode stops at the same check.
TEST_F(VZMessageRegisterTest, TheNumberCheckCountsDigitsOnlyForChinaAndWantsAnInteger) {
    open();
    struct Case {
        const char* name;
        const char* code;
        const char* number;
        bool passes;
        const char* message;
    };
    // Under "0086" the length is checked before the format, and a sign counts towards it:
    // "+1380013800" is one sign and ten digits, 11 in all, and passes. "1380013800a" is also 11
    // long, so it gets past the length and fails as a non-integer. Blanks at the ends are dropped
    // first, but one inside the number is refused.
    const Case cases[] = {
        {"10 digits in China", "0086", "1380013800", false, "你的手机号不是11位数"},
        {"10 digits elsewhere", "00852", "1380013800", true, ""},
        {"11 digits with blanks around", "0086", "  13700005821\n", true, ""},
        {"a letter", "0086", "1380013800a", false, "手机号格式不正确"},
        {"a letter elsewhere", "00852", "9876x", false, "手机号格式不正确"},
        {"leading plus", "0086", "+1380013800", true, ""},
        {"leading minus", "0086", "-1380013800", true, ""},
        {"blank inside", "00852", "138 0013", false, "手机号格式不正确"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCallingCode(c.code);
        // Clears the line, so that a message from the case before can't be taken for this one's.
        // Passing cases expect it to stay empty.
        screen_->toastDisplayWithMessage(std::nullopt, false);
        screen_->phoneNumberTextField()->setText(c.number);
        EXPECT_EQ(screen_->checkIsPhoneNumber(), c.passes);
        EXPECT_EQ(toast(), c.message);
        // A refused number sends nothing and starts no countdown.
        if (!c.passes) {
            screen_->getVerifyCode();
            EXPECT_FALSE(screen_->resendCodeTimer());
        }
    }
    // Checked once after the loop, so it covers the refused sends of all the cases together.
    EXPECT_EQ(server_->requestCount(), 0u);
    // The message line is red for errors.
    CGFloat r = 0, g = 0, b = 0, a = 0;
    // The last case in the table is a refused one, so the label still has its error colour.
    // Components run from 0 to 1; scaling by 255 with a tolerance of 0.5 compares them as whole
    // colour steps.
    ASSERT_TRUE(screen_->toastMessageLabel()->textColor()->getRed(&r, &g, &b, &a));
    EXPECT_NEAR(r * 255, 225, 0.5);
    EXPECT_NEAR(g * 255, 65, 0.5);
    EXPECT_NEAR(b * 255, 35, 0.5);
}

// Each case must be stopped on the device, before the progress display is made. A code must be
// exactly six digits, and one made only of blanks gets the message for a missing code instead of
// the one about its length.
TEST_F(VZMessageRegisterTest, BadCodesAreRefusedWithoutSendingOrShowingProgress) {
    open();
    auto phone = screen_->phoneNumberTextField();
    auto code = screen_->verifyCodeTextField();
    struct Case {
        const char* name;
        const char* number;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"5 digits", "13700005821", "12345", "验证码应为6位数字"},
        {"7 digits", "13700005821", "1234567", "验证码应为6位数字"},
        {"a letter", "13700005821", "12a456", "验证码应为6位数字"},
        {"blank code", "13700005821", "  ", "请输入验证码"},
        // With "0086" the number always holds the code, so the number check speaks.
        {"no number", "", " ", "你的手机号不是11位数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phone->setText(c.number);
        code->setText(c.code);
        // One field has to be editing for SendVerify to reach its checks; the end of this test
        // shows what it does otherwise. Focus comes before the message is cleared, because
        // entering the code field runs the number check and may put up a message of its own.
        code->becomeFirstResponder();
        screen_->toastDisplayWithMessage(std::nullopt, false);
        screen_->SendVerify();
        EXPECT_EQ(toast(), c.message);
        EXPECT_FALSE(screen_->hud());
    }
    // With neither field editing, an empty field only brings up the keyboard.
    code->resignFirstResponder();
    code->setText("");
    screen_->toastDisplayWithMessage(std::nullopt, false);
    // The number field is still empty from the last case, so both fields are empty now, and the
    // keyboard is expected on the number field, the first of the two.
    screen_->SendVerify();
    EXPECT_TRUE(phone->isEditing());
    EXPECT_EQ(toast(), "");
    EXPECT_EQ(server_->requestCount(), 0u);
}

// The number has blanks around it on purpose. The check ignores them, but the request carries
// them, and the signature must be made over the same untrimmed text or the two would not agree.
TEST_F(VZMessageRegisterTest, ASendCarriesThePhoneAsTypedSignedWithItAndStartsTheCountdown) {
    open();
    screen_->phoneNumberTextField()->setText(" 13700005821 ");
    // Converting to a null view gives window coordinates, which the touch driver works in. The
    // point is 13 down, half the button's height of 26.
    TouchDriver(window_).tap(
        screen_->sendVerifyCodeButton()->convertPointToView({10, 13}, nullptr));
    // Waits for the stored reply and not for the request count: the server has the request before
    // the screen has dealt with the answer.
    waitFor([&] { return stored(); });
    ASSERT_EQ(server_->requestCount(), 1u);
    const auto request = server_->requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, VZMessageRegisterViewController::kSendPath);
    const auto q = query(0);
    EXPECT_EQ(loginParam(q, "phone"), " 13700005821 ");
    EXPECT_EQ(loginParam(q, "appkey"), kLoginAppKey);
    EXPECT_EQ(loginParam(q, "version"), "003133000");
    EXPECT_EQ(loginParam(q, "key_hash"), VozovAVA::hashKey());
    EXPECT_EQ(loginParam(q, "packagename"), VozovAVA3rdApp::currentApp()->bundleID.value_or(""));
    // The signed text is the number, the app key, the salt and the timestamp, in that order and
    // with nothing between them. The screen picks the timestamp itself, so it is read back from
    // the request.
    EXPECT_EQ(loginParam(q, "oauth_sign"),
              VZSDKSignature::signOfText(std::string(" 13700005821 ") + kLoginAppKey +
                                         VZSDKSettings::current().signatureSalt +
                                         loginParam(q, "oauth_timestamp")));
    // The whole reply is kept for the submit.
    EXPECT_EQ(*NSUserDefaults::standardUserDefaults()->objectForKey("verifyCodeResponse"),
              vozovava_objectFromVZSDKJSONString(kLoginSendOK).toValue());

    // The countdown: 60 down to 1, each title measured and kept 12 from the right edge.
    auto button = screen_->sendVerifyCodeButton();
    // The title is read before the clock moves, so the first pass sees 60 with no full second
    // gone, and the last sees 1. The advance at the end of that pass completes 60 seconds and ends
    // the countdown.
    for (int left = 60; left >= 1; --left) {
        SCOPED_TRACE(left);
        const std::string title = "重新发送验证码(" + std::to_string(left) + "s)";
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(sendButtonTitle(), title);
        EXPECT_DOUBLE_EQ(button->frame().size.width, loginTitleWidth(title) + 20);
        EXPECT_DOUBLE_EQ(button->frame().maxX(), 375 - 12);
        clock_.advanceBy(1);
    }
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(sendButtonTitle(), "重新发送验证码");
    EXPECT_DOUBLE_EQ(button->frame().size.width, loginTitleWidth("重新发送验证码") + 20);
    EXPECT_FALSE(screen_->resendCodeTimer());

    // A later send starts again from 60; its reply replaces the stored one.
    server_->setReply(VZMessageRegisterViewController::kSendPath,
                      TestHTTPServer::Reply::json(R"({"session":"second"})"));
    screen_->getVerifyCode();
    // Read before any reply can be awaited: the countdown starts with the send itself, not with
    // its answer.
    EXPECT_EQ(sendButtonTitle(), "重新发送验证码(60s)");
    clock_.advanceBy(1);
    EXPECT_EQ(sendButtonTitle(), "重新发送验证码(59s)");
    // stored() has been true since the first send, so the wait has to look at the content of the
    // kept reply to notice that it was replaced.
    waitFor([&] {
        auto kept = NSUserDefaults::standardUserDefaults()->dictionaryForKey("verifyCodeResponse");
        return kept && vozovava_stringForKey(*kept, "session") == "second";
    });
}

// The reply is valid JSON that carries an error. It must not be kept for a later submit, and the
// countdown, already started by the send, isn't undone by it.
TEST_F(VZMessageRegisterTest, ASendErrorShowsAnAlertWhileTheCountdownGoesOn) {
    server_->setReply(
        VZMessageRegisterViewController::kSendPath,
        TestHTTPServer::Reply::json(
            R"({"error":"sms_limit","error_code":36109,"error_description":"发送太频繁"})"));
    open();
    screen_->phoneNumberTextField()->setText("13700005821");
    screen_->getVerifyCode();
    waitFor([] { return UIAlertView::visibleAlertView() != nullptr; });
    auto alert = UIAlertView::visibleAlertView();
    EXPECT_EQ(alert->title(), "错误");
    // The server's description comes first, then on a new line the pointer to the help page taken
    // from the current settings.
    EXPECT_EQ(alert->message(),
              "发送太频繁\n如有问题，请到" + VZSDKSettings::current().faqPage + "查看");
    EXPECT_FALSE(stored());
    // Two seconds from 60 gives 58, so the timer keeps running while the alert is up.
    clock_.advanceBy(2);
    EXPECT_EQ(sendButtonTitle(), "重新发送验证码(58s)");
}

// The submit starts from the stored reply and lays the screen's own values over it. "session" and
// "ttl" exist only in the store and pass through, while the stale phone and version "1" must lose
// to the current ones. No code is asked for in this test, so the store alone supplies the session.
TEST_F(VZMessageRegisterTest, ASubmitCarriesTheStoredSendReplyUnderTheScreensOwnValues) {
    // Kept by an earlier run of the application.
    NSUserDefaults::standardUserDefaults()->setObject(
        Value::dictionary({{"session", "old-session"},
                           {"phone", "stale"},
                           {"version", "1"},
                           {"ttl", int64_t{300}}}),
        VZMessageRegisterViewController::kVerifyCodeResponseKey);
    open();
    screen_->phoneNumberTextField()->setText("13700005821");
    screen_->verifyCodeTextField()->setText("123456");
    screen_->verifyCodeTextField()->becomeFirstResponder();
    screen_->SendVerify();
    // The progress display must be up as soon as SendVerify returns, while the request is still
    // open; its disappearance then marks the reply as handled.
    ASSERT_TRUE(screen_->hud());
    EXPECT_EQ(screen_->hud()->text(), "发送中");
    EXPECT_FALSE(screen_->verifyCodeTextField()->isEditing());
    waitFor([&] { return !screen_->hud(); });
    ASSERT_EQ(server_->requestCount(), 1u);
    EXPECT_EQ(server_->requests()[0].method, "POST");
    EXPECT_EQ(server_->requests()[0].path, VZMessageRegisterViewController::kSubmitPath);
    const auto q = query(0);
    EXPECT_EQ(loginParam(q, "session"), "old-session");
    // Stored as an integer, but sent as text like the other parameters.
    EXPECT_EQ(loginParam(q, "ttl"), "300");
    EXPECT_EQ(loginParam(q, "phone"), "13700005821");
    EXPECT_EQ(loginParam(q, "version"), "003133000");
    EXPECT_EQ(loginParam(q, "code"), "123456");
    EXPECT_EQ(loginParam(q, "appkey"), kLoginAppKey);
}

// For error 21331 the digits are taken out of the description, so "还可尝试3次" shows as "还可尝试次". The
// code counts the same as a number or as text. With 36108 the description stays whole, including
// its "60".
TEST_F(VZMessageRegisterTest, SubmitErrorsShowInTheMessageLineDigitsGoneOnlyFor21331) {
    struct Case {
        const char* name;
        const char* reply;
        const char* message;
    };
    const Case cases[] = {
        {"21331",
         R"({"error":"bad code","error_code":21331,"error_description":"验证码错误，还可尝试3次"})",
         "验证码错误，还可尝试次"},
        {"21331 as text",
         R"({"error":"bad code","error_code":"21331","error_description":"第2次"})", "第次"},
        {"another code", R"({"error":"x","error_code":36108,"error_description":"请60秒后再试"})",
         "请60秒后再试"},
    };
    open();
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setReply(VZMessageRegisterViewController::kSubmitPath,
                          TestHTTPServer::Reply::json(c.reply));
        // One screen serves all the cases, so the old message must go first: the wait below ends
        // at the first non-empty message, and a leftover would end it too early.
        screen_->toastDisplayWithMessage(std::nullopt, false);
        screen_->phoneNumberTextField()->setText("13700005821");
        screen_->verifyCodeTextField()->setText("654321");
        screen_->SendVerify();
        ++sent;
        // Both conditions are needed: the count shows that this case's request arrived, and the
        // message shows that the screen has acted on the answer.
        waitFor([&] { return server_->requestCount() == sent && !toast().empty(); });
        EXPECT_EQ(toast(), c.message);
        EXPECT_TRUE(root_->presentedViewController());  // the screen stays for another try
    }
    EXPECT_TRUE(app_->responses.empty());
}

// Follows a good reply to the end: the progress display goes, the screen closes, and the
// application's hook receives exactly one response built from the reply.
TEST_F(VZMessageRegisterTest, ASuccessfulSubmitClosesTheScreenAndHandsOverTheLogin) {
    open();
    screen_->phoneNumberTextField()->setText("13700005821");
    screen_->verifyCodeTextField()->setText("123456");
    // Taken before the submit, as the expiry is the moment of handling plus 7200 seconds; the
    // tolerance of 5 covers the time the request takes.
    const double before = NSDate::date().timeIntervalSince1970;
    screen_->SendVerify();
    waitFor([&] { return !screen_->hud(); });  // the reply is in
    finishTransitions();
    EXPECT_FALSE(root_->presentedViewController());
    ASSERT_EQ(app_->responses.size(), 1u);
    auto response = std::dynamic_pointer_cast<VZAuthorizeResponse>(app_->responses[0]);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode, 0);
    EXPECT_EQ(response->userID, "5001");
    EXPECT_EQ(response->accessToken, "2.00tok");
    EXPECT_EQ(response->refreshToken, "2.00ref");
    ASSERT_TRUE(response->expirationDate);
    EXPECT_NEAR(response->expirationDate->timeIntervalSince1970, before + 7200, 5);
    auto info = response->userInfo();
    ASSERT_TRUE(info);
    // The reply holds no phone, so this value comes from the number field and is added to what the
    // server sent.
    EXPECT_EQ(vozovava_stringForKey(*info, "phone"), "13700005821");
    EXPECT_EQ(vozovava_stringForKey(*info, "remind_in"), "7200");
    EXPECT_EQ(vozovava_stringForKey(*info, "oauth_token"), "2.00tok");
}

TEST_F(VZMessageRegisterTest, ANetworkFailureShowsTheAlertAndKeepsTheScreen) {
    open();
    // Stopped only after the screen is open. The number and code are valid, so the submit passes
    // the local checks and fails at the connection.
    server_->stop();
    screen_->phoneNumberTextField()->setText("13700005821");
    screen_->verifyCodeTextField()->setText("123456");
    screen_->SendVerify();
    waitFor([] { return UIAlertView::visibleAlertView() != nullptr; });
    EXPECT_EQ(UIAlertView::visibleAlertView()->message(), "网络不给力，稍后再试试吧");
    // The progress display must go on failure too, and the application hears nothing, so the user
    // can try again from the same screen.
    EXPECT_FALSE(screen_->hud());
    EXPECT_TRUE(root_->presentedViewController());
    EXPECT_TRUE(app_->responses.empty());
}

TEST_F(VZMessageRegisterTest, CancelHandsOverStatusMinusOneOnlyFromTheFirstScreen) {
    open();
    // Pushed behind another controller: the cancel item does nothing.
    auto navigation = screen_->navigationController();
    auto second = VZMessageRegisterViewController::initWithTitle("第二个");
    navigation->pushViewController(second, false);
    // The same call as further down, made on a screen that is not the first in its navigation
    // controller. Transitions are finished before the check, so that a dismissal would have shown.
    second->presentedVCBackButtonClicked();
    finishTransitions();
    EXPECT_TRUE(root_->presentedViewController());
    EXPECT_TRUE(app_->responses.empty());

    screen_->presentedVCBackButtonClicked();
    finishTransitions();
    EXPECT_FALSE(root_->presentedViewController());
    ASSERT_EQ(app_->responses.size(), 1u);
    // Cancelling still answers the application, with status -1 and no user info, and in the same
    // response type as a success, so a receiver has to look at the status.
    EXPECT_EQ(app_->responses[0]->statusCode, -1);
    EXPECT_TRUE(std::dynamic_pointer_cast<VZAuthorizeResponse>(app_->responses[0]));
    EXPECT_FALSE(app_->responses[0]->userInfo());
}

// Each case restarts the application on a 320 by 480 screen with a different system version,
// because the offsets depend on it: editing scrolls to 45 on 8.1 and 85 on 6.1, and the way back
// ends at -65 and 0.
TEST_F(VZMessageRegisterTest, OnASmallPhoneEditingScrollsUpAndABackgroundTapScrollsBack) {
    struct Case {
        const char* system;
        CGFloat up, back;
    };
    for (const Case& c : {Case{"8.1", 45, -65}, Case{"6.1", 85, 0}}) {
        SCOPED_TRACE(c.system);
        restartOnDevice([&](DeviceFacts& f) {
            f.screenWidth = 320;
            f.screenHeight = 480;
            f.systemVersion = c.system;
        });
        open();
        auto scroll = screen_->backgroundScrollView();
        screen_->phoneNumberTextField()->becomeFirstResponder();
        finishTransitions();
        // On the 375 by 667 screen scrolling stays off; here it must be on once editing has begun.
        EXPECT_TRUE(scroll->isScrollEnabled());
        EXPECT_EQ(scroll->contentOffset().y, c.up);
        // An empty part of the background, below the login button.
        TouchDriver(window_).tap(scroll->convertPointToView({160, 360}, nullptr));
        finishTransitions();
        EXPECT_EQ(scroll->contentOffset().y, c.back);
        EXPECT_FALSE(screen_->phoneNumberTextField()->isEditing());
        // Closes the screen while its application is still there, so the next restart begins with
        // nothing presented.
        root_->dismissViewControllerAnimated(false);
        finishTransitions();
    }
}

TEST_F(VZMessageRegisterTest, TheCountryButtonOpensThePickerAndItsChoiceShowsAtOnce) {
    open();
    // The country row is 55 high, so 27 is its middle.
    TouchDriver(window_).tap(screen_->countryView()->convertPointToView({200, 27}, nullptr));
    finishTransitions();
    auto navigation =
        std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
    ASSERT_TRUE(navigation);
    auto picker = std::dynamic_pointer_cast<VZCountryCodeViewController>(
        navigation->viewControllers().front());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->countryArray().size(), screen_->countryView()->countryArray().size());
    // Section 0, row 2: the same entry as the index path passed to the selection below, so the two
    // must be changed together.
    const auto& chosen = picker->countryArray()[0][2];  // 澳门地区
    picker->tableViewDidSelectRowAtIndexPath(*picker->countryCodeTableView(),
                                             NSIndexPath::indexPathForRow(2, 0));
    // Checked before the transition is finished: the choice has to reach the row while the picker
    // is still closing.
    EXPECT_EQ(screen_->countryView()->currentCoutryCode(), chosen);
    EXPECT_EQ(screen_->countryView()->codeLabel()->text(), "00853");
    finishTransitions();
    EXPECT_FALSE(screen_->presentedViewController());
}

TEST_F(VZMessageRegisterTest, TheAgreementLinksOpenTheirPagesAndOtherLinksNothing) {
    // The web view needs its own permission for the test certificate, given by host, and must have
    // it before a page is loaded.
    ASSERT_TRUE(UIWebView::allowCertificateForHost(systemTrustedChain().leafDER(), "127.0.0.1"));
    open();
    // Ends in an open "lang=". The note's link carries the address in this form, and "zh_CN" is
    // added only when the page is opened.
    const std::string registration =
        server_->baseURL() + "/dpool/ttt/h5/regagreement.php?from=h5&lang=";
    const std::string privacy = server_->baseURL() + "/reg/privacyagreement?from=h5&wm=5172";
    EXPECT_EQ(VZMessageRegisterViewController::registrationAgreementAddress(), registration);
    EXPECT_EQ(VZMessageRegisterViewController::privacyAgreementAddress(), privacy);
    struct Case {
        const char* name;
        std::string link;
        std::string page;  // empty: nothing opens
        const char* title;
    };
    // The third link is the registration address with its language already filled in. It opens
    // nothing, so links are matched against the note's exact addresses and not by how they begin.
    const Case cases[] = {
        {"registration", registration, registration + "zh_CN", "用户使用协议"},
        {"privacy", privacy, privacy, "隐私条款"},
        {"another link", registration + "zh_CN", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen_->didSelectAgreementLink(*NSURL::URLWithString(c.link));
        finishTransitions();
        auto navigation =
            std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
        if (c.page.empty()) {
            EXPECT_FALSE(navigation);
            continue;
        }
        ASSERT_TRUE(navigation);
        auto page =
            std::dynamic_pointer_cast<VZSDKBasicWebViewController>(navigation->topViewController());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->loadUrl()->absoluteString(), c.page);
        EXPECT_EQ(page->navigationBarTitle(), c.title);
        // The page is there for reading only: closing it must not send the application a response,
        // which the empty list at the end confirms.
        EXPECT_FALSE(page->needResponse());
        ASSERT_TRUE(clock_.runUntil(
            [&] {
                return server_->requestCount() > 0 &&
                       !page->webView()->internalWebView()->isLoading();
            },
            60));
        // Closes the page before the next case. The last one expects no presented controller, and
        // a page left open would be found in its place.
        screen_->dismissViewControllerAnimated(false);
        finishTransitions();
    }
    EXPECT_TRUE(app_->responses.empty());
}
