// The login screen's parts and their order: viewDidLoad makes the views (createSubviews)
// and places them (configSubviewsFrame); the code button runs getVerifyCode, which sends
// and starts the countdown (changeTime once a second); the login button and Return in
// the code field run SendVerify; replies come back through the request delegate and are
// told apart by their address alone, so a late reply to an earlier send still updates
// the stored send reply.
#include "sdk/vozo/ui/VZMessageRegisterViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSScanner.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "sdk/vozo/NSDictionary+VozovAVATypeCastUtl.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"
#include "sdk/vozo/ui/UIImage+VZSDKStretch.h"
#include "sdk/vozo/ui/UIView+VZTSizes.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"
#include "sdk/vozo/ui/VZSDKPhoneCountryView.h"
#include "sdk/vozo/ui/VZSDKProgressHUD.h"
#include "sdk/vozo/ui/VZSDKTextField.h"
#include "sdk/vozo/ui/detail/VZSDKSystemVersion.h"

namespace {

constexpr const char* kResendTitle = "重新发送验证码";

std::shared_ptr<UIColor> loginGrey(CGFloat white) { return UIColor::colorWithWhite(white, 1); }
std::shared_ptr<UIColor> loginLinkBlue() {
    return UIColor::colorWithRed(80 / 255.0, 125 / 255.0, 175 / 255.0, 1);
}

// The main screen's shorter and longer sides, which scale the button and the message line
// and tell a 3.5-inch phone (longer side at most 480).
CGFloat loginShorterSide() {
    const CGSize s = UIScreen::mainScreen()->bounds().size;
    return std::min(s.width, s.height);
}
CGFloat loginLongerSide() {
    const CGSize s = UIScreen::mainScreen()->bounds().size;
    return std::max(s.width, s.height);
}

// Gives null when the bundle has no such image, and the buttons then get a null background for
// that state.
std::shared_ptr<UIImage> loginStretchable(const char* name) {
    auto image = UIImage::imageNamed(name);
    return image ? vzsdk_stretchableImageByCenter(*image) : nullptr;
}

// Width of the text on one line in the system font. The code button adds 20 points to it, and
// because the button's own title uses size 16, callers have to pass 16 for the two to agree.
CGFloat loginTextWidth(const std::string& text, CGFloat fontSize) {
    return sizeWithAttributes(text, {{NSFontAttributeName, UIFont::systemFontOfSize(fontSize)}})
        .width;
}

std::shared_ptr<UILabel> loginNoteLabel(const CGRect& frame, const char* text,
                                        NSTextAlignment alignment) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(13));
    label->setTextColor(loginGrey(0.5098039507865906));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(alignment);
    return label;
}

// A stored or replied value as the text a request parameter carries: texts as they are,
// numbers in decimal (booleans as 1 and 0); containers and null carry no text.
std::optional<std::string> loginParameterText(const Value& value) {
    if (value.isString() || value.isNumber()) return value.stringValue();
    return std::nullopt;
}

// Drops ASCII digits only. The bytes of Chinese characters in UTF-8 are all 0x80 or above, so they
// pass through whole: "重试(21331)" becomes "重试()".
std::string loginWithoutDigits(std::string text) {
    std::erase_if(text, [](char c) { return c >= '0' && c <= '9'; });
    return text;
}

}  // namespace

VZMessageRegisterViewController::VZMessageRegisterViewController() = default;

VZMessageRegisterViewController::~VZMessageRegisterViewController() = default;

std::shared_ptr<VZMessageRegisterViewController> VZMessageRegisterViewController::initWithTitle(
    const std::string& title) {
    auto screen = std::make_shared<VZMessageRegisterViewController>();
    screen->navigationItem()->setTitle(title);
    return screen;
}

// Built from the current settings on each call, both to send the request and later to recognise
// its reply. If the host changed in between, the reply would match neither address and be dropped.
std::string VZMessageRegisterViewController::sendAddress() {
    return VZSDKSettings::current().oauth2APIHost + kSendPath;
}

std::string VZMessageRegisterViewController::submitAddress() {
    return VZSDKSettings::current().oauth2APIHost + kSubmitPath;
}

// Works only while a shared_ptr owns the screen, so it must be created as initWithTitle does, and
// this must not be called from the constructor.
std::shared_ptr<VZMessageRegisterViewController> VZMessageRegisterViewController::self() {
    return sharedFromThis<VZMessageRegisterViewController>();
}

// --- Building

void VZMessageRegisterViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::colorWithRed(0.94902, 0.94902, 0.94902, 1.0));
    // A title given to initWithTitle wins; the default fills in only when that title was empty.
    if (navigationItem()->title().empty()) navigationItem()->setTitle(kDefaultTitle);
    auto cancel = std::make_shared<UIBarButtonItem>("取消", UIBarButtonItemStylePlain);
    cancel->setTarget(this, &VZMessageRegisterViewController::presentedVCBackButtonClicked);
    navigationItem()->setLeftBarButtonItem(cancel);

    // The views must exist before they are placed, since configSubviewsFrame dereferences each of
    // them.
    createSubviews();
    configSubviewsFrame();

    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(this, &VZMessageRegisterViewController::keyboardHide);
    // Lets a tap go on to the view under it, so that the buttons and agreement links still work
    // while the same tap puts the keyboard away.
    tap->setCancelsTouchesInView(false);
    scrollView_->addGestureRecognizer(tap);
}

// Gives the views their sizes and looks; most origins here are placeholders that
// configSubviewsFrame replaces. Needs the screen to be owned by a shared_ptr already, because
// stipulationLabel hands out a shared reference to it.
void VZMessageRegisterViewController::createSubviews() {
    const CGRect bounds = view()->bounds();
    const CGFloat width = bounds.size.width;

    scrollView_ = std::make_shared<UIScrollView>(CGRect::make(0, 0, width, bounds.size.height));
    scrollView_->setBackgroundColor(UIColor::clearColor());
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    // The form stays still until a field is first edited; textFieldDidBeginEditing turns scrolling
    // on.
    scrollView_->setScrollEnabled(false);
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                     UIViewAutoresizingFlexibleHeight);
    view()->addSubview(scrollView_);

    tipsLabel_ = loginNoteLabel(CGRect::make(0, 0, width, 44), "请确认国家和地区并填写手机号",
                                NSTextAlignment::Center);
    scrollView_->addSubview(tipsLabel_);
    serviceLabel_ =
        loginNoteLabel(CGRect::make(0, 0, width, 16), "此服务由Vozo支持，", NSTextAlignment::Left);
    scrollView_->addSubview(serviceLabel_);

    countryView_ = std::make_shared<VZSDKPhoneCountryView>(CGRect::make(0, 0, width, 55));
    countryView_->addTarget(this, &VZMessageRegisterViewController::countryBtnClick,
                            UIControlEventTouchUpInside);
    scrollView_->addSubview(countryView_);

    textFieldBackground_ = std::make_shared<UIImageView>(CGRect::make(0, 0, width, 100));
    textFieldBackground_->setImage(
        UIImage::imageNamed("VozovAVA.bundle/images/login_background.png"));
    scrollView_->addSubview(textFieldBackground_);

    // 24 less than the full width leaves the 12-point margins used in configSubviewsFrame, and the
    // height of 50 is half the 100-point background, so the two fields fill it as two rows.
    const CGRect fieldFrame = CGRect::make(0, 0, scrollView_->bounds().size.width - 24, 50);
    // Both fields share the delegate and the change handler, so the callbacks tell them apart by
    // comparing pointers with phoneField_ and codeField_.
    auto makeField = [&](const char* placeholder, UIReturnKeyType returnKey) {
        auto field = std::make_shared<VZSDKTextField>(fieldFrame);
        field->setPlaceholder(placeholder);
        field->setFont(UIFont::systemFontOfSize(16));
        field->setTextColor(loginGrey(0.2));
        field->setPlaceholderColor(loginGrey(0.7411764860153198));
        field->setBackgroundColor(UIColor::clearColor());
        field->setKeyboardType(UIKeyboardTypeNumberPad);
        field->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
        field->setReturnKeyType(returnKey);
        field->setDelegate(this);
        field->addTarget(this, &VZMessageRegisterViewController::textFieldValueDidChanged,
                         UIControlEventEditingChanged);
        scrollView_->addSubview(field);
        return field;
    };
    phoneField_ = makeField("请输入你的手机号", UIReturnKeyNext);
    phoneField_->setClearButtonMode(UITextFieldViewModeWhileEditing);
    phoneField_->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    codeField_ = makeField("请输入验证码", UIReturnKeyDone);

    // Starts with no size and so shows nothing; toastDisplayWithMessage gives it a size when there
    // is a message. Its two lines match the height limit used there.
    toastLabel_ = std::make_shared<UILabel>(CGRectZero);
    toastLabel_->setFont(UIFont::systemFontOfSize(13));
    toastLabel_->setBackgroundColor(UIColor::clearColor());
    toastLabel_->setTextAlignment(NSTextAlignment::Left);
    toastLabel_->setLineBreakMode(NSLineBreakMode::ByTruncatingTail);
    toastLabel_->setNumberOfLines(2);
    scrollView_->addSubview(toastLabel_);

    // Scaled from a 320 by 568 screen, where it is 296 by 44. On a 375 by 667 screen it comes to
    // about 346.9 by 51.7.
    loginButton_ = std::make_shared<UIButton>(
        CGRect::make(0, 0, loginShorterSide() / 320 * 296, loginLongerSide() / 568 * 44));
    loginButton_->setBackgroundImage(
        loginStretchable("VozovAVA.bundle/images/common_button_big_blue.png"),
        UIControlStateNormal);
    loginButton_->setBackgroundImage(
        loginStretchable("VozovAVA.bundle/images/common_button_big_blue_highlighted.png"),
        UIControlStateHighlighted);
    loginButton_->setBackgroundImage(
        loginStretchable("VozovAVA.bundle/images/common_button_big_bule_disable.png"),
        UIControlStateDisabled);
    loginButton_->titleLabel()->setFont(UIFont::systemFontOfSize(17));
    loginButton_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    loginButton_->setTitleColor(loginGrey(0.933333), UIControlStateHighlighted);
    loginButton_->setTitleColor(UIColor::colorWithWhite(1, 0.3), UIControlStateDisabled);
    loginButton_->setTitle("确定", UIControlStateNormal);
    // Both fields are empty at first; textFieldValueDidChanged enables the button once each holds
    // some text.
    loginButton_->setEnabled(false);
    loginButton_->addTarget(this, &VZMessageRegisterViewController::SendVerify,
                            UIControlEventTouchUpInside);
    scrollView_->addSubview(loginButton_);

    scrollView_->addSubview(stipulationLabel());

    const std::string sendTitle = "获取验证码";
    sendButton_ =
        std::make_shared<UIButton>(CGRect::make(0, 0, loginTextWidth(sendTitle, 16) + 20, 26));
    sendButton_->setBackgroundImage(
        loginStretchable("VozovAVA.bundle/images/verify_code_button.png"), UIControlStateNormal);
    sendButton_->setBackgroundImage(
        loginStretchable("VozovAVA.bundle/images/verify_code_button_highlighted.png"),
        UIControlStateHighlighted);
    sendButton_->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    sendButton_->setTitleColor(loginLinkBlue(), UIControlStateNormal);
    sendButton_->setTitleColor(loginGrey(0.7411764860153198), UIControlStateDisabled);
    sendButton_->setEnabled(true);
    sendButton_->setTitle(sendTitle, UIControlStateNormal);
    sendButton_->addTarget(this, &VZMessageRegisterViewController::getVerifyCode,
                           UIControlEventTouchUpInside);
    scrollView_->addSubview(sendButton_);
}

void VZMessageRegisterViewController::configSubviewsFrame() {
    const CGFloat width = view()->bounds().size.width;
    scrollView_->setFrame(view()->bounds());
    setWbsdkTop(*tipsLabel_, 0);
    setWbsdkTop(*countryView_, vzsdkBottom(*tipsLabel_));
    setWbsdkTop(*textFieldBackground_, vzsdkBottom(*countryView_) + 10);
    setWbsdkOrigin(*phoneField_, {12, vzsdkTop(*textFieldBackground_)});
    setWbsdkLeft(*codeField_, 12);
    setWbsdkBottom(*codeField_, vzsdkBottom(*textFieldBackground_));
    setWbsdkRight(*sendButton_, width - 12);
    // The button is 26 high in a row of 50, so 12 above it leaves 12 below and centres it in the
    // code field's row.
    setWbsdkTop(*sendButton_, vzsdkTop(*codeField_) + 12);
    // Zero width keeps the line invisible until a message arrives. Later messages change only its
    // size, so this origin stays in force.
    toastLabel_->setFrame(CGRect::make(loginShorterSide() / 320 * 12, vzsdkBottom(*codeField_) + 12,
                                       0, toastLabel_->font()->lineHeight()));
    setWbsdkTop(*loginButton_, vzsdkBottom(*textFieldBackground_) + 36);
    setWbsdkCenterX(*loginButton_, scrollView_->bounds().size.width / 2);
    setWbsdkOrigin(*serviceLabel_, {12, vzsdkBottom(*loginButton_) + 12});
    setWbsdkOrigin(*stipulationLabel(), {12, vzsdkBottom(*serviceLabel_) + 12});
    scrollView_->setContentSize({width, vzsdkBottom(*loginButton_) + 10});
}

// --- Fields and keyboard

void VZMessageRegisterViewController::textFieldValueDidChanged(UITextField& field) {
    if (&field != phoneField_.get() && &field != codeField_.get()) return;
    // Only presence is tested here, so blanks count as text; SendVerify does the stricter checks.
    // Emptying either field also clears a message left from an earlier attempt.
    if (!phoneField_->text().empty() && !codeField_->text().empty()) {
        loginButton_->setEnabled(true);
    } else {
        loginButton_->setEnabled(false);
        toastDisplayWithMessage(std::nullopt, false);
    }
}

// On a screen whose longer side is at most 480 the form is also shifted up, to keep the fields in
// view above the keyboard. keyboardHide undoes the shift under the same size test, so the two
// conditions must stay alike.
void VZMessageRegisterViewController::textFieldDidBeginEditing(UITextField& field) {
    scrollView_->setScrollEnabled(true);
    if (loginLongerSide() <= 480)
        scrollView_->setContentOffset({0, vzsdk_systemMajorVersion() >= 7 ? 45.0 : 85.0}, true);
    if (&field == codeField_.get()) {
        toastLabel_->setHidden(false);
        // Moving on to the code field is the moment to judge the phone number. The result is
        // ignored: only the message it may show matters, and the user can go on typing the code.
        checkIsPhoneNumber();
    }
}

// Return in the phone field moves on to the code field, whose own Return submits. SendVerify
// repeats the checks itself, so this path is no looser than the login button, which may still be
// disabled at that point.
bool VZMessageRegisterViewController::textFieldShouldReturn(UITextField& field) {
    if (&field == phoneField_.get()) {
        codeField_->becomeFirstResponder();
    } else if (&field == codeField_.get()) {
        SendVerify();
    }
    return true;
}

void VZMessageRegisterViewController::keyboardHide(UIGestureRecognizer&) {
    if (loginLongerSide() <= 480)
        scrollView_->setContentOffset({0, vzsdk_systemMajorVersion() >= 7 ? -65.0 : 0.0}, true);
    phoneField_->resignFirstResponder();
    codeField_->resignFirstResponder();
}

// --- Checks and the message line

bool VZMessageRegisterViewController::checkIsPhoneNumber() {
    const std::string number = NSString::stringByTrimmingWhitespaceAndNewlines(phoneField_->text());
    // The length is tested before the digits, and only for the country code "0086". There "12ab"
    // gets the length message, while "1234567890a", being 11 long, passes on to the digit test and
    // gets the format message. Other countries' numbers get the digit test alone.
    if (NSString::length(number) != 11 && countryView_->currentCoutryCode()->code == "0086") {
        toastDisplayWithMessage("你的手机号不是11位数", true);
        return false;
    }
    // Success leaves the message line as it was; it doesn't clear an earlier message.
    if (isPureInt(number)) return true;
    toastDisplayWithMessage("手机号格式不正确", true);
    return false;
}

// True when one integer can be read and nothing is left after it. "123456" passes; "12a" stops at
// the "a" and fails; empty text has nothing to read and fails. The value read is thrown away.
bool VZMessageRegisterViewController::isPureInt(std::string_view text) {
    NSScanner scanner(text);
    int value = 0;
    return scanner.scanInt(&value) && scanner.isAtEnd();
}

// Empty text counts as blank. The text is decoded to whole characters first, so that a wide blank
// such as U+3000, three bytes in UTF-8, is tested as one character. Line breaks are not in this
// set and count as content.
bool VZMessageRegisterViewController::isEmptyOrWhitespace(std::string_view text) {
    const NSCharacterSet blanks = NSCharacterSet::whitespaceCharacterSet();
    for (char32_t c : NSString::toUTF32(text))
        if (!blanks.characterIsMember(c)) return false;
    return true;
}

// Shows a message, red for an error and grey otherwise, until the next call replaces it; there is
// no timer that takes it away. Null or empty text hides the line.
void VZMessageRegisterViewController::toastDisplayWithMessage(
    const std::optional<std::string>& message, bool isError) {
    toastLabel_->setTextColor(
        isError
            ? UIColor::colorWithRed(0.8823529481887817, 0.2549019753932953, 0.13725490868091583, 1)
            : loginGrey(0.509804));
    if (!message || message->empty()) {
        // Hiding works by shrinking to nothing. The old text stays in the label, so the size alone
        // decides whether it is seen.
        setWbsdkSize(*toastLabel_, {0, 0});
        return;
    }
    toastLabel_->setText(*message);
    const auto font = toastLabel_->font();
    // At most two lines, and as wide as the login button. A message measuring 130.4 by 15.6 gives
    // a label of 131 by 16: rounding up keeps the last character from being cut by a fraction of a
    // point.
    const CGSize limit{loginShorterSide() / 320 * 296, font->lineHeight() * 2};
    const CGRect fit = boundingRectWithSize(
        *message, limit,
        NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine,
        {{NSFontAttributeName, font}});
    setWbsdkSize(*toastLabel_, {std::ceil(std::min(fit.size.width, limit.width)),
                                std::ceil(std::min(fit.size.height, limit.height))});
}

// --- Asking for a code and the countdown

VZHttpParams VZMessageRegisterViewController::baseParameters() const {
    VZHttpParams params;
    auto app = VozovAVA3rdApp::currentApp();
    // The app key and bundle id are sent even when unset, as empty text, whereas key_hash is left
    // out altogether when there is none.
    params.set("appkey", app->appKey.value_or(""));
    params.set("packagename", app->bundleID.value_or(""));
    const std::string hashKey = VozovAVA::hashKey();
    if (!hashKey.empty()) params.set("key_hash", hashKey);
    params.set("version", VozovAVA::getSDKVersion());
    return params;
}

// Sends the code request and starts the countdown without waiting for the reply. A failed request
// therefore doesn't shorten the wait: the button comes back only when changeTime reaches zero.
void VZMessageRegisterViewController::getVerifyCode() {
    if (!checkIsPhoneNumber()) return;
    VZHttpParams params = baseParameters();
    params.set("phone", phoneField_->text());
    VZHttpRequest::requestWithURL(sendAddress(), "GET", params, self(), "");
    // One countdown at a time: if one is running it goes on undisturbed, and no second timer makes
    // it tick twice as fast.
    if (resendCodeTimer_) return;
    resendTime_ = kResendSeconds;
    // The timer first fires after a second, so the starting title is set here by hand. It goes to
    // the disabled state because the button stays disabled for the whole countdown.
    const std::string title =
        NSString::format("%s(%llds)", kResendTitle, static_cast<long long>(resendTime_));
    sendButton_->setTitle(title, UIControlStateDisabled);
    fitSendButtonToTitle(title);
    sendButton_->setEnabled(false);
    // The timer holds the screen, as a platform timer holds its target, until the countdown
    // has run out (changeTime lets it go).
    auto screen = self();
    resendCodeTimer_ = NSTimer::scheduledTimerWithTimeInterval(
        1.0, true, [screen](const std::shared_ptr<NSTimer>&) { screen->changeTime(); });
}

// One tick of the countdown. From 2 it goes to 1, shows "(1s)" and returns; the next tick goes to
// 0, stops the timer and gives the button back with the plain resend title.
void VZMessageRegisterViewController::changeTime() {
    --resendTime_;
    const std::string title =
        NSString::format("%s(%llds)", kResendTitle, static_cast<long long>(resendTime_));
    sendButton_->setTitle(title, UIControlStateDisabled);
    fitSendButtonToTitle(title);
    if (resendTime_ > 0) return;
    auto keep = self();  // the timer's block may hold the last reference
    // The timer repeats, so it must be invalidated, not just released. Clearing the member is what
    // lets getVerifyCode start a new countdown.
    if (resendCodeTimer_ && resendCodeTimer_->isValid()) resendCodeTimer_->invalidate();
    resendCodeTimer_.reset();
    sendButton_->setTitle(kResendTitle, UIControlStateNormal);
    fitSendButtonToTitle(kResendTitle);
    sendButton_->setEnabled(true);
}

// Sets the width first and the right edge after it, so the button stays 12 points from the right
// whatever the title's length. With a view 320 wide the right edge is at 308, and a title 100 wide
// makes the button 120 wide, starting at 188.
void VZMessageRegisterViewController::fitSendButtonToTitle(const std::string& title) {
    setWbsdkWidth(*sendButton_, loginTextWidth(title, 16) + 20);
    setWbsdkRight(*sendButton_, view()->bounds().size.width - 12);
}

// --- Submitting

void VZMessageRegisterViewController::SendVerify() {
    const std::string& code = countryView_->currentCoutryCode()->code;
    const std::string number = NSString::stringByTrimmingWhitespaceAndNewlines(
        code == "86" ? phoneField_->text() : code + phoneField_->text());
    const std::string verifyCode = codeField_->text();
    // What to do about a blank depends on the keyboard. With neither field being edited, focus
    // goes to the phone field and no message is shown. Otherwise the phone number is dealt with
    // first, and the request for a code appears only if checkIsPhoneNumber passes, since on
    // failure that has already shown a message of its own.
    if (isEmptyOrWhitespace(number) || isEmptyOrWhitespace(verifyCode)) {
        if (!phoneField_->isEditing() && !codeField_->isEditing()) {
            phoneField_->becomeFirstResponder();
        } else if (isEmptyOrWhitespace(number)) {
            toastDisplayWithMessage("请输入手机号", true);
        } else if (checkIsPhoneNumber()) {
            toastDisplayWithMessage("请输入验证码", true);
        }
        return;
    }
    // Both tests are needed: "12345" is a number but too short, and "12345a" has six characters
    // but isn't a number. The length is that of the text, so "012345" passes with its leading
    // zero.
    if (!isPureInt(verifyCode) || NSString::length(verifyCode) != 6) {
        toastDisplayWithMessage("验证码应为6位数字", true);
        return;
    }
    phoneField_->resignFirstResponder();
    codeField_->resignFirstResponder();

    // The stored send reply first, then the screen's own values over it.
    VZHttpParams params;
    // This is the reply handleSendReply saved. With none stored, the request carries the screen's
    // own values alone. Nested values and nulls in the reply are skipped, as loginParameterText
    // gives no text for them.
    auto stored = NSUserDefaults::standardUserDefaults()->dictionaryForKey(kVerifyCodeResponseKey);
    if (stored && stored->isDictionary())
        for (const auto& [key, value] : stored->asDictionary())
            if (auto text = loginParameterText(value)) params.set(key, *text);
    const VZHttpParams own = baseParameters();
    for (const auto& [key, value] : own.entries()) params.set(key, value);
    // Set after the stored entries, so a "phone" or "code" in the send reply can't replace what
    // the user typed. handleSubmitReply reads this phone back from the request.
    params.set("phone", phoneField_->text());
    params.set("code", verifyCode);
    VZHttpRequest::requestWithURL(submitAddress(), "POST", params, self(), "");

    // A second submit before the first reply takes the old indicator down at once, without
    // animation, so that two never overlap and none is left behind without an owner.
    if (hud_) hud_->hide(false);
    hud_ = VZSDKProgressHUD::initWithView(view());
    view()->addSubview(hud_);
    hud_->setText("发送中");
    hud_->show(true);
}

// --- Replies

void VZMessageRegisterViewController::hideProgressDisplay() {
    if (!hud_) return;
    // Moving the pointer out empties the member first, so a further call finds nothing to hide.
    // Replies to a code request, which shows no indicator, come through here as well.
    auto hud = std::move(hud_);
    hud->hide(true);
}

void VZMessageRegisterViewController::requestDidFinishLoadingWithResult(
    const std::shared_ptr<VZHttpRequest>& request, const std::optional<std::string>& result) {
    // Holds the screen to the end of the call, since the handlers below may dismiss it and so
    // release other references to it.
    auto keep = self();
    hideProgressDisplay();
    const VZSDKJNObject parsed = vozovava_objectFromVZSDKJSONString(result.value_or(""));
    // A missing reply, or one that isn't a JSON dictionary, ends here with no message to the user;
    // the progress indicator is already down by then.
    if (!parsed.isDictionary()) return;
    const Value reply = parsed.toValue();
    if (request->url() == sendAddress()) handleSendReply(reply);
    if (request->url() == submitAddress()) handleSubmitReply(request, reply);
}

void VZMessageRegisterViewController::handleSendReply(const Value& reply) {
    // The presence of the key decides, whatever its value. An error returns before the store
    // below, so an earlier good reply stays saved for SendVerify.
    if (reply.find("error")) {
        const std::string description =
            vozovava_stringForKey(reply, "error_description").value_or("");
        showErrorAlert(description + "\n如有问题，请到" + VZSDKSettings::current().faqPage +
                       "查看");
        return;
    }
    // The whole reply is kept, because SendVerify sends its entries back with the code. It lives
    // in the user defaults, so it outlasts this screen until a later successful send overwrites
    // it.
    NSUserDefaults::standardUserDefaults()->setObject(reply, kVerifyCodeResponseKey);
}

void VZMessageRegisterViewController::handleSubmitReply(
    const std::shared_ptr<VZHttpRequest>& request, const Value& reply) {
    // A refused code leaves the screen open with the fields as they are, and the reason goes to
    // the message line rather than an alert, so the user can correct the code and submit again.
    if (reply.find("error")) {
        std::string message = vozovava_stringForKey(reply, "error_description").value_or("");
        const std::string errorCode = vozovava_stringForKey(reply, "error_code").value_or("");
        // For this one error code the digits are taken out of the message before it is shown;
        // other messages appear as they came.
        if (NSString::intValue(errorCode) == 21331)
            message = loginWithoutDigits(std::move(message));
        toastDisplayWithMessage(message, true);
        return;
    }
    auto response = VZAuthorizeResponse::response();
    response->statusCode = VZResponseStatusCodeSuccess;
    Value info = reply;
    // The phone comes from the request, not the field, which may have been edited while the reply
    // was on its way.
    info.set("phone", Value(request->params().text("phone").value_or("")));
    response->setUserInfo(info);
    response->userID = vozovava_stringForKey(reply, "uid");
    response->accessToken = vozovava_stringForKey(reply, "oauth_token");
    // Seconds from now: "3600" gives a date an hour ahead. With no "expires" the "0" makes the
    // date the present moment.
    const std::string expires = vozovava_stringForKey(reply, "expires").value_or("0");
    response->expirationDate = NSDate::dateWithTimeIntervalSinceNow(NSString::doubleValue(expires));
    response->refreshToken = vozovava_stringForKey(reply, "refresh_token");
    // The app gets the response only once the screen has gone, so it can present something of its
    // own straight away. The block holds the response itself and doesn't need the screen.
    dismissViewControllerAnimated(
        true, [response] { VozovAVA::directlySendResponseToCurrentApp(response); });
}

// Serves failed sends and failed submits alike. The countdown isn't touched, so after a failed
// send the code button stays disabled until it runs out.
void VZMessageRegisterViewController::requestDidFailWithError(const std::shared_ptr<VZHttpRequest>&,
                                                              const NSError&) {
    auto keep = self();
    hideProgressDisplay();
    showErrorAlert("网络不给力，稍后再试试吧");
}

void VZMessageRegisterViewController::showErrorAlert(const std::string& message) {
    auto alert = std::make_shared<UIAlertView>("错误", message, "确定");
    alert->show();
}

// --- Agreement pages

const std::shared_ptr<VZSDKAttributedLabel>& VZMessageRegisterViewController::stipulationLabel() {
    // Built on first use and kept, so createSubviews and configSubviewsFrame get the same label.
    if (stipulationLabel_) return stipulationLabel_;
    auto label = std::make_shared<VZSDKAttributedLabel>(CGRectZero);
    label->setLineBreakMode(NSLineBreakMode::ByCharWrapping);
    label->setNumberOfLines(0);
    label->setBackgroundColor(UIColor::clearColor());
    label->setLinkAttributes({{kCTForegroundColorAttributeName, loginLinkBlue()->CGColor()}});
    label->setFont(UIFont::systemFontOfSize(13));
    label->setTextColor(loginGrey(0.5098039507865906));
    label->setDelegate(sharedFromThis<VZMessageRegisterViewController>());
    const char* parts[] = {"点击“确定”代表你同意", "Vozo使用协议", "和", "隐私条款", "。"};
    const std::string text =
        NSString::format("%s%s%s%s%s", parts[0], parts[1], parts[2], parts[3], parts[4]);
    // The text must be set before the links, whose ranges count into it. The lead-in is 11
    // characters, so the first link covers 11 to 18, and after the joining character at 19 the
    // second covers 20 to 23. An address that makes no URL leaves its words as plain text.
    label->setText(text);
    if (auto url = NSURL::URLWithString(registrationAgreementAddress()))
        label->addLinkToURL(*url, NSString::rangeOfString(text, parts[1]));
    if (auto url = NSURL::URLWithString(privacyAgreementAddress()))
        label->addLinkToURL(*url, NSString::rangeOfString(text, parts[3]));
    label->setFrame(CGRect::make(0, 0, 0, 0));
    // Whole points up, so that the one line is never a hair too narrow for its last character.
    const CGSize oneLine = sizeWithAttributes(text, {{NSFontAttributeName, label->font()}});
    setWbsdkSize(*label, {std::ceil(oneLine.width), std::ceil(oneLine.height)});
    stipulationLabel_ = std::move(label);
    return stipulationLabel_;
}

// Answers true for a tap on either link, and also for an address that didSelectAgreementLink
// ignores.
bool VZMessageRegisterViewController::attributedLabelDidSelectLinkWithURL(VZSDKAttributedLabel&,
                                                                          const NSURL& url) {
    didSelectAgreementLink(url);
    return true;
}

std::string VZMessageRegisterViewController::registrationAgreementAddress() {
    return VZSDKSettings::current().registrationAgreementHost + kRegistrationAgreementPath;
}

std::string VZMessageRegisterViewController::privacyAgreementAddress() {
    // One copy of the settings supplies both host and tracking value, so the two parts of the
    // address belong together.
    const VZSDKSettings settings = VZSDKSettings::current();
    return settings.privacyAgreementHost + kPrivacyAgreementPath + settings.privacyTrackingValue;
}

// Compares the whole address with freshly built ones, so these must be the same strings that
// stipulationLabel linked. Anything else is ignored.
void VZMessageRegisterViewController::didSelectAgreementLink(const NSURL& url) {
    const std::string address = url.absoluteString();
    if (address == registrationAgreementAddress()) {
        openUseProtocolH5();
    } else if (address == privacyAgreementAddress()) {
        openPrivacyProtocolH5();
    }
}

void VZMessageRegisterViewController::openUseProtocolH5() {
    // The language suffix is added only on opening. The link itself carries the bare address,
    // which is what didSelectAgreementLink compares.
    openAgreementPage(registrationAgreementAddress() + "zh_CN", "用户使用协议");
}

void VZMessageRegisterViewController::openPrivacyProtocolH5() {
    openAgreementPage(privacyAgreementAddress(), "隐私条款");
}

void VZMessageRegisterViewController::openAgreementPage(const std::string& address,
                                                        const std::string& title) {
    auto url = NSURL::URLWithString(address);
    // An address that makes no URL opens nothing and shows no message.
    if (!url) return;
    auto page = std::make_shared<VZSDKBasicWebViewController>(*url, title);
    presentViewController(std::make_shared<UINavigationController>(page), true);
}

// --- Country and cancel

void VZMessageRegisterViewController::countryBtnClick() {
    auto picker = std::make_shared<VZCountryCodeViewController>();
    // Must come before the picker is presented, as it supplies the countries and adds the table.
    // The picker holds this screen weakly, so it doesn't keep it alive.
    picker->configData(countryView_->countryArray());
    picker->setDelegate(self());
    presentViewController(std::make_shared<VZSDKPortraitOnlyNavigationController>(picker), true);
}

void VZMessageRegisterViewController::countryCodeDidSelect(
    const std::shared_ptr<VZSDKCountryCode>& code) {
    // From here on checkIsPhoneNumber and SendVerify work with the new code; a number already
    // typed isn't checked again at this point.
    countryView_->setCurrentCoutryCode(code);
}

// Cancels only when this screen is the first in its navigation controller; pushed on top of
// another, or without a navigation controller, it does nothing.
void VZMessageRegisterViewController::presentedVCBackButtonClicked() {
    auto navigation = navigationController();
    if (!navigation || navigation->viewControllers().empty() ||
        navigation->viewControllers().front().get() != this)
        return;
    // Tries the containing controller first, then the presenting one, then the screen itself, so
    // there is always something to dismiss from.
    std::shared_ptr<UIViewController> dismisser = parentViewController();
    if (!dismisser) dismisser = presentingViewController();
    if (!dismisser) dismisser = self();
    auto response = VZAuthorizeResponse::response();
    response->statusCode = VZResponseStatusCodeUserCancel;
    response->setUserInfo(std::nullopt);
    // As after a login, the app hears of the cancel only when the dismissal has finished.
    dismisser->dismissViewControllerAnimated(
        true, [response] { VozovAVA::directlySendResponseToCurrentApp(response); });
}

// The facade reaches the screen through its hooks (VozovAVA::messageRegister).
std::shared_ptr<UIViewController> VozovAVAHooks::libraryMakeMessageRegisterScreen(
    const std::string& title) {
    // The screen becomes the navigation controller's first, which presentedVCBackButtonClicked
    // requires before it will cancel.
    return std::make_shared<VZSDKPortraitOnlyNavigationController>(
        VZMessageRegisterViewController::initWithTitle(title));
}
