#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/CategoryTableViewCell.h"
#include "cards/FollowerCell.h"
#include "cards/SearchBoxTableViewCell.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class User;

// The root of the square tab: a user-search box on top and below it either the card groups
// (mode 0: all cards, original cards, then one row per category of TextCategoryManager) or,
// while the user searches (mode 1), the users found by the last search. A group opens the
// card list for it, titled "『name』"; a user opens the user page.
//
// Searching: focusing the box shows the last results (without a request); "取消", or ending
// the editing with a blank box, goes back to the groups; a search ("search" with "u") shows
// the busy overlay over the screen and replaces the results when it succeeds. A failed search
// shows the server's message (or "sorry,请重试 :(") for 2 s; mode and results stay.
//
// Lifetime: made once by the main tab controller; requests hold it until they answer.
// Thread: main thread only.
class SquarePageViewController : public UIViewController,
                                 public SearchCellDelegate,
                                 public FollowerCellDelegate,
                                 public UITableViewDelegate,
                                 public UITableViewDataSource,
                                 public CategoryTabelViewCellDelegate {
public:
    static constexpr int64_t kModeGroups = 0;
    static constexpr int64_t kModeSearch = 1;
    static constexpr CGFloat kUserRowHeight = 60;

    SquarePageViewController();
    ~SquarePageViewController() override;

    // Outlet, filled by the layout file "SquarePageViewController".
    std::weak_ptr<UITableView> mainTableView;

    int64_t pageMode() const { return pageMode_; }
    // The users of the last successful search.
    const std::vector<std::shared_ptr<User>>& userList() const { return userList_; }
    const std::shared_ptr<SearchBoxTableViewCell>& searchCell() const { return searchCell_; }

    // The label of group row n: "「 所有 」", "「 原创 」", then "「 category n - 2 」".
    static std::string groupLabel(NSInteger row);
    // The height of a group row: (screen width - 40) x 9 / 16.
    static CGFloat groupRowHeight();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    NSInteger numberOfSectionsInTableView(UITableView& tableView) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                             const NSIndexPath& indexPath) override;

    // Opens the card list of the tapped group.
    void onTapCategoryTableViewCell(CategoryTableViewCell& cell) override;
    void hideNavBarsAndTabBar();

    void onFocus() override;
    void onLoseFocus() override;
    void onSearch(const std::string& query) override;
    // Opens the tapped user's page.
    void onTapCell(FollowerCell& cell) override;

private:
    void reloadList();

    int64_t pageMode_ = kModeGroups;
    std::vector<std::shared_ptr<User>> userList_;
    std::shared_ptr<SearchBoxTableViewCell> searchCell_;
};
