/*
 * Stands between an app and the feedback data manager, which holds the thread, ids and contact
 * details and does the network work. A message passes through post, which checks it, builds a
 * thread item, stores the thread and only then sends the request; a photo is stored first and
 * comes back through post as an id. Results go to the completion block or, without one, to the
 * delegate. The app key has to be set before replies are fetched. Pushes and showFeedback share
 * one path that finds the visible view controller and pushes or presents the feedback screen
 * there.
 */
#include "sdk/feedback/FDFeedback.h"

#include <atomic>

#include "platform/device/UIDevice.h"
#include "platform/foundation/BundleVersion.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRegularExpression.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDDataManager.h"
#include "sdk/feedback/FDFeedbackItem.h"
#include "sdk/feedback/FDFeedbackLog.h"
#include "sdk/feedback/FDFeedbackSettings.h"
#include "sdk/feedback/FDFeedbackViewController.h"
#include "sdk/feedback/FDRecorder.h"
#include "sdk/feedback/FDUtil.h"
#include "sdk/feedback/FDVoiceCodec.h"

namespace {

// Shared by the whole process and read when a fetch finishes, not when it starts, so changing it
// also affects a fetch already under way.
std::atomic<bool> fdCheckNotificationOn{true};

// The text goes under "description", the key reportFacadeError reads back for the log. The callers
// use 20001 to 20003 for refused posts and 30001 for missing user info.
NSError fdFacadeError(int64_t code, std::string description) {
    return NSError("FedoFeedback", code, {{"description", std::move(description)}});
}

std::string fdLocalized(const char* key) {
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "FDFeedbackLocalizable");
}

// "contact.im", "contact.email", "contact.phone" and "contact.plain" as text.
Value fdNormalisedUserInfo(const Value& info) {
    // Input that is not a dictionary becomes an empty one, and so does a contact entry of the
    // wrong type, so the lookups below work on dictionaries.
    Value copy = info.isDictionary() ? info : Value::emptyDictionary();
    Value contact = copy[FDFeedbackItem::kContact].isDictionary() ? copy[FDFeedbackItem::kContact]
                                                                  : Value::emptyDictionary();
    for (const char* key : {"im", "email", "phone", "plain"}) {
        const Value* v = contact.find(key);
        // A phone given as the number 12345 is stored as the text "12345". Booleans are tested for
        // separately and left as they are.
        if (v && v->isNumber() && !v->isBool()) contact.set(key, v->stringValue());
    }
    // Written back only if the caller had a contact entry, so that info without one does not gain
    // an empty one.
    if (copy.find(FDFeedbackItem::kContact)) copy.set(FDFeedbackItem::kContact, contact);
    return copy;
}

}  // namespace

FDFeedback::FDFeedback() : data_(FDDataManager::sharedInstance()) {}

// The set-up runs once per device object: older storage is upgraded first, then a legacy archive,
// if there is one, is merged into the result.
std::shared_ptr<FDFeedback> FDFeedback::sharedInstance() {
    static PerDeviceInstance<FDFeedback> instance;
    return instance.get([] {
        auto feedback = std::make_shared<FDFeedback>();
        auto& data = *feedback->data_;
        data.upgradeOldData();
        auto defaults = NSUserDefaults::standardUserDefaults();
        if (auto legacy = defaults->objectForKey("FedoFeedbackObject")) {
            // The older facade's keyed archive: read into property-list values only.
            std::optional<Value> archive;
            if (legacy->isData())
                archive = NSKeyedUnarchiver::unarchiveObjectWithData(legacy->asData());
            if (archive && archive->isDictionary()) {
                data.migrateDataBefore2_3(*archive);
                data.migrateWavData();
            } else {
                // An entry that is not data, or does not unarchive to a dictionary, is dropped so
                // that later launches do not try it again.
                defaults->removeObjectForKey("FedoFeedbackObject");
            }
        }
        return feedback;
    });
}

// --- App key

void FDFeedback::setAppkey(const std::string& key) {
    // The static setAppkey and the member setAppKey differ only in one capital. The member does
    // the set-up; the fetch follows because it needs the key in place.
    sharedInstance()->setAppKey(key);
    sharedInstance()->getFeedbackRepliesWithNotification(true);
}

// Goes straight to the data manager, so unlike setAppkey it neither checks the uid, rewrites the
// feedback id nor registers for the resign-active notification.
void FDFeedback::checkWithAppkey(const std::string& key) {
    sharedInstance()->data_->setAppKey(key);
    sharedInstance()->getFeedbackRepliesWithNotification(true);
}

void FDFeedback::setAppKey(const std::string& key) {
    data_->setAppKey(key);
    // No callback is passed, so the outcome of this uid check is not reported to anyone here.
    data_->checkUidOnThread(nullptr);
    // An id starting with "FB" contains the app key and must follow a key change: key "abc" on
    // device "D1" gives "FB[abc_D1]". Ids with another beginning are kept.
    if (auto id = data_->feedbackId(); id && id->starts_with("FB"))
        data_->setFeedbackId(
            NSString::format("FB[%s_%s]", key.c_str(), FDUtil::deviceIDString().c_str()));
    // Observed once, however often the key is set.
    if (!observingResignActive_) {
        observingResignActive_ = true;
        // The selector ends in stopRecordAndPlayback; a second registration would stop playback
        // and tell the delegate twice for one notification.
        NSNotificationCenter::defaultCenter()->addObserver(
            shared_from_this(), &FDFeedback::appWillResignActive,
            UIApplicationWillResignActiveNotification);
    }
}

// Stores the key and rewrites an "FB" id as setAppKey does, but starts no uid check and adds no
// observer.
void FDFeedback::setAppkey(const std::string& key, std::weak_ptr<FDFeedbackDataDelegate> delegate) {
    data_->setAppKey(key);
    // An empty or expired delegate leaves the earlier one in place; setDelegate, by contrast,
    // replaces it in any case.
    if (delegate.lock()) delegate_ = std::move(delegate);
    if (auto id = data_->feedbackId(); id && id->starts_with("FB"))
        data_->setFeedbackId(
            NSString::format("FB[%s_%s]", key.c_str(), FDUtil::deviceIDString().c_str()));
}

std::optional<std::string> FDFeedback::FAQWebUrl() {
    const std::string key = sharedInstance()->data_->appKey();
    // Without a key there is no page to address, so callers must handle nullopt. The key is
    // encoded because it becomes a query value, where a raw "&" would end it.
    if (key.empty()) return std::nullopt;
    return "http://" + FDFeedbackSettings::questionsHost() +
           "/feedback_sdk_webview/questions.html?appkey=" + FDUtil::urlEncode(key);
}

void FDFeedback::setLogEnabled(bool enabled) { FDFeedbackLog::setEnabled(enabled); }
bool FDFeedback::feedbackLogEnabled() { return FDFeedbackLog::enabled(); }
// The value lasts only until the next getFeedbackRepliesWithNotification, which overwrites it; the
// plain get() does so with false.
void FDFeedback::setCheckNotification(bool on) { fdCheckNotificationOn = on; }
bool FDFeedback::checkNotification() { return fdCheckNotificationOn; }

// --- Replies

void FDFeedback::get() { getFeedbackRepliesWithNotification(false); }

// The choice outlives this fetch: a later reloadData or get with a completion block reuses
// whatever was set last.
void FDFeedback::getFeedbackRepliesWithNotification(bool notify) {
    fdCheckNotificationOn = notify;
    get(nullptr);
}

void FDFeedback::reloadData() { get(nullptr); }

void FDFeedback::get(Completion completion) {
    // The callback holds a strong reference, which keeps the facade alive until the request has
    // finished.
    auto self = shared_from_this();
    data_->fetchFeedbackReply(
        [self, completion](std::optional<Value>, std::optional<NSError> error) {
            // A completion block replaces the delegate call; the two are never both made for one
            // fetch. The notification below is independent of that choice.
            if (completion)
                completion(error);
            else if (auto d = self->delegate())
                d->getFinishedWithError(error);
            // Posted after failed fetches too, so an observer cannot take it as a sign of success.
            if (fdCheckNotificationOn)
                NSNotificationCenter::defaultCenter()->postNotificationName(
                    kCheckFinishedNotification, self);
        });
}

// --- Posting

void FDFeedback::reportPost(const Completion& completion, const std::optional<NSError>& error) {
    // Also used by updateUserInfo, so the delegate's postFinishedWithError covers contact details
    // as well as messages. An empty error means success; with neither block nor delegate the
    // result is dropped.
    if (completion)
        completion(error);
    else if (auto d = delegate())
        d->postFinishedWithError(error);
}

void FDFeedback::reportFacadeError(const Completion& completion, const NSError& error) {
    FDFeedbackLog::log(error.stringForKey("description"));
    reportPost(completion, error);
}

void FDFeedback::post(const std::optional<Value>& payload, Completion completion,
                      std::shared_ptr<UIImage> mediaImage) {
    // A missing payload is fine when an image comes with it, since the photo path below needs no
    // fields.
    if (!payload && !mediaImage) {
        reportFacadeError(completion,
                          fdFacadeError(20001, "Error: feedback post payload should not be nil"));
        return;
    }
    // A payload of another type counts as empty. It is then refused with 20003 further down unless
    // a photo or a pending recording gives it something to send.
    const Value fields = payload && payload->isDictionary() ? *payload : Value::emptyDictionary();
    // Only the mediaImage parameter can carry a picture; a "media_image" field without it ends the
    // call here.
    if (mediaImage || fields.find("media_image")) {
        if (!mediaImage) {
            if (completion)
                reportFacadeError(
                    completion,
                    fdFacadeError(20002,
                                  "Error: image in post content is not A instance of UIImage."));
            return;
        }
        // The photo is stored first; the message is then its id alone.
        auto self = shared_from_this();
        // The second pass has a pic_id and no image, so it skips this branch and goes on to the
        // sending steps.
        data_->handleImageData(mediaImage, [self, completion](std::string id) {
            self->post(Value::dictionary({{FDFeedbackItem::kPicId, id}}), completion);
        });
        return;
    }
    // Only empty text counts as missing; a single space is enough to pass.
    const bool hasContent = !fields[FDFeedbackItem::kContent].stringValue().empty();
    const bool hasPicture = fields.find(FDFeedbackItem::kPicId) != nullptr;
    // A recording waiting in the recorder is enough for a message, even when the payload is empty.
    const bool hasVoice =
        fields.find(FDFeedbackItem::kAudio) || (audioEnabled() && recorder()->audioData());
    if (!hasContent && !hasPicture && !hasVoice) {
        // Nothing to send: refused, to the block or else to the delegate.
        reportFacadeError(
            completion, fdFacadeError(20003, "Feedback Error: content is not exists or too short"));
        return;
    }

    // A reference to the data manager's own array, so the erase here and the append below change
    // the stored thread directly.
    Value::Array& thread = data_->mutableTopicAndReplies();
    // Handing in a stored item again moves it to the end instead of doubling it. The whole item
    // must be equal: a fresh payload with only "content" does not match a built item, which also
    // has a type, a time and a reply id.
    std::erase(thread, fields);

    Value message = fields;
    // A remark in the payload takes precedence over the one kept by setRemarkInfo.
    if (!message.find(FDFeedbackItem::kRemark))
        if (auto remark = data_->remarkInfo()) message.set(FDFeedbackItem::kRemark, *remark);
    // A photo message takes its key from the stored picture's id; other messages get a new random
    // one.
    const std::string itemKey =
        hasPicture ? fields[FDFeedbackItem::kPicId].stringValue() : FDUtil::uuidString();

    Value request = Value::emptyDictionary();
    const auto feedbackId = data_->feedbackId();
    const std::string replyId = FDFeedbackItem::replyIdForKey(itemKey, feedbackId.has_value());
    // With a feedback id the message joins an existing conversation. Without one it opens a
    // conversation, so it carries the device details and its own reply id serves as the feedback
    // id.
    if (feedbackId) {
        request.set("feedback_id", *feedbackId);
    } else {
        request.set("os_version", FDUtil::osVersionString());
        request.set("language", FDUtil::languageString());
        request.set("resolution", FDUtil::resolutionString());
        request.set("carrier", FDUtil::carrierString());
        request.set("access", FDUtil::accessString());
        request.set("feedback_id", replyId);
    }
    // The time is in whole milliseconds: 1700000000.5 seconds becomes 1700000000500.
    Value item = Value::dictionary(
        {{FDFeedbackItem::kType, FDFeedbackItem::kUserReply},
         {FDFeedbackItem::kCreatedAt, int64_t(NSDate::date().timeIntervalSince1970 * 1000)},
         {FDFeedbackItem::kIsFailed, false},
         {FDFeedbackItem::kReplyId, replyId}});
    // A waiting recording is attached to whichever message is posted next, text and photo messages
    // included. The call to recorder() in the condition has filled recorder_, so the body can use
    // the member directly.
    if (audioEnabled() && recorder()->audioData()) {
        recorder_->setCurrentReplyId(replyId);
        item.set(FDFeedbackItem::kAudio, recorder_->filePath());
        item.set(FDFeedbackItem::kAudioLength, recorder_->duration());
        recorder_->saveFile();
        // Comes last, after the path, length and file have been taken care of. Were the data kept,
        // the next post would find it and send the same recording again.
        recorder_->setAudioData(std::nullopt);
    }
    // Payload fields are applied over the defaults, so a payload with its own reply id or time
    // keeps them.
    for (const auto& [key, value] : message.asDictionary()) item.set(key, value);
    thread.push_back(item);
    // Saved before the request starts, so the message stays in the local thread even if sending
    // fails.
    data_->saveFeedbackContent();

    request.set("device_uuid", uuid());
    // Item fields are copied last and win over request fields of the same name.
    for (const auto& [key, value] : item.asDictionary()) request.set(key, value);
    auto self = shared_from_this();
    data_->postFeedbackReply(
        request, [self, completion](std::optional<Value>, std::optional<NSError> error) {
            self->reportPost(completion, error);
        });
}

// --- Contact details

Value FDFeedback::getUserInfo() const {
    auto info = data_->userInformation();
    return info ? *info : FDFeedbackItem::emptyUserInfo();
}

// Stores the details on this device only; updateUserInfo is the call that also sends them.
void FDFeedback::setUserInformation(const Value& info) {
    data_->setUserInformation(fdNormalisedUserInfo(info));
    data_->saveFeedbackBaseInfo();
}

void FDFeedback::updateUserInfo(const std::optional<Value>& info, Completion completion) {
    if (!info) {
        reportFacadeError(completion, fdFacadeError(30001, "Error: user info should not be nil"));
        return;
    }
    // Kept locally before anything is sent, so the new details survive a failed uid check or
    // upload.
    setUserInformation(*info);
    auto self = shared_from_this();
    // Copied because the callbacks may run after the caller's value is gone. This is the info as
    // given, so a numeric phone is sent as a number although the stored copy holds text.
    const Value original = *info;
    data_->checkUidOnThread([self, original, completion](bool ok, std::optional<NSError> error) {
        if (!ok) {
            // The uid check may answer on a background thread, while results are promised on the
            // main one.
            DispatchQueue::main()->async(
                [self, completion, error] { self->reportPost(completion, error); });
            return;
        }
        self->data_->updateUserInfo(
            original, [self, completion](std::optional<Value>, std::optional<NSError> e) {
                self->reportPost(completion, e);
            });
    });
}

// The remark is kept and added to later posts that bring none of their own.
void FDFeedback::setRemarkInfo(const Value& info) {
    data_->setRemarkInfo(info);
    data_->saveFeedbackBaseInfo();
}

// These return references, not copies. Do not hold iterators across a post, which erases from and
// appends to the thread.
const Value::Array& FDFeedback::topicAndReplies() const { return data_->topicAndReplies(); }
const Value::Array& FDFeedback::theNewReplies() const { return data_->theNewReplies(); }

void FDFeedback::setTopicAndReplies(Value::Array items) {
    data_->mutableTopicAndReplies() = std::move(items);
    data_->saveFeedbackContent();
}

void FDFeedback::setTheNewReplies(Value::Array items) {
    data_->setTheNewReplies(std::move(items));
    data_->saveFeedbackContent();
}

void FDFeedback::setFeedbackId(const std::string& id) {
    data_->setFeedbackId(id);
    data_->saveFeedbackBaseInfo();
}

void FDFeedback::setUid(const std::string& uid) {
    data_->setUid(uid);
    data_->saveFeedbackBaseInfo();
}

// Made on first need and saved at once; otherwise the next launch would send a different
// device_uuid.
std::string FDFeedback::uuid() {
    if (auto uuid = data_->uuid()) return *uuid;
    const std::string made = FDUtil::uuidString();
    data_->setUuid(made);
    data_->saveFeedbackBaseInfo();
    return made;
}

// --- Voice

bool FDFeedback::audioEnabled() const {
    // False when the codec is not registered. Posts then ignore the recorder, though an audio
    // field in the payload still counts as voice.
    auto codec = FDVoiceCodecs::codecNamed(FDVoiceCodecs::kOpus);
    return codec && codec->isAudioEnabled();
}

// Created on first use, so even asking whether something is playing brings a recorder into being.
const std::shared_ptr<FDRecorder>& FDFeedback::recorder() {
    if (!recorder_) recorder_ = FDRecorder::create();
    return recorder_;
}

// The delegate is told even if nothing was playing.
void FDFeedback::stopRecordAndPlayback() {
    recorder()->stopPlayback();
    if (auto d = delegate()) d->stopRecordAndPlayback();
}

// Works as a toggle: with "A" playing, asking for "A" stops it, while asking for "B" stops "A" and
// starts "B".
void FDFeedback::playRecordWithReplyId(const std::string& replyId) {
    auto& r = recorder();
    if (r->isPlaying()) {
        r->stopPlayback();
        // Compared after the stop, so this relies on stopPlayback leaving the current reply id in
        // place.
        if (r->currentReplyId() == replyId) return;
    }
    r->startPlaybackWithReplyId(replyId);
}

std::shared_ptr<UIImage> FDFeedback::imageByID(const std::string& id) const {
    auto bytes = data_->imageDataWithName(id);
    return bytes ? UIImage::imageWithData(*bytes) : nullptr;
}

std::shared_ptr<UIImage> FDFeedback::thumbImageByID(const std::string& id) const {
    return data_->thumbImageWithName(id);
}

// --- Showing the screen

const std::shared_ptr<FDFeedbackViewController>& FDFeedback::viewController() {
    // Created once and kept, while the colour is handed over again on each call.
    if (!viewController_) viewController_ = std::make_shared<FDFeedbackViewController>();
    if (titleColor_ &&
        BundleVersion::compareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") >= 0)
        viewController_->setTitleColor(titleColor_);
    return viewController_;
}

const std::shared_ptr<FDFeedbackViewController>& FDFeedback::modalViewController() {
    if (!modalViewController_) {
        modalViewController_ = std::make_shared<FDFeedbackViewController>();
        modalViewController_->setModalStyle(true);
    }
    // Versions are compared as numbers: "10.0" ranks above "7.0", which a plain text comparison
    // would get wrong.
    if (titleColor_ &&
        BundleVersion::compareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") >= 0)
        modalViewController_->setTitleColor(titleColor_);
    return modalViewController_;
}

void FDFeedback::setTitleColor(std::shared_ptr<UIColor> color) {
    // Kept before the version test and before any screen exists; viewController and
    // modalViewController apply it when they are called.
    titleColor_ = std::move(color);
    if (BundleVersion::compareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") < 0)
        return;
    // Unlike the two getters, this passes on a null colour as well, so existing screens hear of
    // its removal.
    for (const auto& screen : {viewController_, modalViewController_})
        if (screen) screen->setTitleColor(titleColor_);
}

void FDFeedback::setBackButton(const std::shared_ptr<UIButton>& button) {
    // Goes through the getter, so the pushable screen is created here if it does not exist yet.
    viewController()->setBackButton(button);
}

std::shared_ptr<UIViewController> FDFeedback::currentFeedbackController() {
    // Setting a null controller therefore brings the modal screen back on the next call.
    if (!currentFeedbackController_) currentFeedbackController_ = modalViewController();
    return currentFeedbackController_;
}

void FDFeedback::setFeedbackViewController(std::shared_ptr<UIViewController> controller,
                                           bool shouldPush) {
    currentFeedbackController_ = std::move(controller);
    shouldPush_ = shouldPush;
}

// Descends until nothing lies on top: for tabs whose selected navigation stack is [A, B], with B
// presenting C, the answer is C. A container without a child is itself the answer.
std::shared_ptr<UIViewController> FDFeedback::visibleViewController(
    std::shared_ptr<UIViewController> controller) {
    if (!controller) return nullptr;
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(controller))
        return nav->viewControllers().empty()
                   ? controller
                   : visibleViewController(nav->viewControllers().back());
    if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(controller))
        return tabs->selectedViewController()
                   ? visibleViewController(tabs->selectedViewController())
                   : controller;
    if (auto presented = controller->presentedViewController())
        return visibleViewController(presented);
    return controller;
}

std::shared_ptr<UIViewController> FDFeedback::currentViewController() {
    // The app's own window: the key one, unless that is a passing window (an alert's)
    // without a root view controller; then the first window that has one.
    auto app = UIApplication::sharedApplication();
    std::shared_ptr<UIViewController> root;
    if (auto key = app->keyWindow(); key && key->rootViewController()) {
        root = key->rootViewController();
        // The reference makes typeid look at the object itself, so the log names the controller's
        // actual class and not the base class.
        const UIViewController& shown = *root;
        FDFeedbackLog::log("keywindow: " + std::string(typeid(shown).name()));
    } else {
        for (const auto& window : app->windows()) {
            if (!window->rootViewController()) continue;
            root = window->rootViewController();
            const UIViewController& shown = *root;
            FDFeedbackLog::log("delegate window: " + std::string(typeid(shown).name()));
            break;
        }
    }
    // With no usable window root is still null, and null is what the caller gets.
    return visibleViewController(root);
}

void FDFeedback::showFeedback() {
    auto self = sharedInstance();
    auto visible = currentViewController();
    auto screen = self->currentFeedbackController();
    const auto sameKind = [](const UIViewController& a, const UIViewController& b) {
        return typeid(a) == typeid(b);
    };
    // Also true for another screen of the same class, such as the pushable one while the modal one
    // is due. Reloading then avoids stacking a second feedback screen on the first.
    if (visible && screen && (visible == screen || sameKind(*visible, *screen))) {
        self->reloadData();
        return;
    }
    if (!visible) {
        FDFeedbackLog::log("error: get current view controller failed");
        return;
    }
    if (!screen) return;
    // Pushing needs a navigation controller around the visible screen; without one the screen is
    // presented modally even if a push was asked for.
    if (self->shouldPush_ && visible->navigationController())
        visible->navigationController()->pushViewController(screen, true);
    else
        visible->presentViewController(screen, true);
}

void FDFeedback::showFeedback(const std::shared_ptr<UIViewController>& controller,
                              const std::string& appkey) {
    showFeedback(controller, appkey, std::nullopt);
}

void FDFeedback::showFeedback(const std::shared_ptr<UIViewController>& controller,
                              const std::string& appkey,
                              const std::optional<Value>& /*dictionary*/) {
    auto self = sharedInstance();
    // An empty key leaves the current one in force. The key goes directly to the data manager,
    // without the uid check and id rewrite of setAppKey.
    if (!appkey.empty()) self->data_->setAppKey(appkey);
    std::shared_ptr<UIViewController> presenter = controller;
    if (!presenter) {
        // Takes the root view controller as it is, without descending to the visible one or trying
        // other windows as currentViewController does.
        if (auto window = UIApplication::sharedApplication()->keyWindow())
            presenter = window->rootViewController();
    }
    if (!presenter) {
        FDFeedbackLog::log("error: get current view controller failed");
        return;
    }
    presenter->presentViewController(self->modalViewController(), true);
}

void FDFeedback::didReceiveRemoteNotification(const Value& payload) {
    const Value* feedback = payload.isDictionary() ? payload.find("feedback") : nullptr;
    // Pushes without a "feedback" entry belong to other parts of the app and are ignored.
    if (!feedback) return;
    if (!feedback->isDictionary()) {
        FDFeedbackLog::log("type error: " + feedback->description());
        return;
    }
    auto self = sharedInstance();
    // When the app is not active the screen opens directly; an active user is asked first through
    // the alert below.
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationStateActive) {
        showFeedback();
        return;
    }
    self->stopRecordAndPlayback();
    // Index 0 is Close, so dismissing an older alert this way does not open the screen. Only the
    // newest push stays on display.
    if (self->alertView_ && self->alertView_->isVisible())
        self->alertView_->dismissWithClickedButtonIndex(0, false);
    self->alertView_ = std::make_shared<UIAlertView>(
        fdLocalized("new feedback"), payload["aps"]["alert"].stringValue(), fdLocalized("Close"),
        std::vector<std::string>{fdLocalized("View")});
    // Held weakly because the facade owns the alert; a strong reference back would keep both alive
    // for good.
    self->alertView_->setDelegate(std::weak_ptr<UIAlertViewDelegate>(self));
    self->alertView_->show();
}

void FDFeedback::alertViewDidDismissWithButtonIndex(UIAlertView&, NSInteger index) {
    // Index 0 is Close and 1 is View, the first of the other buttons.
    if (index == 1) showFeedback();
}

void FDFeedback::postFDFBWebViewDismissNotification() {
    NSNotificationCenter::defaultCenter()->postNotificationName(kWebViewDismissNotification);
}

// --- Keyword tags

void FDFeedback::makeTagsMap() {
    // A filled map is not rebuilt, so setTagsMapping has to come before the first extractTags.
    if (tagsMap_.size() > 0) return;
    tagsValues_.clear();
    for (const auto& [tag, keywords] : tagsMapping_.asDictionary()) {
        if (!keywords.isArray()) continue;
        for (const Value& keyword : keywords.asArray()) {
            // {"bug": ["crash", "freeze"]} becomes crash → bug and freeze → bug. A keyword listed
            // under two tags keeps the one visited last.
            tagsMap_.set(keyword.stringValue(), tag);
            tagsValues_.push_back(keyword.stringValue());
        }
    }
}

// The pattern only proposes pieces of text; a piece yields a tag if the keyword map knows it. With
// the mapping above, "crash" and "freeze" in one text give "bug" once, and tags come in order of
// first match.
std::vector<std::string> FDFeedback::extractTags(const std::string& text,
                                                 const std::string& pattern) {
    makeTagsMap();
    std::vector<std::string> tags;
    auto expression = NSRegularExpression::regularExpressionWithPattern(
        pattern, NSRegularExpression::NSRegularExpressionCaseInsensitive);
    // A pattern that does not compile gives no tags and no error.
    if (!expression) return tags;
    for (const auto& match : expression->matchesInString(text)) {
        const Value* tag = tagsMap_.find(NSString::substringWithRange(text, match.range));
        if (tag && std::find(tags.begin(), tags.end(), tag->stringValue()) == tags.end())
            tags.push_back(tag->stringValue());
    }
    return tags;
}
