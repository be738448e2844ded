/*
 * Provides two buttons that open a widget page and report how it ended to a completion handler. A
 * press collects the values that are set, openWidgetPage presents the page with them, and the
 * page's response comes back through a forwarder to pageDidFinish and on to callHandler. The
 * relationship button also queries the service when it is made and changes its look by the reply
 * or by the page's result. Both need a shared_ptr owner, which make gives them, because opening a
 * page and answering take shared pointers to the button.
 */
#include "sdk/vozo/ui/VZSDKBasicButton.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "sdk/vozo/VZHttpRequest+VozoAPI.h"
#include "sdk/vozo/VZSDKNormalWebRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/ui/UIImage+VZSDKStretch.h"

namespace {

// The page screen's delegate for a button: it holds the button weakly, so a screen (which
// holds its delegate) never keeps a button alive, and a released button hears nothing.
class VZSDKButtonPageForwarder : public VZSDKNormalWebRequestDelegate {
public:
    // The function must not be empty, since it is called without a check when the page finishes.
    explicit VZSDKButtonPageForwarder(
        std::function<void(const std::shared_ptr<VZSDKNormalWebResponse>&)> deliver)
        : deliver_(std::move(deliver)) {}
    void didFinishBrowsingWithResultResponse(
        const std::shared_ptr<VZSDKNormalWebResponse>& response) override {
        deliver_(response);
    }

private:
    std::function<void(const std::shared_ptr<VZSDKNormalWebResponse>&)> deliver_;
};

std::shared_ptr<UIImage> buttonImage(const char* name) { return UIImage::imageNamed(name); }

// A missing image passes through as null instead of being dereferenced.
std::shared_ptr<UIImage> buttonStretchable(const char* name) {
    auto image = UIImage::imageNamed(name);
    return image ? vzsdk_stretchableImageByCenter(*image) : nullptr;
}

std::shared_ptr<UIColor> buttonShadowColor() { return UIColor::colorWithWhite(1, 0.75); }

// An unset value adds no key, while a set but empty string is still sent.
void putButtonParameter(Value::Dictionary& parameters, const char* key,
                        const std::optional<std::string>& value) {
    if (value) parameters.set(key, Value(*value));
}

}  // namespace

// --- VZSDKBasicButton

VZSDKBasicButton::VZSDKBasicButton(const CGRect& frame) : UIButton(frame) {
    // Registered once for all subclasses: a call through a pointer to a virtual member reaches the
    // override, so a subclass only overrides didPressButton.
    addTarget(this, &VZSDKBasicButton::didPressButton, UIControlEventTouchUpInside);
}

void VZSDKBasicButton::didPressButton(UIButton&) {}

// The request is filled before the page is made from it, and the delegate is in place before the
// page is presented, so no result can arrive unheard. Without a view controller to present from,
// the page is still returned but not shown.
std::shared_ptr<VZSDKNormalWebViewController> VZSDKBasicButton::openWidgetPage(
    const char* path, const Value::Dictionary& parameters, const std::string& title) {
    auto request = VZSDKNormalWebRequest::request();
    request->setUserInfo(Value(parameters));
    request->url = VZSDKSettings::current().widgetHost + path;
    auto page = std::make_shared<VZSDKNormalWebViewController>(request);
    page->setNavigationBarTitle(title);
    std::weak_ptr<VZSDKBasicButton> weak = sharedFromThis<VZSDKBasicButton>();
    page->setDelegate(std::make_shared<VZSDKButtonPageForwarder>(
        [weak](const std::shared_ptr<VZSDKNormalWebResponse>& response) {
            // The locked pointer keeps the button alive while pageDidFinish runs; if the button is
            // already gone, the response is dropped.
            if (auto button = weak.lock()) button->pageDidFinish(response);
        }));
    if (auto presenter = VozovAVA::activityViewController())
        presenter->presentViewController(std::make_shared<UINavigationController>(page), true);
    return page;
}

void VZSDKBasicButton::callHandler(const CompletionHandler& handler,
                                   const std::optional<Value>& userInfo) {
    if (!handler) return;
    // Success means that no "error" key is present. User info of {"error": "x"} reports false,
    // while {"result": "1"} and no user info at all both report true.
    const bool success = !(userInfo && userInfo->find("error"));
    handler(sharedFromThis<VZSDKBasicButton>(), success, userInfo);
}

// --- VZSDKRelationshipButton

VZSDKRelationshipButton::VZSDKRelationshipButton(const CGRect& frame) : VZSDKBasicButton(frame) {
    setBackgroundImage(buttonStretchable("VozovAVA.bundle/images/common_button_white.png"),
                       UIControlStateNormal);
    setBackgroundImage(
        buttonStretchable("VozovAVA.bundle/images/common_button_white_highlighted.png"),
        UIControlStateHighlighted);
    // Starts with the look for not following, which stays until a reply or a page result changes
    // it.
    setCurrentRelationShip(1);
}

VZSDKRelationshipButton::~VZSDKRelationshipButton() {
    completeHandler_ = nullptr;
    // The page can outlive the button while it is on screen, so it is detached from the button
    // here.
    if (webVC_) webVC_->setDelegate(nullptr);
}

std::shared_ptr<VZSDKRelationshipButton> VZSDKRelationshipButton::make(
    const CGRect& frame, std::optional<std::string> accessToken,
    std::optional<std::string> currentUserID, std::optional<std::string> followUserID,
    CompletionHandler handler) {
    // The relationship check cannot run in the constructor, because it needs a shared pointer to
    // the button. It comes last here, since it reads the user IDs and the token set just before
    // it.
    auto button = std::make_shared<VZSDKRelationshipButton>(frame);
    button->currentUserID = std::move(currentUserID);
    button->accessToken = std::move(accessToken);
    button->followUserID = std::move(followUserID);
    button->completeHandler_ = std::move(handler);
    button->checkCurrentRelationship();
    return button;
}

// 0 means following; every other value gets the look for not following. Title, accessibility
// label, colour and icon all change here, so they cannot disagree with the stored value.
void VZSDKRelationshipButton::setCurrentRelationShip(uint64_t relationship) {
    relationship_ = relationship;
    const bool follows = relationship == 0;
    const char* title = follows ? "已关注" : "关注";
    setTitle(title, UIControlStateNormal);
    setAccessibilityLabel(title);
    // The colour parts are bytes divided by 255: 120/255 gives the grey 0.4706 and 130/255 the
    // orange's green part 0.5098.
    setTitleColor(follows ? UIColor::colorWithWhite(0.47058823529411764, 1)
                          : UIColor::colorWithRed(1.0, 0.5098039215686274, 0.0, 1),
                  UIControlStateNormal);
    setTitleShadowColor(buttonShadowColor(), UIControlStateNormal);
    auto icon =
        buttonImage(follows ? "VozovAVA.bundle/images/timeline_relationship_icon_attention.png"
                            : "VozovAVA.bundle/images/timeline_relationship_icon_addattention.png");
    setImage(icon, UIControlStateNormal);
    setImage(icon, UIControlStateHighlighted);
}

void VZSDKRelationshipButton::checkCurrentRelationship() {
    auto self = sharedFromThis<VZSDKRelationshipButton>();  // kept until the answer
    VZHttpRequestVozoUser::requestForFriendshipDetailBetweenTargetUser(
        currentUserID, followUserID, accessToken, {}, nullptr,
        [self](const std::shared_ptr<VZHttpRequest>&, const VozoAPIResult& result,
               const std::optional<NSError>&) {
            const VZSDKJNObject source = result.reply.objectForKey("source");
            // The error argument is not looked at: a reply without "source" is what counts as a
            // failed check, and it puts the button back to not following.
            if (source.isNil()) {
                self->setCurrentRelationShip(1);
                return;
            }
            const VZSDKJNObject followedBy = source.objectForKey("followed_by");
            // A missing or false value changes nothing, so the look the button already has stays.
            if (!followedBy.isNil() && followedBy.boolValue()) self->setCurrentRelationShip(0);
        });
}

void VZSDKRelationshipButton::didPressButton(UIButton& sender) {
    VZSDKBasicButton::didPressButton(sender);
    Value::Dictionary parameters;
    putButtonParameter(parameters, "access_token", accessToken);
    putButtonParameter(parameters, "fuid", followUserID);
    // The page is kept so that the destructor can detach it; a further press replaces it with the
    // newer page.
    webVC_ = openWidgetPage(kFollowPath, parameters, "Vozo关注");
}

void VZSDKRelationshipButton::pageDidFinish(
    const std::shared_ptr<VZSDKNormalWebResponse>& response) {
    // Holds the button until the method ends, even if the handler lets go of the owner's last
    // reference.
    auto keep = sharedFromThis<VZSDKRelationshipButton>();
    const std::optional<Value> info = response ? response->userInfo() : std::nullopt;
    if (info) {
        const Value* result = info->find("result");
        // Only the string "1" counts as followed; a number 1 fails isString and leaves the look
        // alone.
        if (result && result->isString() && result->asString() == "1") setCurrentRelationShip(0);
    }
    // Called after the look is updated, so the handler already sees the new relationship.
    callHandler(completeHandler_, info);
}

// --- VZSDKCommentButton

VZSDKCommentButton::VZSDKCommentButton(const CGRect& frame) : VZSDKBasicButton(frame) {
    setTitle("Vozo热评", UIControlStateNormal);
    setAccessibilityLabel("Vozo热评");
    // The green part is 82/255, about 0.3216.
    setTitleColor(UIColor::colorWithRed(1.0, 0.3215686274509804, 0.0, 1.0), UIControlStateNormal);
    setTitleShadowColor(buttonShadowColor(), UIControlStateNormal);
    auto logo = buttonImage("VozovAVA.bundle/images/sdk_vozo_logo.png");
    // The same logo is set for both states, so a press does not swap the image.
    setImage(logo, UIControlStateNormal);
    setImage(logo, UIControlStateHighlighted);
}

VZSDKCommentButton::~VZSDKCommentButton() {
    completeHandler_ = nullptr;
    if (webVC_) webVC_->setDelegate(nullptr);
}

// Unlike the relationship button, this one sends no request when made; its values are first used
// at a press.
std::shared_ptr<VZSDKCommentButton> VZSDKCommentButton::make(const CGRect& frame,
                                                             std::optional<std::string> accessToken,
                                                             std::optional<std::string> keyWord,
                                                             std::optional<std::string> urlString,
                                                             std::optional<std::string> category,
                                                             CompletionHandler handler) {
    auto button = std::make_shared<VZSDKCommentButton>(frame);
    button->category = std::move(category);
    button->keyWord = std::move(keyWord);
    button->accessToken = std::move(accessToken);
    button->urlString = std::move(urlString);
    button->completeHandler_ = std::move(handler);
    return button;
}

void VZSDKCommentButton::didPressButton(UIButton& sender) {
    VZSDKBasicButton::didPressButton(sender);
    Value::Dictionary parameters;
    putButtonParameter(parameters, "access_token", accessToken);
    putButtonParameter(parameters, "q", keyWord);
    putButtonParameter(parameters, "url", urlString);
    putButtonParameter(parameters, "category", category);
    webVC_ = openWidgetPage(kCommentsPath, parameters, "Vozo热评");
}

void VZSDKCommentButton::pageDidFinish(const std::shared_ptr<VZSDKNormalWebResponse>& response) {
    // Keeps the button alive while the handler runs, as the handler may release it.
    auto keep = sharedFromThis<VZSDKCommentButton>();
    // A null response is passed on as no user info, which callHandler reports as success.
    callHandler(completeHandler_, response ? response->userInfo() : std::nullopt);
}
