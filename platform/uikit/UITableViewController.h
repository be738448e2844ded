#pragma once

#include <memory>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class UIRefreshControl;

// A screen whose view is a table it serves as data source and delegate (the platform's
// UITableViewController).
//
// View: the layout file named after the controller when there is one (its view, or a
// table set with setTableView); otherwise a plain table of the main screen's bounds. A
// table made here, or set without a data source or delegate, gets the controller as both.
// Appearance: each viewWillAppear deselects the selected row when
// clearsSelectionOnViewWillAppear (the default).
// Refreshing: a refresh control set here lies above the table's rows.
// The data source answers no rows until a subclass says otherwise.
// Thread: main thread only.
class UITableViewController : public UIViewController,
                              public UITableViewDataSource,
                              public UITableViewDelegate {
public:
    explicit UITableViewController(UITableViewStyle style = UITableViewStylePlain);
    ~UITableViewController() override;

    // The table (loads the view when needed).
    std::shared_ptr<UITableView> tableView();
    void setTableView(std::shared_ptr<UITableView> tableView);
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }
    const std::shared_ptr<UIRefreshControl>& refreshControl() const { return refreshControl_; }
    void setRefreshControl(std::shared_ptr<UIRefreshControl> control);

    void loadView() override;
    void viewWillAppear(bool animated) override;

    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;

private:
    void adopt(const std::shared_ptr<UITableView>& table);

    UITableViewStyle style_;
    std::shared_ptr<UITableView> tableView_;
    std::shared_ptr<UIRefreshControl> refreshControl_;
    bool clearsSelection_ = true;
};
