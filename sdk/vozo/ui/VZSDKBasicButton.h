#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/uikit/UIButton.h"
#include "sdk/vozo/ui/VZSDKNormalWebViewController.h"

class VZSDKNormalWebRequest;

// The base of the library's ready-made buttons: a tap (touch up inside) goes to
// didPressButton, which subclasses override and which calls nothing here. Main thread.
class VZSDKBasicButton : public UIButton {
public:
    // What a button's page reports: the button, whether the page's answer holds no
    // "error", and the page's values (none when it handed none over).
    using CompletionHandler =
        std::function<void(const std::shared_ptr<VZSDKBasicButton>& button, bool success,
                           const std::optional<Value>& userInfo)>;

    explicit VZSDKBasicButton(const CGRect& frame = CGRectZero);

    virtual void didPressButton(UIButton& sender);

protected:
    // A page of the service's widget host at path with the parameters, in a new plain page
    // screen titled title that reports to this button (only while the button lives),
    // presented from the library's presenting controller; the screen is answered.
    std::shared_ptr<VZSDKNormalWebViewController> openWidgetPage(
        const char* path, const Value::Dictionary& parameters, const std::string& title);
    // The page's answer, on the main thread.
    virtual void pageDidFinish(const std::shared_ptr<VZSDKNormalWebResponse>& response) = 0;
    // Calls the handler, when set, with success when userInfo holds no "error".
    void callHandler(const CompletionHandler& handler, const std::optional<Value>& userInfo);
};

// A button showing whether the logged-in user follows another Vozo user: "关注" (does not)
// or "已关注" (does). It asks the service for the relation when it is made (the reply may
// turn it to "已关注", or back to "关注" when the reply has no "source"), and a tap opens
// the service's follow page, whose result "1" turns it to "已关注" before the handler
// hears the page's answer. Make it with make(). Main thread.
class VZSDKRelationshipButton : public VZSDKBasicButton {
public:
    static constexpr const char* kFollowPath = "/relationship/followsdk.php";

    static std::shared_ptr<VZSDKRelationshipButton> make(const CGRect& frame,
                                                         std::optional<std::string> accessToken,
                                                         std::optional<std::string> currentUserID,
                                                         std::optional<std::string> followUserID,
                                                         CompletionHandler handler);
    explicit VZSDKRelationshipButton(const CGRect& frame = CGRectZero);
    ~VZSDKRelationshipButton() override;

    // 0: the logged-in user follows followUserID; anything else (1): does not.
    uint64_t currentRelationShip() const { return relationship_; }
    // Stores the value and gives the button the look of that relation.
    void setCurrentRelationShip(uint64_t relationship);
    // Asks the service's friendship call for the relation (current user as target, the
    // other as source); the button lives until the answer has come.
    void checkCurrentRelationship();

    std::optional<std::string> accessToken, currentUserID, followUserID;
    // The page screen opened last.
    const std::shared_ptr<VZSDKNormalWebViewController>& webVC() const { return webVC_; }

    void didPressButton(UIButton& sender) override;

protected:
    void pageDidFinish(const std::shared_ptr<VZSDKNormalWebResponse>& response) override;

private:
    uint64_t relationship_ = 1;
    std::shared_ptr<VZSDKNormalWebViewController> webVC_;
    CompletionHandler completeHandler_;
};

// A button ("Vozo热评" with the Vozo mark) that opens the service's page of popular
// comments about a keyword or an address; the handler hears the page's answer. It sends
// nothing until it is tapped. Make it with make(). Main thread.
class VZSDKCommentButton : public VZSDKBasicButton {
public:
    static constexpr const char* kCommentsPath = "/distribution/socail_comments_sdk.php";

    static std::shared_ptr<VZSDKCommentButton> make(const CGRect& frame,
                                                    std::optional<std::string> accessToken,
                                                    std::optional<std::string> keyWord,
                                                    std::optional<std::string> urlString,
                                                    std::optional<std::string> category,
                                                    CompletionHandler handler);
    explicit VZSDKCommentButton(const CGRect& frame = CGRectZero);
    ~VZSDKCommentButton() override;

    std::optional<std::string> accessToken, keyWord, urlString, category;
    const std::shared_ptr<VZSDKNormalWebViewController>& webVC() const { return webVC_; }

    void didPressButton(UIButton& sender) override;

protected:
    void pageDidFinish(const std::shared_ptr<VZSDKNormalWebResponse>& response) override;

private:
    std::shared_ptr<VZSDKNormalWebViewController> webVC_;
    CompletionHandler completeHandler_;
};
