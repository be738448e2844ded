#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cards/UserInfoSettingCell.h"
#include "platform/foundation/NSDate.h"
#include "platform/uikit/UITableView.h"
#include "screens/EditMyInfoView.h"
#include "screens/QVBaseViewController.h"
#include "ui/QVSettingItem.h"

class QVActionSheet;

// The settings screen, pushed by the own user page: one table with the signed-in user's
// avatar and name at the top (a tap opens the profile panel, EditMyInfoView, over the key
// window) and the settings rows under it: suggestions (the feedback library's screen), rating
// the app in the store, the maker's Lumechat and Vozo accounts, about, the sponsor page,
// clearing the image cache and logging out.
//
// Rows: three server-driven switches of CMDManager, read once when the screen loads, decide
// which of the account and sponsor rows show (CMD_ShowLumechat default 0, CMD_ShowVozo
// default 1, CMD_ShowSponsor default 0); a row that opens a group has a 20-point gap above
// it, and the last row of a group no line under it. The header row is kHeaderHeight high, a
// row kRowHeight, or kRowHeight + kTopMarginHeight with its gap.
//
// Pages: the store page opens through the phone (UIApplication openURL); the account
// articles, the about and sponsor articles and the Vozo profile open in the in-app web page,
// presented in its own navigation controller. Their addresses are settings of AppSettings.
// Once the screen has appeared it starts the browser engine ahead (UIWebView::
// startEngineAhead()), so that the first of these pages shows without the engine's start.
//
// Clearing the cache measures the image cache's files on a global queue just before it
// clears them and reports that size, "已清除缓存%.1fM" in megabytes, for kNoticeDuration in
// the window. Logging out asks first in a sheet; confirming calls the handler the app's entry
// installs with setLogOutHandler (it clears the login and shows the launch screen again).
//
// Thread: main thread only.
class SettingPageControllerViewController : public QVBaseViewController,
                                            public UITableViewDataSource,
                                            public UITableViewDelegate,
                                            public UserInfoSettingCellDelegate,
                                            public EditMyInfoViewDelegate {
public:
    static constexpr CGFloat kHeaderHeight = 90;
    static constexpr CGFloat kRowHeight = 44;
    static constexpr CGFloat kTopMarginHeight = 20;
    static constexpr NSTimeInterval kNoticeDuration = 2.0;
    static constexpr const char* kTitle = "设置";
    static constexpr const char* kLogoutTitle = "退出登录";

    SettingPageControllerViewController();
    ~SettingPageControllerViewController() override;

    // What confirming the log-out calls. The app's entry installs it (the app delegate's
    // logOut); until then confirming only closes the sheet.
    static void setLogOutHandler(std::function<void()> handler);

    // Outlet, filled by the layout file.
    std::weak_ptr<UITableView> mainTableView;
    // The size the last clearing reported, in megabytes (0 before the first).
    float cacheSize() const { return cacheSize_; }
    // The header cell last handed to the table.
    const std::shared_ptr<UserInfoSettingCell>& userInfoCell() const { return userInfoCell_; }
    // The settings rows, in display order.
    const std::vector<QVSettingItem>& settingItems() const { return settingItems_; }
    // The log-out sheet while it is up.
    std::shared_ptr<QVActionSheet> logoutSheet() const { return logoutSheet_.lock(); }

    // Shows the signed-in user in the header: the avatar when there is one (else none), the
    // name.
    void fillUserData();

    // UserInfoSettingCellDelegate: opens the profile panel over the key window.
    void onTapSetUserInfo() override;
    // EditMyInfoViewDelegate: the header shows the saved name and avatar.
    void didEditMyInfo() override;

    // The rows' actions.
    void onTapUserFeedBack();
    void onTapLikeVesk();
    void onTapVeskGZH();
    void onTapVozo();
    void onTapAbout();
    void onTapSponsor();
    void onTapClearCache();
    void onTapLogout();
    void doLogout();

    // UITableViewDataSource, UITableViewDelegate.
    NSInteger numberOfSectionsInTableView(UITableView& tableView) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                             const NSIndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

private:
    void buildSettingItems();
    void openPage(const std::string& address);
    void didClearCache();

    float cacheSize_ = 0;
    std::shared_ptr<UserInfoSettingCell> userInfoCell_;
    std::vector<QVSettingItem> settingItems_;
    std::weak_ptr<QVActionSheet> logoutSheet_;
};
