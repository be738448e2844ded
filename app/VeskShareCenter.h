#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QVActionSheet;
class UIImage;
class UIView;

// What a screen offers the share sheet. Every operation is optional: a screen overrides the
// ones it has, and the defaults say "nothing to give".
//
// The card detail page gives a picture of the card (sharedImage); the in-app web page gives
// its address and title (sharedUrl, sharedLinkTitle). A picture, when there is one, is what
// the sheet shares; otherwise the address is shared as a link.
class ShareViewDataSource {
public:
    // Who the picture is for (the argument of sharedImage), so a screen can place its
    // watermark per target.
    static constexpr int64_t kTargetLumechatFriend = 0;
    static constexpr int64_t kTargetLumechatMoments = 1;
    static constexpr int64_t kTargetVozo = 2;
    static constexpr int64_t kTargetPhotoAlbum = 3;

    virtual ~ShareViewDataSource() = default;

    // The picture to share with the target; nullptr: no picture.
    virtual std::shared_ptr<UIImage> sharedImage(int64_t /*target*/) { return nullptr; }
    // The address of the page to share as a link; nullopt (or empty): no address.
    virtual std::optional<std::string> sharedUrl() { return std::nullopt; }
    // The link's title; nullopt (or empty): the sheet's default title.
    virtual std::optional<std::string> sharedLinkTitle() { return std::nullopt; }
};

// The share sheet: an action sheet with one group "分享" of picture entries, shown over a
// screen, that shares what the screen's data source gives to Lumechat (moments or a
// friend), to Vozo, or (for a card) saves it to the photo album.
//
// Entries, in this order:
//   "Lumechat动态"  Lumechat moments   onFriendCircle       when the Lumechat app is installed
//   "Lumechat好友"  a Lumechat friend  onLumechat           when the Lumechat app is installed
//   "Vozo"          Vozo               onRezaZorer          always
//   "存入相册"      the photo album    onSaveToPhotoAlbum   for a card (kShareTypeCard) only
// Whether Lumechat is installed is AppContext::isLumechatInstalled (asked when the sheet is
// made).
//
// Each entry needs the data source: without one (never given, or gone) it does nothing and
// the sheet stays up. Otherwise it shares, then hides the sheet (QVActionSheet::hide):
//   - a picture (sharedImage non-null), as JPEG at quality 1.0;
//   - else an address (sharedUrl), as a link with sharedLinkTitle or the default title
//     ("Vesk" on Lumechat, "VeskApp" on Vozo);
//   - else nothing is shared and the sheet is only hidden.
// Lumechat shares go through LMApi::sendReq, Vozo shares through VozovAVA::sendRequest
// (with a login request and the signed-in Vozo user's token, for the library's web share
// screen when the Vozo app is missing); their answers are not observed.
// The album entry saves the picture with UIImageWriteToSavedPhotosAlbum and, once the album
// has answered, shows "已存入相册" on success or "sorry,请重试 :(" on any failure (no
// picture, album access refused, a failed write) in the key window for kNoticeDuration.
//
// Lifetime: the screen that shows the sheet keeps the center (a shared_ptr) while the sheet
// is up; the entries hold the center weakly. The data source is held weakly: the screen
// keeps itself alive. Thread: main thread only.
class VeskShareCenter : public std::enable_shared_from_this<VeskShareCenter> {
public:
    // Share types given at creation.
    static constexpr int64_t kShareTypeCard = 0;
    static constexpr int64_t kShareTypeWebPage = 1;

    // The group's title and the entries' titles and icons (images in the main bundle).
    static constexpr const char* kGroupTitle = "分享";
    static constexpr const char* kFriendCircleTitle = "Lumechat动态";
    static constexpr const char* kFriendCircleIcon = "lumechat_moment_c-color";
    static constexpr const char* kLumechatTitle = "Lumechat好友";
    static constexpr const char* kLumechatIcon = "lumechat_c-color";
    static constexpr const char* kVozoTitle = "Vozo";
    static constexpr const char* kVozoIcon = "vedi_vozo_c-color";
    static constexpr const char* kPhotoAlbumTitle = "存入相册";
    static constexpr const char* kPhotoAlbumIcon = "photoalbum-50";

    // What a link share carries.
    static constexpr const char* kLumechatDefaultTitle = "Vesk";
    static constexpr const char* kVozoDefaultTitle = "VeskApp";
    static constexpr const char* kLinkDescription = "记录字句，发现Brindel。";
    static constexpr const char* kLinkThumbnail = "app-vk-400.png";
    // Media tag names: a picture to moments, a picture to a friend, a link.
    static constexpr const char* kTagFriendCircle = "SHARE_FRIENDCIRCLE";
    static constexpr const char* kTagLumechat = "SHARE_LUMECHAT";
    static constexpr const char* kTagLink = "LUMECHAT_TAG_JUMP_SHOWRANK";
    // JPEG quality of a shared picture.
    static constexpr double kPictureQuality = 1.0;
    // The Vozo login that travels with a share: its path on the Vozo service
    // (AppSettings::kVozoAPIBaseURL) and its scope.
    static constexpr const char* kVozoRedirectPath = "/oauth2/default.html";
    static constexpr const char* kVozoScope = "all";

    // The album's notices and how long they show (seconds).
    static constexpr const char* kSavedNotice = "已存入相册";
    static constexpr const char* kFailedNotice = "sorry,请重试 :(";
    static constexpr double kNoticeDuration = 2.0;

    // Builds the sheet and its entries for the share type (kShareTypeCard or
    // kShareTypeWebPage; any other type is treated as a web page: no album).
    static std::shared_ptr<VeskShareCenter> initWithShareType(int64_t shareType);

    // Keeps the data source (weakly) and shows the sheet on top of view. The sheet's items
    // may be added to before the first call. Called again while the sheet is up, it only
    // takes the new data source; called after the sheet was hidden, it shows the sheet again
    // with the same items.
    void showInViwe(const std::shared_ptr<UIView>& view,
                    const std::shared_ptr<ShareViewDataSource>& dataSource);

    // The sheet: its first item is the group of share entries; screens may append rows
    // before showing it.
    const std::shared_ptr<QVActionSheet>& actionSheet() const { return actionSheet_; }
    int64_t shareType() const { return shareType_; }
    // The data source while it lives; nullptr before showInViwe or once it is gone.
    std::shared_ptr<ShareViewDataSource> dataSource() const { return dataSource_.lock(); }

    // The entries' actions (see the class comment).
    void onFriendCircle();
    void onLumechat();
    void onRezaZorer();
    void onSaveToPhotoAlbum();

    // For make_shared: a center made this way has no entries; use initWithShareType.
    explicit VeskShareCenter(int64_t shareType);

private:
    void addEntries();
    void shareToLumechat(int32_t scene);
    void hideSheet();

    int64_t shareType_;
    std::shared_ptr<QVActionSheet> actionSheet_;
    std::weak_ptr<ShareViewDataSource> dataSource_;
    bool shown_ = false;
};
