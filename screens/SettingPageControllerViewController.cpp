/*
 * Builds and runs the settings table. The constructor registers the layout, whose builder fills
 * the table outlet; loading the view then styles the table and makes the row list from the server
 * switches. The table callbacks read that list shifted by one, because row 0 is the user header.
 * Each settings row carries its own action: most open a page, while clearing the cache passes
 * through a background queue and logging out through a confirmation sheet.
 */
#include "screens/SettingPageControllerViewController.h"

#include <cstdio>

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/CMDManager.h"
#include "app/MainViewController.h"
#include "app/UINavigationController+GetEdgePanGesture.h"
#include "app/User.h"
#include "images/UIImageView+WebCache.h"
#include "images/WIImageCache.h"
#include "images/WIWebImageManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIWebView.h"
#include "platform/uikit/UIWindow.h"
#include "screens/SingleWebPageViewController.h"
#include "screens/detail/ListScreens.h"
#include "sdk/feedback/FDFeedback.h"
#include "sdk/feedback/FDFeedbackViewController.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVBaseTableViewCell.h"
#include "ui/QVTextNotificationView.h"
#include "ui/UIViewController+BackButton.h"

namespace {

constexpr const char* kSettingsLayoutName = "SettingPageControllerViewController";

// One handler shared by all instances. As a function-local static it is constructed on first use,
// so it can be installed before any settings screen exists. Installing another replaces it.
std::function<void()>& settingsLogOutHandler() {
    static std::function<void()> handler;
    return handler;
}

// The layout file "SettingPageControllerViewController": the table over the whole view.
std::vector<std::shared_ptr<UIView>> buildSettingsLayout(UINibBuilder& b, UIResponder* owner) {
    const CGRect whole = UIScreen::mainScreen()->bounds();
    auto root = b.make<UIView>(whole);
    auto table = b.make<UITableView>(whole, UITableViewStylePlain);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(table);
    // The outlet is weak, so it is the root view, holding the table as a subview, that keeps the
    // table alive. An owner of another class simply gets no outlet set.
    if (auto* screen = dynamic_cast<SettingPageControllerViewController*>(owner))
        screen->mainTableView = table;
    return {root};
}

// The sponsor row's value: the blue dot, then the line in light grey-black.
NSAttributedString settingsSponsorText() {
    NSMutableAttributedString text(
        "●", TextAttributes{{NSFontAttributeName, UIFont::systemFontOfSize(14)},
                            {NSForegroundColorAttributeName,
                             UIColor::colorWithRed(0, 145 / 255.0, 201 / 255.0, 1)}});
    text.appendAttributedString(NSAttributedString(
        "  让Vesk变得更好",
        TextAttributes{{NSFontAttributeName, UIFont::fontWithName("HelveticaNeue-Light", 13)},
                       {NSForegroundColorAttributeName, UIColor::blackColor()}}));
    return text;
}

// An unset key yields an empty address, so the row actions need no separate case for it.
std::string settingsAddress(const char* key) { return AppSettings::stringForKey(key).value_or(""); }

}  // namespace

// Registering here makes the layout available before the view loads. The check keeps later
// instances from registering it again.
SettingPageControllerViewController::SettingPageControllerViewController() {
    if (!UINib::hasLayout(kSettingsLayoutName))
        UINib::registerLayout(kSettingsLayoutName, buildSettingsLayout);
}

// The table was given this object as delegate and data source. If something still holds the table
// now, both links must be cut so that it cannot call into a destroyed screen.
SettingPageControllerViewController::~SettingPageControllerViewController() {
    if (auto table = mainTableView.lock()) {
        table->setDelegate(std::weak_ptr<UITableViewDelegate>());
        table->setDataSource(std::weak_ptr<UITableViewDataSource>());
    }
}

void SettingPageControllerViewController::setLogOutHandler(std::function<void()> handler) {
    settingsLogOutHandler() = std::move(handler);
}

void SettingPageControllerViewController::viewDidLoad() {
    QVBaseViewController::viewDidLoad();
    setTitle(kTitle);
    // The base adds an arrow only above the root of a stack; this call adds one whatever the
    // depth.
    addBackButton(*this);
    if (auto navigation = navigationController())
        detail::ListScreens::styleTitle(*navigation->navigationBar());
    view()->setBackgroundColor(UIColor::colorWithRed(242 / 255.0, 242 / 255.0, 242 / 255.0, 1));
    if (auto main = std::dynamic_pointer_cast<MainViewController>(tabBarController()))
        main->hideTabBar(true);

    auto table = mainTableView.lock();
    // Without a table the row list is not built either, so it stays empty.
    if (!table) return;
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    // Clear, so that the grey set on the view above shows behind the rows.
    table->setBackgroundColor(UIColor::clearColor());
    table->registerNib(UserInfoSettingCell::nib(), UserInfoSettingCell::kReuseIdentifier);
    table->registerNib(QVBaseTableViewCell::nib(), QVBaseTableViewCell::kReuseIdentifier);
    table->setDelegate(this);
    table->setDataSource(this);
    // Nothing here reloads the table afterwards, so code that rebuilds the rows later must ask for
    // a reload itself.
    buildSettingItems();
    // Scrolling waits until the edge swipe has failed. Otherwise a drag starting at the screen's
    // edge could scroll the table instead of going back.
    if (auto navigation = navigationController())
        if (auto edge = edgePanGesture(*navigation))
            table->panGestureRecognizer()->requireGestureRecognizerToFail(edge);
}

void SettingPageControllerViewController::viewWillAppear(bool animated) {
    QVBaseViewController::viewWillAppear(animated);
    // Repeated on each appearance because loading runs just once, and the bar may have been shown
    // again in between.
    MainViewController::mainController()->hideTabBar(true);
}

void SettingPageControllerViewController::viewDidAppear(bool animated) {
    QVBaseViewController::viewDidAppear(animated);
    UIWebView::startEngineAhead();
}

void SettingPageControllerViewController::didReceiveMemoryWarning() {
    QVBaseViewController::didReceiveMemoryWarning();
}

// Fills the row list in display order. With the default switches there are six rows: suggestions,
// rating, Vozo, about, clear cache and log out. With all three switches on there are eight.
void SettingPageControllerViewController::buildSettingItems() {
    auto switches = CMDManager::sharedManager();
    const bool lumechat = switches->integerValueForCMD(CMDManager::kShowLumechat, 0) != 0;
    const bool vozo = switches->integerValueForCMD(CMDManager::kShowVozo, 1) != 0;
    const bool sponsor = switches->integerValueForCMD(CMDManager::kShowSponsor, 0) != 0;

    // The rows are stored in this screen, so a strong target would form a cycle and keep the
    // screen alive. The screen must already be owned by a shared pointer when this runs.
    std::weak_ptr<void> target = sharedFromThis<SettingPageControllerViewController>();
    auto row = [&](const char* left, const char* right,
                   void (SettingPageControllerViewController::*action)(), bool topMargin,
                   bool separator) {
        // The cast back from void is valid because the target was made from a pointer to exactly
        // this class. With several base classes, a target made from a base pointer could carry a
        // different address.
        QVSettingItem item(left, right, target, [action](const std::shared_ptr<void>& owner) {
            (static_cast<SettingPageControllerViewController*>(owner.get())->*action)();
        });
        item.needTopMargin = topMargin;
        item.needSeparatorLine = separator;
        settingItems_.push_back(std::move(item));
    };
    // Emptied first, so that a second call does not duplicate the rows.
    settingItems_.clear();
    row("给「Vesk」建议", "", &SettingPageControllerViewController::onTapUserFeedBack, true, true);
    row("给「Vesk」好评", "", &SettingPageControllerViewController::onTapLikeVesk, false, false);
    // The two account rows form one group. Lumechat, when shown, takes the gap and draws a line
    // only if Vozo follows; Vozo takes the gap only when it stands alone.
    if (lumechat)
        row("Vesk的Lumechat公众号", "vesk-app", &SettingPageControllerViewController::onTapVeskGZH,
            true, vozo);
    if (vozo)
        row("Vesk的Vozo号", "Veskapp", &SettingPageControllerViewController::onTapVozo, !lumechat,
            false);
    row("关于Vesk", "", &SettingPageControllerViewController::onTapAbout, true, sponsor);
    if (sponsor) {
        row("赞助Vesk", "让Vesk变得更好", &SettingPageControllerViewController::onTapSponsor, false,
            false);
        // Applies to the row just added, so it must come before the next row is pushed.
        settingItems_.back().rightAttrString = settingsSponsorText();
    }
    row("清除缓存", "", &SettingPageControllerViewController::onTapClearCache, true, true);
    row(kLogoutTitle, "", &SettingPageControllerViewController::onTapLogout, false, false);
}

void SettingPageControllerViewController::fillUserData() {
    // The header cell exists only once the table has asked for row 0. Until then there is nothing
    // to fill, and creating the cell calls this method again.
    if (!userInfoCell_) return;
    const std::shared_ptr<User>& me = AccountManager::sharedAccountManager()->mySelf();
    if (auto avatar = userInfoCell_->avatarImageView.lock()) {
        if (me && !me->smallAvatarPath.empty()) {
            wi_setImageWithURL(avatar, NSURL::URLWithString(me->smallAvatarPath));
        } else {
            // A load still running for an earlier avatar could otherwise finish later and put the
            // old picture back.
            wi_cancelCurrentImageLoad(*avatar);
            avatar->setImage(nullptr);
        }
    }
    if (auto label = userInfoCell_->userNameLabel.lock()) label->setText(me ? me->userName : "");
}

void SettingPageControllerViewController::onTapSetUserInfo() {
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto panel = EditMyInfoView::initWithFrame(UIScreen::mainScreen()->bounds());
    if (!panel || !window) return;
    panel->setDelegate(this);
    // Added to the window and not to this view, so the panel also covers the navigation bar.
    window->addSubview(panel);
}

void SettingPageControllerViewController::didEditMyInfo() { fillUserData(); }

// ---- Rows ----

void SettingPageControllerViewController::onTapUserFeedBack() {
    if (auto feedback = FDFeedback::feedbackModalViewController())
        presentViewController(feedback, true);
}

void SettingPageControllerViewController::onTapLikeVesk() {
    if (auto url = NSURL::URLWithString(settingsAddress(AppSettings::kAppStoreURL)))
        UIApplication::sharedApplication()->openURL(*url);
}

void SettingPageControllerViewController::onTapVeskGZH() {
    openPage(settingsAddress(AppSettings::kLumechatAccountArticleURL));
}

void SettingPageControllerViewController::onTapVozo() {
    openPage(settingsAddress(AppSettings::kVozoProfileURL));
}

void SettingPageControllerViewController::onTapAbout() {
    openPage(settingsAddress(AppSettings::kAboutArticleURL));
}

void SettingPageControllerViewController::onTapSponsor() {
    openPage(settingsAddress(AppSettings::kSponsorArticleURL));
}

void SettingPageControllerViewController::openPage(const std::string& address) {
    auto page = std::make_shared<SingleWebPageViewController>();
    // Set before presenting, so the page has its address by the time its view loads.
    page->setUrl(address);
    presentViewController(std::make_shared<UINavigationController>(page), true);
}

void SettingPageControllerViewController::onTapClearCache() {
    // The size is measured off the main thread (the walk waits for the cache's I/O queue)
    // just before the clearing, so the figure is what was actually removed.
    std::weak_ptr<SettingPageControllerViewController> weak =
        sharedFromThis<SettingPageControllerViewController>();
    // The cache is held strongly for the background work, the screen only weakly. If the screen is
    // gone when the measurement returns to the main queue, the clearing is not started.
    std::shared_ptr<WIImageCache> cache = WIWebImageManager::sharedManager()->imageCache();
    DispatchQueue::global()->async([weak, cache] {
        const uint64_t bytes = cache->getSize();
        DispatchQueue::main()->async([weak, cache, bytes] {
            auto screen = weak.lock();
            if (!screen) return;
            // Bytes to megabytes: 7,864,320 / 1024 / 1024 = 7.5, later shown as "7.5M". It is
            // stored before the clearing starts because the completion reads it for the notice.
            screen->cacheSize_ = static_cast<float>(static_cast<double>(bytes) / 1024 / 1024);
            cache->clearDiskOnCompletion([weak] {
                if (auto done = weak.lock()) done->didClearCache();
            });
        });
    });
}

void SettingPageControllerViewController::didClearCache() {
    // The prefix takes 15 bytes in UTF-8. The largest 64-bit byte count gives a 14-digit megabyte
    // figure, so with the decimal, the "M" and the terminator the text needs 33 bytes at most.
    char message[64];
    std::snprintf(message, sizeof message, "已清除缓存%.1fM", static_cast<double>(cacheSize_));
    QVTextNotificationView::initWithMessage(message, 0, 0, true)
        ->showInWindow(view()->window(), kNoticeDuration);
}

void SettingPageControllerViewController::onTapLogout() {
    auto window = view()->window();
    if (!window) return;
    auto sheet = std::make_shared<QVActionSheet>();
    // The sheet's item keeps this closure, so a weak reference stops an open sheet from prolonging
    // the screen's life.
    std::weak_ptr<SettingPageControllerViewController> weak =
        sharedFromThis<SettingPageControllerViewController>();
    auto item = QVActioinSheetItem::initWithTitle(
        kLogoutTitle,
        [weak] {
            if (auto screen = weak.lock()) screen->doLogout();
        },
        false);
    item->setItemTitleColor(UIColor::redColor());
    sheet->items.push_back(item);
    sheet->showInView(window);
    // Kept weakly: the screen does not own the sheet, and the accessor returns null once it has
    // been released.
    logoutSheet_ = sheet;
}

void SettingPageControllerViewController::doLogout() {
    // Calling an empty std::function throws, so the check is needed while no handler is installed.
    if (const auto& handler = settingsLogOutHandler()) handler();
}

// ---- Table ----

NSInteger SettingPageControllerViewController::numberOfSectionsInTableView(UITableView&) {
    return 1;
}

NSInteger SettingPageControllerViewController::tableViewNumberOfRowsInSection(UITableView&,
                                                                              NSInteger) {
    // The extra row is the user header, which is not part of the item list.
    return static_cast<NSInteger>(settingItems_.size()) + 1;
}

std::shared_ptr<UITableViewCell>
SettingPageControllerViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                    const NSIndexPath& indexPath) {
    if (indexPath.row() == 0) {
        // The cell is remembered so that a saved profile edit can refresh the header in place,
        // without reloading the table.
        userInfoCell_ = std::dynamic_pointer_cast<UserInfoSettingCell>(
            tableView.dequeueReusableCellWithIdentifier(UserInfoSettingCell::kReuseIdentifier,
                                                        indexPath));
        if (!userInfoCell_) return std::make_shared<UITableViewCell>();
        userInfoCell_->setDelegate(this);
        fillUserData();
        return userInfoCell_;
    }
    auto cell =
        std::dynamic_pointer_cast<QVBaseTableViewCell>(tableView.dequeueReusableCellWithIdentifier(
            QVBaseTableViewCell::kReuseIdentifier, indexPath));
    if (!cell) return std::make_shared<UITableViewCell>();
    // Skips the header: table row 3 shows item 2. The bounds check below leaves a cell unfilled if
    // the list is shorter than the table expects.
    const size_t index = static_cast<size_t>(indexPath.row() - 1);
    if (index < settingItems_.size()) cell->fillDataWithItem(settingItems_[index]);
    return cell;
}

// Must use the same row shift as the cell method, or gaps would land on the wrong rows. With the
// default switches the heights are 90 for the header, then 64, 44, 64, 64, 64 and 44, which makes
// 434 points.
CGFloat SettingPageControllerViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, const NSIndexPath& indexPath) {
    if (indexPath.row() == 0) return kHeaderHeight;
    const size_t index = static_cast<size_t>(indexPath.row() - 1);
    const bool margin = index < settingItems_.size() && settingItems_[index].needTopMargin;
    return margin ? kRowHeight + kTopMarginHeight : kRowHeight;
}
