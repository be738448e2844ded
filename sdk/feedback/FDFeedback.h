#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UIAlertView.h"

class FDDataManager;
class FDRecorder;
class UIImage;
class UIButton;
class UIColor;
class UIViewController;
class FDFeedbackViewController;
struct NSNotification;

// What the facade reports when no completion block is given (optional methods).
class FDFeedbackDataDelegate {
public:
    virtual ~FDFeedbackDataDelegate() = default;
    virtual void getFinishedWithError(const std::optional<NSError>& /*error*/) {}
    virtual void postFinishedWithError(const std::optional<NSError>& /*error*/) {}
    virtual void stopRecordAndPlayback() {}
};

// The in-app feedback library's facade: holds the app key, turns messages into thread
// items and posts them through FDDataManager, fetches the developers' replies, keeps the
// contact details, and answers feedback pushes. Results go to the completion block, or
// else to the delegate, on the main thread; each facade error is also logged.
//
// Thread: main thread only (requests run on background queues).
class FDFeedback : public UIAlertViewDelegate, public std::enable_shared_from_this<FDFeedback> {
public:
    using Completion = std::function<void(const std::optional<NSError>& error)>;

    static constexpr const char* kCheckFinishedNotification = "FDFBCheckFinishedNotification";
    static constexpr const char* kWebViewDismissNotification = "FDFBWebViewDismissNotification";

    // The shared object of the device: from the legacy archive in the user defaults
    // ("FedoFeedbackObject", read into property-list values only) when there is one, else
    // fresh; both ways take over older storage.
    static std::shared_ptr<FDFeedback> sharedInstance();

    static void setAppkey(const std::string& key);
    static void checkWithAppkey(const std::string& key);
    static std::optional<std::string> FAQWebUrl();
    static std::string uuidString() { return sharedInstance()->uuid(); }
    static std::string messageType() { return "fedo_feedback"; }
    static void setLogEnabled(bool enabled);
    static bool feedbackLogEnabled();
    static void didReceiveRemoteNotification(const Value& payload);
    static void showFeedback();
    // Presents the modal screen, animated, from the controller (from the key window's root
    // view controller when there is none); a non-empty key is set on the service client
    // first. The dictionary is not used.
    static void showFeedback(const std::shared_ptr<UIViewController>& controller,
                             const std::string& appkey);
    static void showFeedback(const std::shared_ptr<UIViewController>& controller,
                             const std::string& appkey, const std::optional<Value>& dictionary);
    static std::shared_ptr<UIViewController> currentViewController();
    static std::shared_ptr<UIViewController> visibleViewController(
        std::shared_ptr<UIViewController> controller);
    static void setCheckNotification(bool on);
    static bool checkNotification();

    void setAppKey(const std::string& key);
    void setAppkey(const std::string& key, std::weak_ptr<FDFeedbackDataDelegate> delegate);
    void setDelegate(std::weak_ptr<FDFeedbackDataDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<FDFeedbackDataDelegate> delegate() const { return delegate_.lock(); }

    void get();
    void getFeedbackRepliesWithNotification(bool notify);
    void reloadData();
    void get(Completion completion);

    // A message: the payload's fields ("content", "pic_id", anything else) with, for a
    // photo, the image. A "media_image" field in the payload is no image.
    void post(const std::optional<Value>& payload, Completion completion = nullptr,
              std::shared_ptr<UIImage> mediaImage = nullptr);
    void sendButtonPressed(const Value& payload) { post(payload); }

    Value getUserInfo() const;
    void setUserInformation(const Value& info);
    void updateUserInfo(const std::optional<Value>& info, Completion completion = nullptr);
    void setRemarkInfo(const Value& info);

    const Value::Array& topicAndReplies() const;
    const Value::Array& theNewReplies() const;
    void setTopicAndReplies(Value::Array items);
    void setTheNewReplies(Value::Array items);
    void setFeedbackId(const std::string& id);
    void setUid(const std::string& uid);
    std::string uuid();

    bool audioEnabled() const;
    const std::shared_ptr<FDRecorder>& recorder();
    const std::shared_ptr<FDRecorder>& getRecorder() { return recorder(); }
    void stopRecordAndPlayback();
    void appWillResignActive(const NSNotification&) { stopRecordAndPlayback(); }
    void playRecordWithReplyId(const std::string& replyId);

    std::shared_ptr<UIImage> imageByID(const std::string& id) const;
    std::shared_ptr<UIImage> thumbImageByID(const std::string& id) const;

    // The feedback screen for pushing, and the one with its own bar for modal presentation;
    // each made on first use and given the current title colour.
    const std::shared_ptr<FDFeedbackViewController>& viewController();
    const std::shared_ptr<FDFeedbackViewController>& modalViewController();
    static std::shared_ptr<FDFeedbackViewController> feedbackViewController() {
        return sharedInstance()->viewController();
    }
    static std::shared_ptr<FDFeedbackViewController> feedbackModalViewController() {
        return sharedInstance()->modalViewController();
    }
    // Keeps the colour, and from system 7.0 hands it to whichever screen exists.
    void setTitleColor(std::shared_ptr<UIColor> color);
    // Hands the button to the pushable screen as its back button; nullptr gives the screen
    // the navigation bar's own back button again.
    void setBackButton(const std::shared_ptr<UIButton>& button);

    // The screen +showFeedback brings up, and whether it is pushed.
    void setFeedbackViewController(std::shared_ptr<UIViewController> controller, bool shouldPush);
    // The modal screen until another is set.
    std::shared_ptr<UIViewController> currentFeedbackController();
    const std::shared_ptr<UIAlertView>& alertView() const { return alertView_; }
    void postFDFBWebViewDismissNotification();
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, NSInteger index) override;

    // Keyword tags: tag → keywords, turned around once into keyword → tag.
    void setTagsMapping(Value mapping) { tagsMapping_ = std::move(mapping); }
    void makeTagsMap();
    std::vector<std::string> extractTags(const std::string& text, const std::string& pattern);

    const std::shared_ptr<FDDataManager>& dataManager() const { return data_; }

    FDFeedback();

private:
    void reportPost(const Completion& completion, const std::optional<NSError>& error);
    void reportFacadeError(const Completion& completion, const NSError& error);

    std::shared_ptr<FDDataManager> data_;
    std::weak_ptr<FDFeedbackDataDelegate> delegate_;
    std::shared_ptr<FDRecorder> recorder_;
    std::shared_ptr<UIViewController> currentFeedbackController_;
    std::shared_ptr<FDFeedbackViewController> viewController_, modalViewController_;
    std::shared_ptr<UIColor> titleColor_;
    bool shouldPush_ = false;
    bool observingResignActive_ = false;
    std::shared_ptr<UIAlertView> alertView_;
    Value tagsMapping_ = Value::emptyDictionary();
    Value tagsMap_ = Value::emptyDictionary();
    std::vector<std::string> tagsValues_;
};
