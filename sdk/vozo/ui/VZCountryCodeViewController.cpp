/*
 * Shows a picker of countries and their codes as a table in sections with a letter index. The
 * configuration call stores the sections and builds the table, whose callbacks then answer from
 * that stored array, with the first section treated as the group of common entries. A tap hands
 * the chosen record to the weakly held delegate and then dismisses the picker, while the cancel
 * button dismisses it without telling the delegate.
 */
#include "sdk/vozo/ui/VZCountryCodeViewController.h"

#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UITableViewCell.h"

namespace {

// Used both to look up a reusable cell and to create one; the two must match or no cell would be
// found for reuse.
constexpr const char* kCountryCellIdentifier = "CellIdentifier";

std::shared_ptr<UIColor> pickerGrey(CGFloat white) { return UIColor::colorWithWhite(white, 1); }

}  // namespace

// Sets up only the background, title and cancel button; the table waits for the sections.
void VZCountryCodeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    setTitle("选择国家");
    auto cancel = std::make_shared<UIBarButtonItem>("取消", UIBarButtonItemStylePlain);
    cancel->setTarget(this, &VZCountryCodeViewController::back);
    navigationItem()->setLeftBarButtonItem(cancel);
}

void VZCountryCodeViewController::configData(const VZSDKCountrySections& sections) {
    // The sections are stored before the table gets its data source, so its first questions
    // already find them.
    countryArray_ = sections;
    const CGRect bounds = view()->bounds();
    table_ =
        std::make_shared<UITableView>(CGRect::make(0, 0, bounds.size.width, bounds.size.height));
    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->setSeparatorColor(pickerGrey(0.901961));
    table_->setBackgroundColor(pickerGrey(0.972549));
    // Only the height follows the parent view; the width stays as measured here.
    table_->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    view()->addSubview(table_);
}

void VZCountryCodeViewController::back() { dismissViewControllerAnimated(true); }

NSInteger VZCountryCodeViewController::numberOfSectionsInTableView(UITableView&) {
    return static_cast<NSInteger>(countryArray_.size());
}

NSInteger VZCountryCodeViewController::tableViewNumberOfRowsInSection(UITableView&,
                                                                      NSInteger section) {
    return hasSection(section) ? static_cast<NSInteger>(countryArray_[section].size()) : 0;
}

std::shared_ptr<UITableViewCell> VZCountryCodeViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    // Fonts, colours and alignment are the same for all rows, so they are set once when a cell is
    // created. The texts are set on every call, because a reused cell still carries those of an
    // earlier row.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCountryCellIdentifier);
    if (!cell) {
        cell =
            std::make_shared<UITableViewCell>(UITableViewCellStyleValue1, kCountryCellIdentifier);
        auto text = cell->textLabel();
        text->setFont(UIFont::systemFontOfSize(16));
        text->setTextColor(pickerGrey(0.2));
        text->setHighlightedTextColor(pickerGrey(0.2));
        auto detail = cell->detailTextLabel();
        detail->setFont(UIFont::systemFontOfSize(16));
        detail->setTextColor(pickerGrey(0.313725));
        detail->setHighlightedTextColor(pickerGrey(0.313725));
        detail->setTextAlignment(NSTextAlignment::Right);
    }
    // Not range checked here: it relies on the table asking only for rows within the counts
    // reported above.
    const auto& record = countryArray_[indexPath.section()][indexPath.row()];
    cell->textLabel()->setText(record->country);
    cell->detailTextLabel()->setText(record->code);
    return cell;
}

std::optional<std::string> VZCountryCodeViewController::tableViewTitleForHeaderInSection(
    UITableView&, NSInteger section) {
    // Answered before the range check, so section 0 has this title whatever it holds.
    if (section == 0) return std::string("常用");
    if (!hasSection(section) || countryArray_[section].empty()) return std::nullopt;
    // The title takes its letter from the last record and the index takes its own from the first,
    // so the records of a section need to share one letter for the two to agree.
    const auto& letter = countryArray_[section].back()->sortSectionName;
    if (!letter) return std::nullopt;
    return NSString::uppercaseString(*letter);
}

// Sections for common entries, "a" and "b" give "+", "A" and "B".
std::optional<std::vector<std::string>> VZCountryCodeViewController::sectionIndexTitlesForTableView(
    UITableView&) {
    std::vector<std::string> titles;
    for (const auto& section : countryArray_) {
        if (!countryArray_.empty() && section == countryArray_.front()) {
            titles.emplace_back("+");
        } else if (!section.empty() && section.front()->sortSectionName) {
            titles.push_back(NSString::uppercaseString(*section.front()->sortSectionName));
        } else {
            // A section without a letter still takes its place, so titles and sections
            // stay aligned.
            titles.emplace_back("");
        }
    }
    return titles;
}

CGFloat VZCountryCodeViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                      const NSIndexPath&) {
    return kRowHeight;
}

// An empty section gets height 0, which also makes the header view method return no view for it.
CGFloat VZCountryCodeViewController::tableViewHeightForHeaderInSection(UITableView&,
                                                                       NSInteger section) {
    return hasSection(section) && !countryArray_[section].empty() ? kHeaderHeight : 0;
}

std::shared_ptr<UIView> VZCountryCodeViewController::tableViewViewForHeaderInSection(
    UITableView& tableView, NSInteger section) {
    const CGFloat height = tableViewHeightForHeaderInSection(tableView, section);
    if (height <= 0) return nullptr;
    auto header =
        std::make_shared<UIView>(CGRect::make(0, 0, tableView.bounds().size.width, height));
    // The table's own grey, so that rows scrolling under a header that stays at the top
    // do not show through it.
    header->setBackgroundColor(tableView.backgroundColor());
    // Starts 10 points in and is narrowed by the same 10, so its right edge meets the table's.
    auto label = std::make_shared<UILabel>(
        CGRect::make(10, 0, tableView.bounds().size.width - 10, height - 2));
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextColor(pickerGrey(0.572549));
    label->setBackgroundColor(UIColor::clearColor());
    // A section with rows but no letter still gets its header, with a blank label.
    label->setText(tableViewTitleForHeaderInSection(tableView, section).value_or(""));
    header->addSubview(label);
    return header;
}

void VZCountryCodeViewController::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                                   const NSIndexPath& indexPath) {
    auto delegate = delegate_.lock();
    // Without a living delegate the tap does nothing and the picker stays open.
    if (!delegate || !hasSection(indexPath.section()) ||
        indexPath.row() >= static_cast<NSInteger>(countryArray_[indexPath.section()].size()))
        return;
    // The delegate may let go of this controller during the callback; the extra reference keeps it
    // alive until the dismissal below has been made.
    auto keep = sharedFromThis<VZCountryCodeViewController>();
    delegate->countryCodeDidSelect(countryArray_[indexPath.section()][indexPath.row()]);
    back();
}
