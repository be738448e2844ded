/*
 * Gives a view controller a table as its view and keeps the table, the refresh control and the
 * controller wired together. Loading runs from tableView() through view() to loadView, and
 * whichever table ends up stored has passed through adopt, which fills in a missing data source or
 * delegate and moves the refresh control across. The control and the table may be set in either
 * order, since the one that comes second does the attaching.
 */
#include "platform/uikit/UITableViewController.h"

#include "platform/uikit/UINib.h"
#include "platform/uikit/UIRefreshControl.h"
#include "platform/uikit/UIScreen.h"

UITableViewController::UITableViewController(UITableViewStyle style) : style_(style) {}

UITableViewController::~UITableViewController() = default;

std::shared_ptr<UITableView> UITableViewController::tableView() {
    view();
    return tableView_;
}

void UITableViewController::setTableView(std::shared_ptr<UITableView> tableView) {
    adopt(tableView);
    setView(tableView);
}

void UITableViewController::adopt(const std::shared_ptr<UITableView>& table) {
    if (tableView_ == table) return;
    if (refreshControl_ && tableView_) refreshControl_->removeFromSuperview();
    tableView_ = table;
    if (!table) return;
    // A data source or delegate that is already set stays, so a layout or a caller can supply its
    // own.
    if (!table->dataSource()) table->setDataSource(this);
    if (!table->delegate()) table->setDelegate(this);
    if (refreshControl_) table->addSubview(refreshControl_);
}

void UITableViewController::loadView() {
    const std::string name = nibName().empty() ? className() : nibName();
    if (UINib::hasLayout(name)) {
        UIViewController::loadView();
        if (auto table = std::dynamic_pointer_cast<UITableView>(viewIfLoaded())) adopt(table);
        // A layout whose view is not a table can still hand one over through setTableView while it
        // loads; only when neither route gave a table is one built below.
        if (tableView_) return;
    }
    auto table = std::make_shared<UITableView>(UIScreen::mainScreen()->bounds(), style_);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setTableView(table);
}

void UITableViewController::setRefreshControl(std::shared_ptr<UIRefreshControl> control) {
    if (refreshControl_ == control) return;
    if (refreshControl_) refreshControl_->removeFromSuperview();
    refreshControl_ = std::move(control);
    if (refreshControl_ && tableView_) tableView_->addSubview(refreshControl_);
}

void UITableViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (!clearsSelection_ || !tableView_) return;
    if (const auto selected = tableView_->indexPathForSelectedRow())
        tableView_->deselectRowAtIndexPath(*selected, animated);
}

NSInteger UITableViewController::tableViewNumberOfRowsInSection(UITableView&, NSInteger) {
    // A subclass that reports rows must also override the cell method, whose answer here is null.
    return 0;
}

std::shared_ptr<UITableViewCell> UITableViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const NSIndexPath&) {
    return nullptr;
}
