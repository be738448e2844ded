#pragma once

#include <memory>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"
#include "sdk/vozo/ui/VZSDKCountryCode.h"

class UITableView;

// Hears the country the user picked.
class VZCountryCodeViewControllerDelegate {
public:
    virtual ~VZCountryCodeViewControllerDelegate() = default;
    virtual void countryCodeDidSelect(const std::shared_ptr<VZSDKCountryCode>& code) = 0;
};

// The country picker: a table of the countries in their sections (section 0 the "常用"
// group, headed "常用" and indexed "+"; the others headed and indexed by their upper-cased
// section letter), each row the country with its code at the right. A tap on a row tells
// the delegate once and closes the picker; without a delegate it does nothing. "取消"
// closes it too. Presented inside a navigation controller; configData must be called once
// before it shows.
// Thread: main thread only.
class VZCountryCodeViewController : public UIViewController,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate {
public:
    static constexpr CGFloat kRowHeight = 40;
    static constexpr CGFloat kHeaderHeight = 21;

    // Copies the sections and adds the table, as tall as the view and growing with it.
    void configData(const VZSDKCountrySections& sections);
    void setDelegate(std::weak_ptr<VZCountryCodeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const VZSDKCountrySections& countryArray() const { return countryArray_; }
    const std::shared_ptr<UITableView>& countryCodeTableView() const { return table_; }
    // Closes the picker (dismissed with animation).
    void back();

    void viewDidLoad() override;

    // --- UITableViewDataSource
    NSInteger numberOfSectionsInTableView(UITableView& tableView) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView& tableView,
                                                                NSInteger section) override;
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(
        UITableView& tableView) override;
    // --- UITableViewDelegate
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                             const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView,
                                                            NSInteger section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const NSIndexPath& indexPath) override;

private:
    bool hasSection(NSInteger section) const {
        return section >= 0 && section < static_cast<NSInteger>(countryArray_.size());
    }

    VZSDKCountrySections countryArray_;
    std::shared_ptr<UITableView> table_;
    std::weak_ptr<VZCountryCodeViewControllerDelegate> delegate_;
};
