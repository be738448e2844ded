#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/detail/ListSupport.h"
#include "platform/uikit/detail/SystemTexts.h"

class UINib;
class UISwipeGestureRecognizer;
class UITableView;

enum UITableViewStyle { UITableViewStylePlain };

enum UITableViewScrollPosition {
    UITableViewScrollPositionNone,  // the least scrolling that shows the row
    UITableViewScrollPositionTop,
    UITableViewScrollPositionMiddle,
    UITableViewScrollPositionBottom,
};

enum UITableViewRowAnimation {
    UITableViewRowAnimationFade,
    UITableViewRowAnimationRight,  // slides out to (in from) the right
    UITableViewRowAnimationLeft,
    UITableViewRowAnimationTop,
    UITableViewRowAnimationBottom,
    UITableViewRowAnimationNone,
    UITableViewRowAnimationMiddle,
    UITableViewRowAnimationAutomatic = 100,
};

// A height the delegate leaves to the table (the platform's UITableViewAutomaticDimension).
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

// Where a table's rows and cells come from. numberOfRows and cellForRow are required.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual NSInteger numberOfSectionsInTableView(UITableView& /*tableView*/) { return 1; }
    virtual NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) = 0;
    // A cell dequeued from the table and filled for the row.
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) = 0;
    // A section header (footer) of this text, drawn by the table, when the delegate gives
    // no view; nullopt: none.
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(UITableView& /*tableView*/,
                                                                        NSInteger /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(UITableView& /*tableView*/,
                                                                        NSInteger /*section*/) {
        return std::nullopt;
    }
    // The titles of the section index at the table's right edge (one letter or sign each,
    // usually one per section), read on each reload; nullopt or none shows no index.
    virtual std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(
        UITableView& /*tableView*/) {
        return std::nullopt;
    }
    // The section a touched index title scrolls to; default: the title's position.
    virtual NSInteger tableViewSectionForSectionIndexTitle(UITableView& /*tableView*/,
                                                           const std::string& /*title*/,
                                                           NSInteger index) {
        return index;
    }
    virtual bool tableViewCanEditRowAtIndexPath(UITableView& /*tableView*/,
                                                const NSIndexPath& /*indexPath*/) {
        return true;
    }
    // The delete button of a swiped row was tapped: the data source removes the row from
    // its data and from the table (deleteRowsAtIndexPaths).
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& /*tableView*/,
                                                              UITableViewCellEditingStyle /*style*/,
                                                              const NSIndexPath& /*indexPath*/) {}
};

// What a table asks and tells its delegate, besides the scroll calls. Optional methods
// with defaults.
class UITableViewDelegate : public virtual UIScrollViewDelegate {
public:
    // The row's height; UITableViewAutomaticDimension (the default) takes rowHeight.
    virtual CGFloat tableViewHeightForRowAtIndexPath(UITableView& /*tableView*/,
                                                     const NSIndexPath& /*indexPath*/) {
        return UITableViewAutomaticDimension;
    }
    // What to reckon with for a row not yet measured; UITableViewAutomaticDimension (the
    // default) takes the table's estimatedRowHeight.
    virtual CGFloat tableViewEstimatedHeightForRowAtIndexPath(UITableView& /*tableView*/,
                                                              const NSIndexPath& /*indexPath*/) {
        return UITableViewAutomaticDimension;
    }
    // Section header (footer) heights; UITableViewAutomaticDimension (the default) gives
    // sectionHeaderHeight to a section with a title and 0 to the others.
    virtual CGFloat tableViewHeightForHeaderInSection(UITableView& /*tableView*/,
                                                      NSInteger /*section*/) {
        return UITableViewAutomaticDimension;
    }
    virtual CGFloat tableViewHeightForFooterInSection(UITableView& /*tableView*/,
                                                      NSInteger /*section*/) {
        return UITableViewAutomaticDimension;
    }
    // The header (footer) view, asked whenever it comes into sight; nullptr: the title's
    // view, if any.
    virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& /*tableView*/,
                                                                    NSInteger /*section*/) {
        return nullptr;
    }
    virtual std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView& /*tableView*/,
                                                                    NSInteger /*section*/) {
        return nullptr;
    }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(UITableView& /*tableView*/,
                                                           UITableViewCell& /*cell*/,
                                                           const NSIndexPath& /*indexPath*/) {}
    virtual void tableViewDidEndDisplayingCellForRowAtIndexPath(UITableView& /*tableView*/,
                                                                UITableViewCell& /*cell*/,
                                                                const NSIndexPath& /*indexPath*/) {}
    virtual bool tableViewShouldHighlightRowAtIndexPath(UITableView& /*tableView*/,
                                                        const NSIndexPath& /*indexPath*/) {
        return true;
    }
    // The row to select instead (the default: this one), or nullopt for none.
    virtual std::optional<NSIndexPath> tableViewWillSelectRowAtIndexPath(
        UITableView& /*tableView*/, const NSIndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(UITableView& /*tableView*/,
                                                  const NSIndexPath& /*indexPath*/) {}
    virtual std::optional<NSIndexPath> tableViewWillDeselectRowAtIndexPath(
        UITableView& /*tableView*/, const NSIndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(UITableView& /*tableView*/,
                                                    const NSIndexPath& /*indexPath*/) {}
    // Delete lets a left swipe over the row show the delete button. The default is None:
    // a screen offers swipe-to-delete by answering Delete (see UITableView).
    virtual UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        UITableView& /*tableView*/, const NSIndexPath& /*indexPath*/) {
        return UITableViewCellEditingStyleNone;
    }
    virtual std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        UITableView& /*tableView*/, const NSIndexPath& /*indexPath*/) {
        return detail::systemText("Delete");  // in the device's language
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(UITableView& /*tableView*/,
                                                         const NSIndexPath& /*indexPath*/) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(
        UITableView& /*tableView*/, const std::optional<NSIndexPath>& /*indexPath*/) {}
};

// A vertical list of rows in sections (the platform's UITableView, plain style).
//
// Loading: the table asks its data source for the sections and their row counts on the
// first layout pass, and again on reloadData; cells only for the rows that are in sight
// (the bounds, which include the content inset area) or come into sight, each time they
// come (heightForRow, then cellForRow, then willDisplayCell), never for the others. A row
// that leaves the bounds gives its cell back to the reuse queue (didEndDisplayingCell), so
// a long list holds only about a screenful of cells.
// Heights: rowHeight, or the delegate's heightForRow asked for each row when it first
// comes into sight. Until then a row counts with the estimate (estimatedRowHeight, by
// default rowHeight, or the delegate's estimatedHeightForRow); the content size follows
// as rows are measured, and when a row that starts above the visible part turns out
// taller or shorter the content offset moves with it, so what is on screen stays put. An
// estimatedRowHeight of 0 measures every row at each reload instead. Measured heights are
// kept until the row is reloaded or the table's width changes.
// Cells: registered per reuse identifier by class (registerClass) or layout file
// (registerNib). dequeueReusableCellWithIdentifier takes a cell from the queue (calling
// its prepareForReuse) or makes a registered one; without an index path it answers
// nullptr for an identifier that is neither queued nor registered, with one such an
// identifier is a broken rule (detail::reportListInconsistency).
// Headers and footers: the table's header and footer views lie above the first and below
// the last section. Section headers stay at the top of the visible part (below the top
// inset) while their section scrolls under them, footers at the bottom.
// Updates: reloadData drops every cell and measurement. Inside beginUpdates/endUpdates
// (or alone) insertions and deletions of rows and sections, and reloads, are checked
// against the data source's new counts: row deletions and reloads name rows as they were,
// insertions as they are after the update. Counts that do not add up are a broken rule
// (logged; in a release build the table reloads everything). Visible rows move to their
// new places and inserted and deleted rows fade or slide in a kRowAnimationDuration
// animation.
// Selection: a tap on a row (not moved into a scroll) highlights it while the finger is
// down and on release selects it (willSelect, then didDeselect of the previous row, then
// didSelect), when allowsSelection. reloadData clears the selection.
// Section index: when the data source gives index titles, they stand in a column at the
// right edge of the visible part, centred vertically, over the rows (which narrow their
// content by the column's width); a touch on a title, or a finger moving over them,
// scrolls the section the data source names for it to the top (within the content's
// range), and the column keeps such a touch from scrolling the table.
// Swipe to delete: a left swipe over a row whose editing style (delegate) is Delete and
// that the data source may edit shows a delete button at the row's right; a tap on it asks
// the data source to commit the deletion; a touch anywhere else hides it and selects
// nothing.
// Thread: main thread only.
class UITableView : public UIScrollView {
public:
    static constexpr NSTimeInterval kRowAnimationDuration = 0.3;
    using CellFactory = std::function<std::shared_ptr<UITableViewCell>()>;

    explicit UITableView(const CGRect& frame = CGRectZero,
                         UITableViewStyle style = UITableViewStylePlain);
    ~UITableView() override;

    UITableViewStyle style() const { return UITableViewStylePlain; }

    // --- Data source and delegate: held weakly, or a responder by pointer (safe from its
    // constructor on). The delegate also hears the scroll calls.
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource);
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UITableViewDataSource, T>) void setDataSource(T* dataSource) {
        dataSource_.set(dataSource);
        dataSourceChanged();
    }
    UITableViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UITableViewDelegate, T>) void setDelegate(T* delegate) {
        tableDelegate_.set(delegate);
        UIScrollView::setDelegate(delegate);
        delegateChanged();
    }
    UITableViewDelegate* delegate() const { return tableDelegate_.get(); }

    // --- Metrics
    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat height);
    // UITableViewAutomaticDimension (the default): rowHeight; 0: no estimates.
    CGFloat estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(CGFloat height);
    CGFloat sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(CGFloat height);
    CGFloat sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(CGFloat height);
    // Laid out at the table's width with their own height; set them again after a change
    // of that height.
    const std::shared_ptr<UIView>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<UIView> view);
    // Fills the visible part behind the rows and stays in place as they scroll.
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    // Default: light grey. nullptr or clear draws no visible line.
    const std::shared_ptr<UIColor>& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::shared_ptr<UIColor> color);
    // Default: 15 points at the left.
    UIEdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const UIEdgeInsets& inset);
    // The colour of the index titles (default: the platform's blue).
    const std::shared_ptr<UIColor>& sectionIndexColor() const { return sectionIndexColor_; }
    void setSectionIndexColor(std::shared_ptr<UIColor> color);
    // The index column while it shows (nullptr otherwise), and its titles.
    const std::shared_ptr<UIView>& sectionIndexView() const { return sectionIndex_; }
    const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }

    // --- Cells
    // A class whose cells the table makes for the identifier: built from (style, identifier)
    // when it takes them, else with no arguments.
    template <class T>
    requires std::is_base_of_v<UITableViewCell, T>
    void registerClass(const std::string& identifier) {
        registerClass(
            [identifier]() -> std::shared_ptr<UITableViewCell> {
                if constexpr (std::is_constructible_v<T, UITableViewCellStyle, std::string>)
                    return std::make_shared<T>(UITableViewCellStyleDefault, identifier);
                else
                    return std::make_shared<T>();
            },
            identifier);
    }
    // For cells whose making is more than a constructor (a class that builds itself from a
    // layout file); an empty factory removes the registration.
    void registerClass(CellFactory factory, const std::string& identifier);
    // Cells from a layout file whose first top-level view is the cell.
    void registerNib(std::shared_ptr<UINib> nib, const std::string& identifier);
    void registerNib(std::string_view nibName, const std::string& identifier);
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(
        const std::string& identifier);
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(
        const std::string& identifier, const NSIndexPath& indexPath);

    // --- Data
    void reloadData();
    NSInteger numberOfSections();
    NSInteger numberOfRowsInSection(NSInteger section);
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths,
                                UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths,
                                UITableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths,
                                UITableViewRowAnimation animation);
    void insertSections(const NSIndexSet& sections, UITableViewRowAnimation animation);
    void deleteSections(const NSIndexSet& sections, UITableViewRowAnimation animation);
    void reloadSections(const NSIndexSet& sections, UITableViewRowAnimation animation);

    // --- Geometry (content coordinates; rows not yet measured count with their estimate)
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath);
    CGRect rectForSection(NSInteger section);
    CGRect rectForHeaderInSection(NSInteger section);
    CGRect rectForFooterInSection(NSInteger section);
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point);
    std::vector<NSIndexPath> indexPathsForRowsInRect(const CGRect& rect);
    // Scrolls (measuring the rows it brings into sight first) so that the row stands at the
    // position, within the content's range.
    void scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position,
                                bool animated);

    // --- What is on screen (brought up to date first)
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath);
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell);
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells();
    std::vector<NSIndexPath> indexPathsForVisibleRows();
    std::shared_ptr<UIView> headerViewForSection(NSInteger section);
    std::shared_ptr<UIView> footerViewForSection(NSInteger section);

    // --- Selection
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return selected_; }
    // Selects (nullopt: deselects) without asking or telling the delegate.
    void selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                              UITableViewScrollPosition scrollPosition);
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);

    void layoutSubviews() override;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

protected:
    void touchDidBegin(CGPoint point) override;

private:
    friend class UITableViewCell;

    struct Section {
        NSInteger rows = 0;
        size_t first = 0;  // flat index of its header
        bool hasHeaderTitle = false, hasFooterTitle = false;
    };
    struct VisibleCell {
        NSIndexPath path;
        std::shared_ptr<UITableViewCell> cell;
    };
    struct SupplementaryView {
        NSInteger section;
        bool footer;
        std::shared_ptr<UIView> view;
    };
    struct PendingUpdates {
        std::vector<NSIndexPath> insertRows, deleteRows, reloadRows;
        NSIndexSet insertSections, deleteSections, reloadSections;
        // How each kind of change shows (the last one given wins).
        UITableViewRowAnimation insertAnimation = UITableViewRowAnimationNone;
        UITableViewRowAnimation deleteAnimation = UITableViewRowAnimationNone;
        bool animated = false;
    };

    void dataSourceChanged();
    void delegateChanged();
    void ensureLoaded();
    void rebuildModel();
    std::vector<double> sectionLengths(NSInteger section, NSInteger rows, Section& out);
    void layoutTable();
    void layoutRows();
    void layoutSupplementaryViews();
    void placeFixedViews();
    bool measureRow(size_t flat, bool keepVisibleContent);
    CGFloat estimateFor(const NSIndexPath& path);
    void dropAllCells();
    void enqueue(const std::shared_ptr<UITableViewCell>& cell);
    void endDisplaying(const VisibleCell& entry);
    std::shared_ptr<UITableViewCell> makeCell(const std::string& identifier);
    void configureCell(UITableViewCell& cell, const NSIndexPath& path);
    void updateContentSize();
    bool validPath(const NSIndexPath& path) const;
    size_t flatIndex(const NSIndexPath& path) const {
        return sections_[path.section()].first + 1 + path.row();
    }
    std::optional<NSIndexPath> pathForFlat(size_t flat) const;
    CGRect rectForFlat(size_t flat) const;
    void record(const std::function<void(PendingUpdates&)>& change);
    // A batch of updates is applied in phases (see UITableView.cpp); planSections and
    // planRows report a check that fails and answer false.
    struct UpdatePlan;
    struct UpdatedModel;
    void applyUpdates(PendingUpdates updates);
    bool planSections(const PendingUpdates& u, UITableViewDataSource& ds, UpdatePlan& plan);
    bool planRows(const PendingUpdates& u, UITableViewDataSource& ds, UpdatePlan& plan);
    void buildUpdatedModel(const PendingUpdates& u, UpdatePlan& plan, UpdatedModel& model);
    std::vector<VisibleCell> adoptUpdatedModel(UpdatedModel& model);
    void animateUpdates(const PendingUpdates& u, std::vector<VisibleCell> leaving,
                        std::map<NSIndexPath, UITableViewRowAnimation> appearing);
    void measureRowsForScroll(const NSIndexPath& target, UITableViewScrollPosition position);
    // Touches on cells, and the delete button.
    void cellTouchBegan(UITableViewCell& cell);
    void cellTouchEnded(UITableViewCell& cell, bool inside);
    void cellTouchCancelled(UITableViewCell& cell);
    void selectByUser(const NSIndexPath& path);
    void setCellSelected(const NSIndexPath& path, bool selected);
    void handleSwipe(UIGestureRecognizer& recognizer);
    void showDeleteConfirmation(const NSIndexPath& path);
    void hideDeleteConfirmation(bool animated);
    void deleteButtonTapped(UITableViewCell& cell);
    // The section index: read with the model, placed with the fixed views.
    void loadSectionIndex();
    void placeSectionIndex();
    CGFloat sectionIndexWidth() const;
    void sectionIndexTouched(size_t index);
    friend class UITableViewSectionIndex;

    DelegateRef<UITableViewDataSource> dataSource_;
    DelegateRef<UITableViewDelegate> tableDelegate_;

    CGFloat rowHeight_ = 44;
    CGFloat estimatedRowHeight_ = UITableViewAutomaticDimension;
    CGFloat sectionHeaderHeight_ = 22;
    CGFloat sectionFooterHeight_ = 22;
    std::shared_ptr<UIView> tableHeaderView_, tableFooterView_, backgroundView_;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyleSingleLine;
    std::shared_ptr<UIColor> separatorColor_;
    UIEdgeInsets separatorInset_{0, 15, 0, 0};
    bool allowsSelection_ = true;
    std::shared_ptr<UIColor> sectionIndexColor_;
    std::shared_ptr<UIView> sectionIndex_;
    std::vector<std::string> indexTitles_;

    std::unordered_map<std::string, CellFactory> registrations_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reuseQueue_;

    // The rows as the table knows them: flat items are the table header, then for each
    // section its header, rows and footer, then the table footer.
    std::vector<Section> sections_;
    detail::LengthIndex lengths_;
    std::vector<uint8_t> measured_;
    bool needsReload_ = true;
    uint64_t generation_ = 0;  // bumped by every change of the rows
    CGFloat measuredWidth_ = -1;

    std::vector<VisibleCell> visible_;  // in row order
    std::vector<SupplementaryView> supplementary_;
    std::map<NSIndexPath, UITableViewRowAnimation> appearing_;  // rows that animate in
    bool inLayout_ = false;
    bool layoutAgain_ = false;

    std::optional<NSIndexPath> selected_;
    std::optional<NSIndexPath> highlighted_;
    std::optional<NSIndexPath> confirming_;
    bool swallowTap_ = false;
    std::shared_ptr<UISwipeGestureRecognizer> swipe_;

    int updateDepth_ = 0;
    PendingUpdates pending_;
};
