#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"
#include "sdk/vozo/VZHttpRequest.h"
#include "sdk/vozo/ui/VZCountryCodeViewController.h"
#include "sdk/vozo/ui/VZSDKAttributedLabel.h"

class NSTimer;
class NSURL;
class UIButton;
class UIGestureRecognizer;
class UIImageView;
class UILabel;
class UIScrollView;
class VZSDKPhoneCountryView;
class VZSDKProgressHUD;
class VZSDKTextField;

// The library's own screen for logging in to the Vozo service with a mobile phone number
// and a six-digit code sent by text message.
//
// The user picks a calling code (VZSDKPhoneCountryView, VZCountryCodeViewController),
// types the number and asks for a code: a signed GET of "/oauth2/sms_authorize/send" on
// the service's OAuth2 API host with "phone" as typed, which starts a 60-second countdown
// on the code button whatever the reply. A successful reply is kept in the standard user
// defaults under "verifyCodeResponse" (for good, across runs), and every submit starts its
// parameters from it: a signed POST of "/oauth2/sms_authorize/submit" with the number and
// the code, under a "发送中" progress display. On success the screen dismisses itself and
// then hands a VZAuthorizeResponse (status 0, the reply with "phone" as userInfo) to
// VozovAVA::directlySendResponseToCurrentApp, as if the Vozo app had answered; "取消" hands
// over status -1. Input errors, and the service's errors on submit, show in the red
// message line under the fields; network failures and send errors show an alert.
//
// Lifetime: owned by the navigation controller it is presented in; a running countdown's
// timer also keeps it alive until the countdown has run out (as a timer holds its target).
// Requests and the picker refer to it weakly.
// Thread: main thread only; replies and the countdown arrive on the main run loop.
class VZMessageRegisterViewController : public UIViewController,
                                        public UITextFieldDelegate,
                                        public VZHttpRequestDelegate,
                                        public VZCountryCodeViewControllerDelegate,
                                        public VZSDKAttributedLabelDelegate {
public:
    static constexpr const char* kDefaultTitle = "验证码登陆";
    static constexpr const char* kVerifyCodeResponseKey = "verifyCodeResponse";
    static constexpr const char* kSendPath = "/oauth2/sms_authorize/send";
    static constexpr const char* kSubmitPath = "/oauth2/sms_authorize/submit";
    static constexpr int64_t kResendSeconds = 60;
    static constexpr const char* kRegistrationAgreementPath =
        "/dpool/ttt/h5/regagreement.php?from=h5&lang=";
    static constexpr const char* kPrivacyAgreementPath = "/reg/privacyagreement?from=h5&wm=";

    VZMessageRegisterViewController();
    ~VZMessageRegisterViewController() override;
    // A screen whose navigation item has the title.
    static std::shared_ptr<VZMessageRegisterViewController> initWithTitle(const std::string& title);

    // The addresses of the two requests (the OAuth2 API host of VZSDKSettings).
    static std::string sendAddress();
    static std::string submitAddress();

    // The two agreement links of the note under the button: the registration agreement
    // (its "lang" left empty) and the privacy terms with the service's tracking value.
    static std::string registrationAgreementAddress();
    static std::string privacyAgreementAddress();

    void viewDidLoad() override;

    // --- Actions
    void getVerifyCode();
    void SendVerify();
    void countryBtnClick();
    void presentedVCBackButtonClicked();
    void keyboardHide(UIGestureRecognizer& recognizer);
    void textFieldValueDidChanged(UITextField& field);

    // --- VZCountryCodeViewControllerDelegate
    void countryCodeDidSelect(const std::shared_ptr<VZSDKCountryCode>& code) override;
    // --- UITextFieldDelegate
    void textFieldDidBeginEditing(UITextField& field) override;
    bool textFieldShouldReturn(UITextField& field) override;
    // --- VZSDKAttributedLabelDelegate: the agreement note's links (didSelectAgreementLink).
    bool attributedLabelDidSelectLinkWithURL(VZSDKAttributedLabel& label,
                                             const NSURL& url) override;
    // --- VZHttpRequestDelegate
    void requestDidFinishLoadingWithResult(const std::shared_ptr<VZHttpRequest>& request,
                                           const std::optional<std::string>& result) override;
    void requestDidFailWithError(const std::shared_ptr<VZHttpRequest>& request,
                                 const NSError& error) override;

    // --- Agreement pages
    // A tap on a link of the agreement note: each of the two addresses, compared exactly,
    // opens its page; any other link does nothing.
    void didSelectAgreementLink(const NSURL& url);
    // The registration agreement in Chinese ("lang=zh_CN") under "用户使用协议", and the
    // privacy terms under "隐私条款", each in a web screen presented from this one.
    void openUseProtocolH5();
    void openPrivacyProtocolH5();

    // --- The checks and the message line
    // The trimmed number: 11 characters when the calling code is "0086", and an integer
    // (optional sign, digits). Shows its own message when it fails.
    bool checkIsPhoneNumber();
    // An NSScanner reads an int and is then at the end.
    static bool isPureInt(std::string_view text);
    // Empty, or only blanks and tabs.
    static bool isEmptyOrWhitespace(std::string_view text);
    // A red (error) or grey message under the fields; none or empty shrinks the line to
    // nothing.
    void toastDisplayWithMessage(const std::optional<std::string>& message, bool isError);

    // --- The views (made by viewDidLoad)
    const std::shared_ptr<UIScrollView>& backgroundScrollView() const { return scrollView_; }
    const std::shared_ptr<UILabel>& tipsLabel() const { return tipsLabel_; }
    const std::shared_ptr<UILabel>& serviceLabel() const { return serviceLabel_; }
    const std::shared_ptr<VZSDKPhoneCountryView>& countryView() const { return countryView_; }
    const std::shared_ptr<UIImageView>& textFieldBackgroundImageView() const {
        return textFieldBackground_;
    }
    const std::shared_ptr<VZSDKTextField>& phoneNumberTextField() const { return phoneField_; }
    const std::shared_ptr<VZSDKTextField>& verifyCodeTextField() const { return codeField_; }
    const std::shared_ptr<UIButton>& sendVerifyCodeButton() const { return sendButton_; }
    const std::shared_ptr<UILabel>& toastMessageLabel() const { return toastLabel_; }
    const std::shared_ptr<UIButton>& loginButton() const { return loginButton_; }
    // The agreement note under the service note, with its two links; made on first read.
    const std::shared_ptr<VZSDKAttributedLabel>& stipulationLabel();
    const std::shared_ptr<VZSDKProgressHUD>& hud() const { return hud_; }
    // The countdown's timer while it runs, and the seconds it has left.
    const std::shared_ptr<NSTimer>& resendCodeTimer() const { return resendCodeTimer_; }
    int64_t resendTime() const { return resendTime_; }

private:
    void createSubviews();
    void configSubviewsFrame();
    void changeTime();
    // The code button's width for its title, with its right edge 12 from the view's.
    void fitSendButtonToTitle(const std::string& title);
    // The common parameters of both requests.
    VZHttpParams baseParameters() const;
    void hideProgressDisplay();
    void openAgreementPage(const std::string& address, const std::string& title);
    void handleSendReply(const Value& reply);
    void handleSubmitReply(const std::shared_ptr<VZHttpRequest>& request, const Value& reply);
    static void showErrorAlert(const std::string& message);
    std::shared_ptr<VZMessageRegisterViewController> self();

    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UILabel> tipsLabel_;
    std::shared_ptr<VZSDKPhoneCountryView> countryView_;
    std::shared_ptr<UIImageView> textFieldBackground_;
    std::shared_ptr<VZSDKTextField> phoneField_;
    std::shared_ptr<VZSDKTextField> codeField_;
    std::shared_ptr<UIButton> sendButton_;
    std::shared_ptr<UILabel> toastLabel_;
    std::shared_ptr<UIButton> loginButton_;
    std::shared_ptr<UILabel> serviceLabel_;
    std::shared_ptr<VZSDKAttributedLabel> stipulationLabel_;
    std::shared_ptr<VZSDKProgressHUD> hud_;
    std::shared_ptr<NSTimer> resendCodeTimer_;
    int64_t resendTime_ = 0;
};
