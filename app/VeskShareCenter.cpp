/*
 * Builds an action sheet of share targets and carries out the one the user taps. Each entry is
 * bound to a method of the center, which locks the weakly held data source, asks it for content
 * meant for that target, passes the result to the Lumechat or Vozo library or the photo album, and
 * hides the sheet. The source is asked at tap time, not when the sheet is shown, so a tap shares
 * what the screen offers at that moment. The center must be owned by a shared_ptr before its
 * entries are added.
 */
#include "app/VeskShareCenter.h"

#include <utility>

#include "app/AccountManager.h"
#include "app/AppContext.h"
#include "app/AppSettings.h"
#include "app/OutsideLoginAPI.h"
#include "app/User.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageWriteToSavedPhotosAlbum.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/lumechat/LMMediaMessage.h"
#include "sdk/lumechat/LMRecords.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZImageObject.h"
#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"
#include "sdk/vozo/VozovAVA.h"
#include "ui/QVActionSheet.h"
#include "ui/QVActionSheetGroupItem.h"
#include "ui/QVTextNotificationView.h"

namespace {

// What a data source gives to share with one target: a picture, else a link, else nothing.
struct ShareContent {
    // At most one of picture and url is set, and a url or title that is set is not empty.
    std::shared_ptr<UIImage> picture;
    std::optional<std::string> url;
    std::optional<std::string> title;  // the link's own title; none when it has none
};

// Asks in order of preference and stops at the first hit: with a picture the source is never asked
// for its address, and without an address never for a title. Empty strings are turned into nullopt
// here, so that callers can rely on a plain test and on value_or for the default title.
ShareContent shareContentFrom(ShareViewDataSource& source, int64_t target) {
    ShareContent content;
    content.picture = source.sharedImage(target);
    if (content.picture) return content;
    content.url = source.sharedUrl();
    if (content.url && content.url->empty()) content.url.reset();
    if (!content.url) return content;
    content.title = source.sharedLinkTitle();
    if (content.title && content.title->empty()) content.title.reset();
    return content;
}

// The album's answer, shown where the user is now: the key window at the time it comes.
void showShareNotice(const char* message) {
    auto notice = QVTextNotificationView::initWithMessage(message, 0, 1, true);
    notice->showInWindow(UIApplication::sharedApplication()->keyWindow(),
                         VeskShareCenter::kNoticeDuration);
}

}  // namespace

VeskShareCenter::VeskShareCenter(int64_t shareType)
    : shareType_(shareType), actionSheet_(std::make_shared<QVActionSheet>()) {}

std::shared_ptr<VeskShareCenter> VeskShareCenter::initWithShareType(int64_t shareType) {
    auto center = std::make_shared<VeskShareCenter>(shareType);
    center->addEntries();  // the entries hold the center weakly: it must be shared first
    return center;
}

void VeskShareCenter::addEntries() {
    auto group = QVActionSheetGroupItem::initWithTitle(kGroupTitle);
    auto self = shared_from_this();
    // Asked once per center: installing or removing Lumechat later does not change the entries of
    // a center already made.
    if (AppContext::isLumechatInstalled()) {
        group->addItemWithTitle(kFriendCircleTitle, UIImage::imageNamed(kFriendCircleIcon), self,
                                &VeskShareCenter::onFriendCircle);
        group->addItemWithTitle(kLumechatTitle, UIImage::imageNamed(kLumechatIcon), self,
                                &VeskShareCenter::onLumechat);
    }
    group->addItemWithTitle(kVozoTitle, UIImage::imageNamed(kVozoIcon), self,
                            &VeskShareCenter::onRezaZorer);
    if (shareType_ == kShareTypeCard)
        group->addItemWithTitle(kPhotoAlbumTitle, UIImage::imageNamed(kPhotoAlbumIcon), self,
                                &VeskShareCenter::onSaveToPhotoAlbum);
    actionSheet_->items.push_back(std::move(group));
}

void VeskShareCenter::showInViwe(const std::shared_ptr<UIView>& view,
                                 const std::shared_ptr<ShareViewDataSource>& dataSource) {
    // Stored before the early return, so that a call made while the sheet is up still redirects
    // the entries, which look the source up when tapped.
    dataSource_ = dataSource;
    // Returning before shown_ is set means that a call with a null view does not use up the sheet.
    if (!view || actionSheet_->superview()) return;
    if (shown_) {
        // A sheet shows only once; a fresh one takes over the same entries and rows.
        auto again = std::make_shared<QVActionSheet>();
        // The entries are bound to the center and not to the sheet, so they work unchanged after
        // the move. A pointer to the earlier sheet that a caller copied from actionSheet() is left
        // without these items; fetch it again after showing.
        again->items = std::move(actionSheet_->items);
        actionSheet_ = std::move(again);
    }
    shown_ = true;
    actionSheet_->showInView(view);
}

void VeskShareCenter::hideSheet() {
    actionSheet_->hide([](bool) {});
}

void VeskShareCenter::onFriendCircle() { shareToLumechat(LMSceneMoments); }

void VeskShareCenter::onLumechat() { shareToLumechat(LMSceneChat); }

// Serves both Lumechat entries; scene decides which target the source is asked for, and the tag
// and title of a picture. A link is built the same way for either scene.
void VeskShareCenter::shareToLumechat(int32_t scene) {
    auto source = dataSource();
    // The locked pointer keeps the source alive until the method returns, even if the screen lets
    // go of it meanwhile.
    if (!source) return;
    const bool moments = scene == LMSceneMoments;
    const ShareContent content =
        shareContentFrom(*source, moments ? ShareViewDataSource::kTargetLumechatMoments
                                          : ShareViewDataSource::kTargetLumechatFriend);
    auto message = LMMediaMessage::message();
    if (content.picture) {
        auto picture = LMImageObject::object();
        picture->imageData = content.picture->JPEGRepresentation(kPictureQuality);
        message->mediaObject = std::move(picture);
        message->mediaTagName = moments ? kTagFriendCircle : kTagLumechat;
        if (!moments) message->title = kLumechatDefaultTitle;
    } else if (content.url) {
        // A source title "News" is sent as "News"; a missing or empty one becomes "Vesk".
        message->title = content.title.value_or(kLumechatDefaultTitle);
        message->description = kLinkDescription;
        message->setThumbImage(UIImage::imageNamed(kLinkThumbnail));
        auto page = LMWebpageObject::object();
        page->webpageUrl = content.url;
        message->mediaObject = std::move(page);
        message->mediaTagName = kTagLink;
    } else {
        hideSheet();
        return;
    }
    auto request = std::make_shared<SendMessageToLMReq>();
    request->bText = false;
    request->scene = scene;
    request->message = std::move(message);
    LMApi::sendReq(request);
    hideSheet();
}

void VeskShareCenter::onRezaZorer() {
    auto source = dataSource();
    if (!source) return;
    auto login = VZAuthorizeRequest::request();
    login->redirectURI =
        OutsideLoginAPI::serviceURL(AppSettings::kVozoAPIBaseURL, kVozoRedirectPath);
    login->scope = kVozoScope;

    const ShareContent content = shareContentFrom(*source, ShareViewDataSource::kTargetVozo);
    auto message = VZMessageObject::message();
    if (content.picture) {
        auto picture = VZImageObject::object();
        picture->imageData = content.picture->JPEGRepresentation(kPictureQuality);
        message->imageObject = std::move(picture);
    } else if (content.url) {
        // The message has no separate link part here, so title and address are joined in the text:
        // title "News" and address U give "News：U", and without a title "VeskApp：U".
        message->text = content.title.value_or(kVozoDefaultTitle) + "：" + *content.url;
    } else {
        hideSheet();
        return;
    }
    // Only a Vozo account holds a Vozo token; any other user's token is another platform's.
    const auto& me = AccountManager::sharedAccountManager()->mySelf();
    const std::string token = me->acType == User::kAccountVozo ? me->accessToken : std::string();
    VozovAVA::sendRequest(VZSendMessageToVozoRequest::requestWithMessage(std::move(message),
                                                                         std::move(login), token));
    hideSheet();
}

// Asks for the picture directly, not through shareContentFrom, because an address cannot stand in
// for a picture in the album.
void VeskShareCenter::onSaveToPhotoAlbum() {
    auto source = dataSource();
    if (!source) return;
    // No picture is written as none: the album refuses it, and the user hears so.
    UIImageWriteToSavedPhotosAlbum(
        source->sharedImage(ShareViewDataSource::kTargetPhotoAlbum),
        [](const std::shared_ptr<UIImage>&, const std::optional<NSError>& error) {
            // Nothing is captured, so the notice does not depend on the center or the screen still
            // being there when the album answers.
            showShareNotice(error ? kFailedNotice : kSavedNotice);
        });
    hideSheet();
}
