/*
 * Turns the sections and rows of a data source into a scrolling list that holds cells just for the
 * rows in sight. Setters and reloadData mark or rebuild one flat list of lengths; layoutTable
 * measures, recycles and places views from it, and the geometry queries and scrolling read the
 * same list. Insertions, deletions and reloads are gathered into a batch, checked against the new
 * counts, and carried into a new list whose changes can be animated. Visible cells stay sorted by
 * path, because the layout finds them by binary search.
 */
#include "platform/uikit/UITableView.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/foundation/NSLog.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UISwipeGestureRecognizer.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/detail/SystemTexts.h"

// How the table works.
//
// The model is the list of flat items (table header, then per section its header, rows
// and footer, then table footer) with their lengths in a LengthIndex, and for each row
// whether its length was measured (asked of the delegate) or is an estimate. reloadData
// rebuilds it from the data source; updates rebuild it from the old one, keeping the
// measurements of the rows that stay.
//
// A layout pass (layoutTable) measures the rows that come into sight, top to bottom,
// moving the content offset by the change of a row that starts above the visible part;
// then it gives back the cells of rows that left, asks the data source for the rows that
// came, and places all visible cells and the section headers and footers.
//
// Callouts (data source, delegate) may come back into the table: reloadData sets
// needsReload_ and bumps generation_, and a pass that sees the generation change after a
// callout stops and starts over (layoutTable runs up to a few passes); a layout asked for
// during a pass only marks layoutAgain_.

namespace {

// The look of a section header or footer that has a title and no view of its own.
class TitleHeaderView : public UIView {
public:
    // The label is transparent, so the light grey of this view shows behind the title.
    explicit TitleHeaderView(const std::string& title) {
        setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
        label_ = std::make_shared<UILabel>();
        label_->setFont(UIFont::boldSystemFontOfSize(14));
        label_->setBackgroundColor(UIColor::clearColor());
        label_->setText(title);
        addSubview(label_);
    }
    void layoutSubviews() override {
        const CGRect b = bounds();
        // The title keeps 15 points free on both sides: a 320 point wide header gives a label 290
        // wide. Under 30 points the width stops at 0 instead of turning negative.
        label_->setFrame(
            CGRect::make(15, 0, std::max<CGFloat>(0, b.size.width - 30), b.size.height));
        UIView::layoutSubviews();
    }

private:
    std::shared_ptr<UILabel> label_;
};

// The floor for the column's width, so short titles still leave a strip that a finger can hit;
// sectionIndexWidth applies it.
constexpr CGFloat kSectionIndexMinWidth = 15;
constexpr CGFloat kSectionIndexRowHeight = 14;  // one title with its spacing

// sectionIndexWidth measures with this font and drawRect draws with it. The two have to agree, or
// titles would not fit the column.
std::shared_ptr<UIFont> sectionIndexFont() { return UIFont::boldSystemFontOfSize(11); }

}  // namespace

// The section index column: its titles, centred vertically, one kSectionIndexRowHeight
// row each; a touch, and a finger moving over it, names the title under it to the table.
class UITableViewSectionIndex : public UIView {
public:
    // The rows start from a position that depends on the height of the column, so the content mode
    // asks for a fresh drawing when the bounds change instead of stretching the old one.
    explicit UITableViewSectionIndex(UITableView* table) : table_(table) {
        setBackgroundColor(UIColor::clearColor());
        setOpaque(false);
        setContentMode(UIViewContentModeRedraw);
    }
    void setTitles(std::vector<std::string> titles, std::shared_ptr<UIColor> color) {
        titles_ = std::move(titles);
        color_ = std::move(color);
        setNeedsDisplay();
    }
    // The row of the title at y (in the column's coordinates), clamped to the titles.
    size_t titleAt(CGFloat y) const {
        // Worked example: 26 titles in a column 480 high take 364 points, so the first row starts
        // at 58. A touch at y 100 gives floor(42 / 14), row 3; a touch at y 10 gives -4, which
        // clamps to row 0. There must be at least one title, since the upper bound of the clamp
        // would otherwise be -1, below the lower one; touched checks this first.
        const CGFloat top = firstRowTop();
        const auto row = static_cast<long>(std::floor((y - top) / kSectionIndexRowHeight));
        return static_cast<size_t>(std::clamp<long>(row, 0, static_cast<long>(titles_.size()) - 1));
    }
    // Shared by drawRect and titleAt, so a touch is matched to the rows as drawn. With more titles
    // than fit, the result is negative and the rows run over both ends equally.
    CGFloat firstRowTop() const {
        return std::round((bounds().size.height - kSectionIndexRowHeight * titles_.size()) / 2);
    }
    void drawRect(const CGRect&) override {
        const TextAttributes attributes{{NSFontAttributeName, sectionIndexFont()},
                                        {NSForegroundColorAttributeName, color_}};
        const CGFloat width = bounds().size.width;
        CGFloat y = firstRowTop();
        for (const auto& title : titles_) {
            // Each title is centred in its own row by its measured size, and the positions are
            // rounded to whole points.
            const CGSize size = sizeWithAttributes(title, attributes);
            drawAtPoint(title,
                        {std::round((width - size.width) / 2),
                         y + std::round((kSectionIndexRowHeight - size.height) / 2)},
                        attributes);
            y += kSectionIndexRowHeight;
        }
    }
    void touchesBegan(const UITouchSet& touches, const UIEvent*) override { touched(touches); }
    void touchesMoved(const UITouchSet& touches, const UIEvent*) override { touched(touches); }
    // Forgetting the last row lets the next touch on the same title count again.
    void touchesEnded(const UITouchSet&, const UIEvent*) override { last_.reset(); }
    void touchesCancelled(const UITouchSet&, const UIEvent*) override { last_.reset(); }

private:
    // Passes a touch on to the table once per title entered. Sliding from row 3 to row 4 and back
    // gives three calls, while moving inside row 3 gives one.
    void touched(const UITouchSet& touches) {
        if (touches.empty() || titles_.empty()) return;
        const size_t row = titleAt(touches.front()->locationInView(this).y);
        if (last_ && *last_ == row) return;  // a finger moving within one title
        last_ = row;
        if (UITableView* table = table_.get()) table->sectionIndexTouched(row);
    }

    ResponderRef<UITableView> table_;
    std::vector<std::string> titles_;
    std::shared_ptr<UIColor> color_;
    std::optional<size_t> last_;
};

namespace {

// Reduces the animations to those the layout can perform. Automatic, middle, top and bottom become
// a fade; fade, left, right and none pass through unchanged.
UITableViewRowAnimation resolved(UITableViewRowAnimation animation) {
    switch (animation) {
        case UITableViewRowAnimationAutomatic:
        case UITableViewRowAnimationMiddle:
        case UITableViewRowAnimationTop:
        case UITableViewRowAnimationBottom:
            return UITableViewRowAnimationFade;
        default:
            return animation;
    }
}

// Heights come from callouts and callers, and each offset is a sum of the lengths before it. A
// single NaN or infinite height would spoil the position of everything below it, so such values
// and negative ones count as 0.
CGFloat nonNegative(CGFloat value) { return std::isfinite(value) && value > 0 ? value : 0; }

std::string describeIndexPath(const NSIndexPath& path) { return path.description(); }

}  // namespace

UITableView::UITableView(const CGRect& frame, UITableViewStyle) : UIScrollView(frame) {
    setAlwaysBounceVertical(true);
    setBackgroundColor(UIColor::whiteColor());
    separatorColor_ = UIColor::colorWithWhite(0.78, 1);
    // The table is itself the target of the left swipe. gestureRecognizerShouldBegin decides
    // whether it may start on the row under the finger, and handleSwipe then opens the delete
    // button.
    swipe_ = std::make_shared<UISwipeGestureRecognizer>();
    swipe_->setDirection(UISwipeGestureRecognizerDirectionLeft);
    swipe_->addTarget(this, &UITableView::handleSwipe);
    addGestureRecognizer(swipe_);
}

UITableView::~UITableView() = default;

// --- Data source and delegate

void UITableView::setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) {
    dataSource_.set(std::move(dataSource));
    dataSourceChanged();
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate) {
    // Locked before the move on the next line empties the argument. The same object then also
    // serves as the scroll view's delegate.
    auto strong = delegate.lock();
    tableDelegate_.set(std::move(delegate));
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(strong));
    delegateChanged();
}

void UITableView::dataSourceChanged() {
    // Nothing is asked of the data source yet. The old model stays in place until the next layout
    // pass or a query through ensureLoaded rebuilds it, so several setters in a row cost one
    // rebuild.
    needsReload_ = true;
    setNeedsLayout();
}

void UITableView::delegateChanged() {
    needsReload_ = true;  // heights come from the delegate
    setNeedsLayout();
}

// --- Metrics

void UITableView::setRowHeight(CGFloat height) {
    // Setting the current height again does not throw away measurements, cells and selection,
    // which a reload would do.
    if (height == rowHeight_) return;
    rowHeight_ = nonNegative(height);
    needsReload_ = true;
    setNeedsLayout();
}

void UITableView::setEstimatedRowHeight(CGFloat height) {
    if (height == estimatedRowHeight_) return;
    // The automatic value has to be stored as it is, because estimateFor compares against it. A
    // stored 0 has a meaning of its own: rebuildModel then measures each row at once instead of
    // estimating.
    estimatedRowHeight_ = height == UITableViewAutomaticDimension ? height : nonNegative(height);
    needsReload_ = true;
    setNeedsLayout();
}

void UITableView::setSectionHeaderHeight(CGFloat height) {
    // The default is used for a section whose header has a title and whose delegate gives no
    // height of its own; see sectionLengths.
    sectionHeaderHeight_ = nonNegative(height);
    needsReload_ = true;
    setNeedsLayout();
}

void UITableView::setSectionFooterHeight(CGFloat height) {
    sectionFooterHeight_ = nonNegative(height);
    needsReload_ = true;
    setNeedsLayout();
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) insertContentSubview(tableHeaderView_);
    // Item 0 of the flat list is the table header, so a new header only changes that one length
    // and the rows keep their measurements. While a reload is pending there is nothing to patch,
    // as rebuildModel reads the height of the view itself.
    if (!needsReload_ && lengths_.size() > 0) {
        lengths_.set(0, tableHeaderView_ ? nonNegative(tableHeaderView_->frame().height()) : 0);
        updateContentSize();
    }
    setNeedsLayout();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) insertContentSubview(tableFooterView_);
    // The table footer is the last item of the flat list, so its length can be replaced without
    // touching the offsets of the rows.
    if (!needsReload_ && lengths_.size() > 0) {
        lengths_.set(lengths_.size() - 1,
                     tableFooterView_ ? nonNegative(tableFooterView_->frame().height()) : 0);
        updateContentSize();
    }
    setNeedsLayout();
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts it behind the cells; placeFixedViews restores that place if another view gets
    // below it.
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    // Cells on screen are updated right away. Later ones pick up the style when layoutRows passes
    // them to configureCell.
    for (const auto& entry : visible_) configureCell(*entry.cell, entry.path);
}

void UITableView::setSeparatorColor(std::shared_ptr<UIColor> color) {
    separatorColor_ = std::move(color);
    for (const auto& entry : visible_) configureCell(*entry.cell, entry.path);
}

void UITableView::setSeparatorInset(const UIEdgeInsets& inset) {
    separatorInset_ = inset;
    for (const auto& entry : visible_) configureCell(*entry.cell, entry.path);
}

// --- Cells

void UITableView::registerClass(CellFactory factory, const std::string& identifier) {
    // An empty factory removes the registration. Cells already in the reuse queue are left there
    // and can still be dequeued.
    if (factory)
        registrations_[identifier] = std::move(factory);
    else
        registrations_.erase(identifier);
}

void UITableView::registerNib(std::shared_ptr<UINib> nib, const std::string& identifier) {
    if (!nib) {
        registrations_.erase(identifier);
        return;
    }
    // The factory shares ownership of the layout file, so the file lives as long as its
    // registration. It is instantiated afresh for each new cell, and its first top-level view has
    // to be a table view cell; otherwise the problem is reported and the factory gives null.
    registerClass(
        [nib]() -> std::shared_ptr<UITableViewCell> {
            auto views = nib->instantiateWithOwner(nullptr);
            auto cell =
                views.empty() ? nullptr : std::dynamic_pointer_cast<UITableViewCell>(views.front());
            if (!cell)
                detail::reportListInconsistency("UITableView: the layout file \"" + nib->name() +
                                                "\" does not hold a table view cell first");
            return cell;
        },
        identifier);
}

void UITableView::registerNib(std::string_view nibName, const std::string& identifier) {
    auto nib = UINib::nibWithNibName(nibName);
    // A name that is not found is logged and then handled as a null layout file, which removes an
    // earlier registration for the identifier.
    if (!nib)
        NSLog("UITableView: no layout file named \"%.*s\"", static_cast<int>(nibName.size()),
              nibName.data());
    registerNib(std::move(nib), identifier);
}

std::shared_ptr<UITableViewCell> UITableView::makeCell(const std::string& identifier) {
    auto it = registrations_.find(identifier);
    if (it == registrations_.end()) return nullptr;
    auto factory = it->second;  // the factory may register again
    auto cell = factory();
    // enqueue files cells under this identifier, so a cell made without it would not be reused.
    if (cell) cell->setReuseIdentifier(identifier);
    return cell;
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
    // A queued cell is preferred to a new one, and the most recently queued goes out first.
    // prepareForReuse is called for recycled cells alone, since a new cell has no earlier row to
    // forget. The result is null when the queue is empty and nothing is registered.
    assertMainThread();
    auto queued = reuseQueue_.find(identifier);
    if (queued != reuseQueue_.end() && !queued->second.empty()) {
        auto cell = std::move(queued->second.back());
        queued->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    return makeCell(identifier);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier, const NSIndexPath&) {
    // Unlike the overload without a path, this one does not answer null: a missing registration is
    // reported and a default cell with the identifier stands in, so the caller can go on
    // configuring it.
    auto cell = dequeueReusableCellWithIdentifier(identifier);
    if (cell) return cell;
    detail::reportListInconsistency("UITableView: unable to dequeue a cell with identifier \"" +
                                    identifier + "\": register a class or a layout file for it");
    return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, identifier);
}

// Takes a cell off the table and makes it ready for another row. It leaves its superview and loses
// its link to the table before it is queued, so a cell in the queue gets no further touches
// through this table.
void UITableView::enqueue(const std::shared_ptr<UITableViewCell>& cell) {
    cell->resetForQueue();
    // A cell that faded out arrives with alpha 0. It is set back without animation, because this
    // may run inside an update's animation block.
    UIView::performWithoutAnimation([&] { cell->setAlpha(1); });
    cell->removeFromSuperview();
    cell->attach(nullptr);
    if (cell->reuseIdentifier().empty()) return;  // a cell without an identifier is not reused
    auto& queue = reuseQueue_[cell->reuseIdentifier()];
    // A cell queued twice would later be handed out for two rows at once, so it is added just when
    // it is not there yet.
    if (std::find(queue.begin(), queue.end(), cell) == queue.end()) queue.push_back(cell);
}

// Gives a cell the state that belongs to the table and not to the data source: its owner, the room
// for the index column, the separator and the selection.
void UITableView::configureCell(UITableViewCell& cell, const NSIndexPath& path) {
    cell.attach(this);
    cell.setIndexReserve(sectionIndex_ ? sectionIndexWidth() : 0);
    cell.configureSeparator(separatorStyle_ != UITableViewCellSeparatorStyleNone && separatorColor_,
                            separatorColor_, separatorInset_);
    // Selection is remembered by path, not by cell. A recycled cell may still look selected from
    // its former row, so both outcomes are written here.
    cell.setSelected(selected_ && *selected_ == path, false);
}

// --- Model

void UITableView::reloadData() {
    // Changes recorded for a running batch are dropped, as the whole model is asked for again. The
    // new generation tells a pass in progress that the items it is walking over are out of date.
    assertMainThread();
    needsReload_ = true;
    pending_ = {};
    ++generation_;
    if (inLayout_) {
        // The loops of the running pass still index the model, so it is not replaced beneath them.
        // They notice the change after the callout and return, and layoutTable rebuilds in its
        // next pass.
        layoutAgain_ = true;
        return;
    }
    rebuildModel();
}

void UITableView::ensureLoaded() {
    // During a layout a query is answered from the model as it stands; rebuilding here would pull
    // it away from the pass that called out.
    if (needsReload_ && !inLayout_) rebuildModel();
}

NSInteger UITableView::numberOfSections() {
    ensureLoaded();
    return static_cast<NSInteger>(sections_.size());
}

NSInteger UITableView::numberOfRowsInSection(NSInteger section) {
    ensureLoaded();
    // A section that does not exist has no rows, so callers need no range check of their own.
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return 0;
    return sections_[section].rows;
}

// The delegate is asked first, then the table's estimate, then the row height. If the delegate
// answers automatic, an estimate of 60 and a row height of 44 give 60; with the estimate automatic
// as well, the result is 44.
CGFloat UITableView::estimateFor(const NSIndexPath& path) {
    CGFloat estimate = UITableViewAutomaticDimension;
    if (auto d = tableDelegate_.lock())
        estimate = d->tableViewEstimatedHeightForRowAtIndexPath(*this, path);
    if (estimate == UITableViewAutomaticDimension)
        estimate =
            estimatedRowHeight_ == UITableViewAutomaticDimension ? rowHeight_ : estimatedRowHeight_;
    return nonNegative(estimate);
}

// Fills in the row count and the title flags of a section and answers two lengths. A height from
// the delegate wins. For an automatic one, a title brings the table's default height and no title
// brings 0. A header view from the delegate therefore needs a height or a title too, since
// layoutSupplementaryViews skips headers of length 0.
std::vector<double> UITableView::sectionLengths(NSInteger section, NSInteger rows, Section& out) {
    auto ds = dataSource_.lock();
    auto d = tableDelegate_.lock();
    std::vector<double> lengths;
    out.rows = rows;
    CGFloat header =
        d ? d->tableViewHeightForHeaderInSection(*this, section) : UITableViewAutomaticDimension;
    if (header == UITableViewAutomaticDimension) {
        out.hasHeaderTitle = ds && ds->tableViewTitleForHeaderInSection(*this, section).has_value();
        header = out.hasHeaderTitle ? sectionHeaderHeight_ : 0;
    } else {
        out.hasHeaderTitle = ds && ds->tableViewTitleForHeaderInSection(*this, section).has_value();
    }
    CGFloat footer =
        d ? d->tableViewHeightForFooterInSection(*this, section) : UITableViewAutomaticDimension;
    if (footer == UITableViewAutomaticDimension) {
        out.hasFooterTitle = ds && ds->tableViewTitleForFooterInSection(*this, section).has_value();
        footer = out.hasFooterTitle ? sectionFooterHeight_ : 0;
    } else {
        out.hasFooterTitle = ds && ds->tableViewTitleForFooterInSection(*this, section).has_value();
    }
    lengths.push_back(nonNegative(header));
    lengths.push_back(nonNegative(footer));
    return lengths;  // header, footer
}

void UITableView::rebuildModel() {
    // The callouts below may drop the last outside reference to the table; this one keeps it alive
    // until the method returns.
    auto keep = sharedFromThis<UITableView>();
    // Cleared before the first callout, so that a change made during a callout can set it again
    // and is not lost.
    needsReload_ = false;
    const uint64_t generation = ++generation_;
    // The cells go back to the queue while the old model is still in place, and the delegate hears
    // about them under their old paths. The selection and the highlight are given up, because a
    // path may name a different row after a reload.
    dropAllCells();
    selected_.reset();
    highlighted_.reset();

    auto ds = dataSource_.lock();
    const NSInteger count = ds ? std::max<NSInteger>(0, ds->numberOfSectionsInTableView(*this)) : 0;
    std::vector<Section> sections;
    std::vector<double> lengths;
    std::vector<uint8_t> measured;
    // The flat list runs from table header to table footer. Two sections with 3 and 2 rows give 11
    // items: 0 is the table header, 1 the first section's header, 2 to 4 its rows, 5 its footer, 6
    // the second header, 7 and 8 its rows, 9 its footer, 10 the table footer. A section's first is
    // the index of its header, here 1 and 6.
    lengths.push_back(tableHeaderView_ ? nonNegative(tableHeaderView_->frame().height()) : 0);
    measured.push_back(1);
    // An estimate of 0 turns estimating off: rows start with length 0 and are measured in the loop
    // below, so the content size is exact from the start at the price of asking for each height.
    const bool measureAll = estimatedRowHeight_ == 0;
    for (NSInteger s = 0; s < count && ds; ++s) {
        Section section;
        // A negative count is taken as 0, so the loop over the rows and the index arithmetic based
        // on rows hold.
        const NSInteger rows = std::max<NSInteger>(0, ds->tableViewNumberOfRowsInSection(*this, s));
        const auto ends = sectionLengths(s, rows, section);
        section.first = lengths.size();
        lengths.push_back(ends[0]);
        measured.push_back(1);
        for (NSInteger r = 0; r < rows; ++r) {
            const auto path = NSIndexPath::indexPathForRow(r, s);
            lengths.push_back(measureAll ? 0 : estimateFor(path));
            // 0 marks a length that may still change. Headers and footers are entered with 1, so
            // the measuring steps pass over them.
            measured.push_back(0);
        }
        lengths.push_back(ends[1]);
        measured.push_back(1);
        sections.push_back(section);
    }
    lengths.push_back(tableFooterView_ ? nonNegative(tableFooterView_->frame().height()) : 0);
    measured.push_back(1);
    sections_ = std::move(sections);
    lengths_.assign(std::move(lengths));
    measured_ = std::move(measured);
    // Remembering the width here keeps the next layout pass from treating the fresh model as
    // measured for another width.
    measuredWidth_ = bounds().size.width;
    if (measureAll) {
        // A height callout that reloads the table raises the generation, so the loop stops asking
        // for the remaining rows. The size is read anew on each turn because the list may have
        // been replaced.
        for (size_t i = 0; i < measured_.size() && generation == generation_; ++i) {
            if (!measured_[i]) measureRow(i, false);
        }
    }
    loadSectionIndex();
    updateContentSize();
    setNeedsLayout();
}

// --- Section index

void UITableView::setSectionIndexColor(std::shared_ptr<UIColor> color) {
    sectionIndexColor_ = std::move(color);
    // The cast holds because loadSectionIndex is the one place that creates this view, and it
    // creates just this type. With no colour set the titles are drawn in blue.
    if (auto* index = static_cast<UITableViewSectionIndex*>(sectionIndex_.get()))
        index->setTitles(indexTitles_, sectionIndexColor_
                                           ? sectionIndexColor_
                                           : UIColor::colorWithRed(0, 122 / 255.0, 1, 1));
}

// Asks for the titles and creates, updates or removes the column to match. No answer and an empty
// list are treated alike: the column goes.
void UITableView::loadSectionIndex() {
    auto ds = dataSource_.lock();
    auto titles = ds ? ds->sectionIndexTitlesForTableView(*this) : std::nullopt;
    indexTitles_ = titles ? std::move(*titles) : std::vector<std::string>{};
    if (indexTitles_.empty()) {
        if (sectionIndex_) sectionIndex_->removeFromSuperview();
        sectionIndex_.reset();
    } else {
        if (!sectionIndex_) {
            sectionIndex_ = std::make_shared<UITableViewSectionIndex>(this);
            addSubview(sectionIndex_);
        }
        // Setting the colour again also passes the new titles to the column, so it has to follow
        // the assignment to indexTitles_.
        setSectionIndexColor(sectionIndexColor_);
    }
    // Cells already on screen are told the new width here; cells that come later learn it in
    // configureCell.
    const CGFloat reserve = sectionIndex_ ? sectionIndexWidth() : 0;
    for (const auto& entry : visible_) entry.cell->setIndexReserve(reserve);
}

// The widest title is rounded up and given 6 points of air. A widest title of 10.4 gives 11 + 6 =
// 17, and one of 7 gives 13, which is raised to the minimum of 15.
CGFloat UITableView::sectionIndexWidth() const {
    const TextAttributes attributes{{NSFontAttributeName, sectionIndexFont()}};
    CGFloat widest = 0;
    for (const auto& title : indexTitles_)
        widest = std::max(widest, sizeWithAttributes(title, attributes).width);
    return std::max(kSectionIndexMinWidth, std::ceil(widest) + 6);
}

void UITableView::placeSectionIndex() {
    if (!sectionIndex_) return;
    const CGRect b = bounds();
    const CGFloat width = sectionIndexWidth();
    // The origin of the bounds is the scroll position, so a frame built from it keeps the column
    // still on screen. With bounds 320 by 480 scrolled to 200 and a width of 15, the frame is at x
    // 305, y 200.
    const CGRect frame = CGRect::make(b.maxX() - width, b.origin.y, width, b.size.height);
    if (sectionIndex_->frame() != frame) sectionIndex_->setFrame(frame);
    // Views added since the last layout may lie above the column. The check avoids reordering on
    // each scroll step, and the list cannot be empty, since the column is in it.
    if (subviews().back() != sectionIndex_) bringSubviewToFront(sectionIndex_.get());
}

// Scrolls without animation to the section that the data source names for a title. An index past
// the titles or an answer outside the sections leaves the table where it is.
void UITableView::sectionIndexTouched(size_t index) {
    if (index >= indexTitles_.size()) return;
    auto keep = sharedFromThis<UITableView>();
    auto ds = dataSource_.lock();
    if (!ds) return;
    const NSInteger section = ds->tableViewSectionForSectionIndexTitle(
        *this, indexTitles_[index], static_cast<NSInteger>(index));
    if (section < 0 || section >= numberOfSections()) return;
    const UIEdgeInsets inset = contentInset();
    const CGFloat lowest = -inset.top;
    // With a top inset of 64, content 2000 high and a view 480 high, offsets run from -64 to 1520.
    // A section at 1000 scrolls to 936, while one at 1900 stops at 1520. Taking at least the
    // lowest value keeps the limits in order when the content is shorter than the view.
    const CGFloat highest =
        std::max(lowest, contentSize().height + inset.bottom - bounds().size.height);
    const CGFloat y =
        std::clamp<CGFloat>(rectForSection(section).origin.y - inset.top, lowest, highest);
    setContentOffset({contentOffset().x, y}, false);
}

// Replaces the estimate of one row by its real height, and answers whether it took a height. Rows
// already measured are not asked again; headers, footers and the table's own views have no path
// and are left alone.
bool UITableView::measureRow(size_t flat, bool keepVisibleContent) {
    if (measured_[flat]) return false;
    const auto path = pathForFlat(flat);
    if (!path) return false;
    CGFloat height = UITableViewAutomaticDimension;
    if (auto d = tableDelegate_.lock()) height = d->tableViewHeightForRowAtIndexPath(*this, *path);
    if (flat >= measured_.size()) return false;  // the model changed during the call
    height = height == UITableViewAutomaticDimension ? rowHeight_ : nonNegative(height);
    // Marked as measured even if the height equals the estimate, so that the row is not asked for
    // again on the next pass.
    measured_[flat] = 1;
    const double old = lengths_.length(flat);
    if (height == old) return true;
    const double top = lengths_.offsetOf(flat);
    lengths_.set(flat, height);
    // Keeps what the user sees in place. With the offset at 500, a row that starts at 460 and
    // turns out 60 high instead of 44 moves the offset to 516, the same 16 points by which the
    // rows below it moved. Callers that set the offset afterwards pass false.
    if (keepVisibleContent && top < contentOffset().y) shiftContentOffsetBy({0, height - old});
    return true;
}

// The width is that of the view, so the content adds nothing to scroll sideways. It has to be
// called after lengths change, or scrolling would end at the old total.
void UITableView::updateContentSize() { setContentSize({bounds().size.width, lengths_.total()}); }

// Finds the last section that starts at or before the item and counts from its header. With first
// values 1 and 6 and 3 and 2 rows, item 8 gives section 1 and 8 - 6 - 1, row 1. Item 6 gives row
// -1, a header, and item 5 gives row 3 of 3, a footer; both have no path, like the table header,
// which lies before the first section.
std::optional<NSIndexPath> UITableView::pathForFlat(size_t flat) const {
    if (sections_.empty()) return std::nullopt;
    auto it = std::upper_bound(sections_.begin(), sections_.end(), flat,
                               [](size_t f, const Section& s) { return f < s.first; });
    if (it == sections_.begin()) return std::nullopt;
    --it;
    const auto r = static_cast<NSInteger>(flat) - static_cast<NSInteger>(it->first) - 1;
    if (r < 0 || r >= it->rows) return std::nullopt;
    return NSIndexPath::indexPathForRow(r, it - sections_.begin());
}

bool UITableView::validPath(const NSIndexPath& path) const {
    return path.section() >= 0 && path.section() < static_cast<NSInteger>(sections_.size()) &&
           path.row() >= 0 && path.row() < sections_[path.section()].rows;
}

// The result is in content coordinates and is as exact as the lengths: the position still depends
// on estimates for rows above that have not been measured.
CGRect UITableView::rectForFlat(size_t flat) const {
    return CGRect::make(0, lengths_.offsetOf(flat), bounds().size.width, lengths_.length(flat));
}

// --- Layout

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    layoutTable();
}

void UITableView::layoutTable() {
    if (inLayout_) {
        layoutAgain_ = true;
        return;
    }
    auto keep = sharedFromThis<UITableView>();
    inLayout_ = true;
    // A data source or delegate that reloads from its callouts would keep the passes going without
    // end, so they stop after eight.
    for (int pass = 0; pass < 8; ++pass) {
        layoutAgain_ = false;
        if (needsReload_) rebuildModel();
        if (bounds().size.width != measuredWidth_) {
            // Heights depend on the width: rows are measured again as they show.
            measuredWidth_ = bounds().size.width;
            // The old heights stay in the list as estimates and only their marks are cleared.
            // Headers and footers keep theirs, since they have no path.
            for (size_t i = 0; i < measured_.size(); ++i) {
                if (pathForFlat(i)) measured_[i] = 0;
            }
            updateContentSize();
        }
        layoutRows();
        if (!needsReload_ && !layoutAgain_) break;
    }
    // Section headers, the table footer and the index are placed after the last pass, because
    // their positions depend on the lengths that the rows ended up with. inLayout_ is still set,
    // so a layout asked for by these callouts does not start inside this one.
    layoutSupplementaryViews();
    placeFixedViews();
    placeSectionIndex();
    inLayout_ = false;
}

void UITableView::layoutRows() {
    const uint64_t generation = generation_;
    // Tested after the callouts in this method. Once it is true, the paths and indexes held here
    // may belong to a model that is gone, so the method returns and layoutTable decides on another
    // pass.
    auto changed = [&] { return generation != generation_ || needsReload_; };

    // 1. Measure the rows that come into sight, top to bottom (a row above the top that
    //    changes length moves the offset, so the bottom is read again each time).
    for (size_t i = lengths_.indexAt(contentOffset().y); i < lengths_.size(); ++i) {
        // Both sides are read again on each turn: measuring a row can move later items up into
        // sight, which are then measured too, or push them out.
        if (lengths_.offsetOf(i) >= contentOffset().y + bounds().size.height) break;
        if (!measured_[i]) {
            measureRow(i, true);
            if (changed()) return;
        }
    }
    // The rows are measured but the total still has the old estimates, so the content size is
    // brought up to date before the offset is read for the next step.
    updateContentSize();
    if (changed()) return;

    // 2. The rows in sight now.
    const CGFloat top = contentOffset().y;
    const CGFloat bottom = top + bounds().size.height;
    std::vector<NSIndexPath> wanted;
    for (size_t i = lengths_.indexAt(top); i < lengths_.size(); ++i) {
        const double y = lengths_.offsetOf(i);
        if (y >= bottom) break;
        const double h = lengths_.length(i);
        // An item that ends exactly at the top edge is out of sight. Items of length 0 are not
        // dropped by this test, as they have no extent to compare.
        if (y + h <= top && h > 0) continue;
        // Headers and footers have no path and drop out here. Walking the flat list from top to
        // bottom also leaves the paths in ascending order, which the binary search below needs.
        if (auto path = pathForFlat(i)) wanted.push_back(*path);
    }

    // 3. Cells of rows that went out of sight go back to the queue.
    std::vector<VisibleCell> leaving;
    {
        // The entries are moved over in their old order, so the list of visible cells stays
        // sorted. It is complete again before the delegate is told about the leaving ones.
        std::vector<VisibleCell> staying;
        staying.reserve(visible_.size());
        for (auto& entry : visible_) {
            if (std::binary_search(wanted.begin(), wanted.end(), entry.path))
                staying.push_back(std::move(entry));
            else
                leaving.push_back(std::move(entry));
        }
        visible_ = std::move(staying);
    }
    for (const auto& entry : leaving) {
        // Leaving cells are queued before new ones are asked for, so the data source can use them
        // again for the rows coming into sight.
        endDisplaying(entry);
        if (changed()) return;
    }

    // 4. Cells for rows that came into sight.
    const CGFloat width = bounds().size.width;
    for (const auto& path : wanted) {
        auto at =
            std::lower_bound(visible_.begin(), visible_.end(), path,
                             [](const VisibleCell& e, const NSIndexPath& p) { return e.path < p; });
        // A row that kept its cell is not asked for again; step 5 moves it if its position
        // changed.
        if (at != visible_.end() && at->path == path) continue;
        auto ds = dataSource_.lock();
        if (!ds) break;
        // The data source usually dequeues here, which can bring back a cell queued in step 3.
        auto cell = ds->tableViewCellForRowAtIndexPath(*this, path);
        if (changed()) {
            // The row this cell was meant for may no longer exist. It goes to the queue for the
            // next pass, unless it already sits in some view.
            if (cell && !cell->superviewPointer()) enqueue(cell);
            return;
        }
        if (!cell) {
            detail::reportListInconsistency("UITableView: the data source gave no cell for row " +
                                            describeIndexPath(path));
            // An empty cell takes the place of the missing one, so that the row is in the visible
            // list and is not asked for on each layout.
            cell = std::make_shared<UITableViewCell>();
        }
        // A cell the data source keeps and hands out again may sit in the queue.
        if (auto q = reuseQueue_.find(cell->reuseIdentifier()); q != reuseQueue_.end())
            q->second.erase(std::remove(q->second.begin(), q->second.end(), cell), q->second.end());
        configureCell(*cell, path);
        const CGRect frame = rectForFlat(flatIndex(path));
        const auto appearing = appearing_.find(path);
        UIView::performWithoutAnimation([&] {
            // A new cell first gets its starting place without animation. Inserted from the left
            // into a table 320 wide, it starts at x -320, and step 5 sets x 0 within the update's
            // animation, so it slides in. A fading one starts at alpha 0 in its final place.
            // Without this split a recycled cell would fly in from its former row.
            CGRect start = CGRect::make(0, frame.origin.y, width, frame.size.height);
            if (appearing != appearing_.end()) {
                if (appearing->second == UITableViewRowAnimationLeft) start.origin.x = -width;
                if (appearing->second == UITableViewRowAnimationRight) start.origin.x = width;
            }
            cell->setFrame(start);
            cell->setAlpha(appearing != appearing_.end() &&
                                   appearing->second == UITableViewRowAnimationFade
                               ? 0
                               : 1);
        });
        // Cells go in at the bottom, just above the background view if there is one, so section
        // headers and the section index stay on top of them.
        if (cell->superviewPointer() != this) {
            if (backgroundView_ && backgroundView_->superviewPointer() == this)
                insertSubviewAboveSubview(cell, backgroundView_.get());
            else
                insertSubviewAtIndex(cell, 0);
        }
        // Looked up again instead of trusting the iterator from before the data source call.
        // Inserting at the lower bound keeps the list sorted by path.
        at =
            std::lower_bound(visible_.begin(), visible_.end(), path,
                             [](const VisibleCell& e, const NSIndexPath& p) { return e.path < p; });
        visible_.insert(at, VisibleCell{path, cell});
        if (auto d = tableDelegate_.lock()) {
            // Told after the cell is in the visible list, so a delegate that asks for its path
            // from here finds it.
            d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, path);
            if (changed()) return;
        }
    }

    // 5. Every visible cell where its row is (inside an update's animation this moves them).
    for (const auto& entry : visible_) {
        const CGRect frame = rectForFlat(flatIndex(entry.path));
        if (entry.cell->frame() != frame) entry.cell->setFrame(frame);
        // Ends the fade of cells that came in at alpha 0 in step 4.
        if (entry.cell->alpha() != 1) entry.cell->setAlpha(1);
    }
}

// Forgets an open delete confirmation and a highlight for the row, queues the cell and then tells
// the delegate. Without the first step, confirming_ would name a row that no longer shows a
// button.
void UITableView::endDisplaying(const VisibleCell& entry) {
    auto cell = entry.cell;
    if (confirming_ && *confirming_ == entry.path) confirming_.reset();
    if (highlighted_ && *highlighted_ == entry.path) highlighted_.reset();
    enqueue(cell);
    if (auto d = tableDelegate_.lock())
        d->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, entry.path);
}

void UITableView::dropAllCells() {
    // The list is emptied before the callouts, so a delegate that looks at the table while its
    // cells are leaving sees no visible rows instead of half the old ones.
    auto cells = std::move(visible_);
    visible_.clear();
    for (const auto& entry : supplementary_) entry.view->removeFromSuperview();
    supplementary_.clear();
    appearing_.clear();
    for (const auto& entry : cells) endDisplaying(entry);
}

// Works out which section headers and footers are in sight and where, then matches them with the
// views in use. wanted and frames run in parallel: the frame at index i belongs to the entry at
// index i.
void UITableView::layoutSupplementaryViews() {
    std::vector<SupplementaryView> wanted;
    std::vector<CGRect> frames;
    const CGRect b = bounds();
    const UIEdgeInsets inset = contentInset();
    const CGFloat top = b.origin.y, bottom = top + b.size.height;
    const CGFloat visibleTop = top + inset.top, visibleBottom = bottom - inset.bottom;
    if (!sections_.empty()) {
        const size_t firstFlat = lengths_.indexAt(top);
        auto it = std::upper_bound(sections_.begin(), sections_.end(), firstFlat,
                                   [](size_t f, const Section& s) { return f < s.first; });
        // Starts with the section that the top edge lies in, whose header may be stuck there
        // although its natural place has scrolled away. If the top edge is in the table header,
        // the first section is used.
        NSInteger s = it == sections_.begin() ? 0 : (it - sections_.begin()) - 1;
        for (; s < static_cast<NSInteger>(sections_.size()); ++s) {
            const Section& section = sections_[s];
            const size_t footerFlat = section.first + 1 + section.rows;
            const double sectionTop = lengths_.offsetOf(section.first);
            // The item after a footer is the next section's header or the table footer, so this
            // offset exists for the last section too and marks the end of the section.
            const double sectionBottom = lengths_.offsetOf(footerFlat + 1);
            if (sectionTop >= bottom) break;
            const double header = lengths_.length(section.first);
            const double footer = lengths_.length(footerFlat);
            if (header > 0) {
                // Sticks at the top of the visible part until the section's end pushes it.
                const double y = std::min(std::max(sectionTop, visibleTop), sectionBottom - header);
                // For a section from 100 to 400 with a header of 30 and the visible top at 250,
                // the header sits at 250. With the visible top at 390, the section's end holds it
                // at 370, so the next header appears to push it out.
                const CGRect frame = CGRect::make(0, y, b.size.width, header);
                if (frame.maxY() > top && frame.minY() < bottom) {
                    wanted.push_back({s, false, nullptr});
                    frames.push_back(frame);
                }
            }
            if (footer > 0) {
                const double natural = sectionBottom - footer;
                // The mirror image of the header. In a section from 100 to 900 with a header of 30
                // and a footer of 20, a visible bottom of 480 puts the footer at 460 instead of
                // 880. It does not rise above 130, where it would cover the section's own header.
                const double y =
                    std::max(std::min(natural, visibleBottom - footer), sectionTop + header);
                const CGRect frame = CGRect::make(0, y, b.size.width, footer);
                if (frame.maxY() > top && frame.minY() < bottom) {
                    wanted.push_back({s, true, nullptr});
                    frames.push_back(frame);
                }
            }
        }
    }
    // Keep the views still in sight, let the others go, make the new ones.
    std::vector<SupplementaryView> kept;
    for (auto& entry : supplementary_) {
        const bool stays =
            std::any_of(wanted.begin(), wanted.end(), [&](const SupplementaryView& w) {
                return w.section == entry.section && w.footer == entry.footer;
            });
        if (stays)
            kept.push_back(std::move(entry));
        else
            entry.view->removeFromSuperview();
    }
    supplementary_ = std::move(kept);
    auto ds = dataSource_.lock();
    auto d = tableDelegate_.lock();
    for (size_t i = 0; i < wanted.size(); ++i) {
        const auto& w = wanted[i];
        auto found = std::find_if(supplementary_.begin(), supplementary_.end(),
                                  [&](const SupplementaryView& e) {
                                      return e.section == w.section && e.footer == w.footer;
                                  });
        std::shared_ptr<UIView> view;
        if (found != supplementary_.end()) {
            view = found->view;
        } else {
            // The delegate's view comes first, then a plain title view for a title from the data
            // source. If neither gives something, the entry is skipped and its length stays as an
            // empty gap.
            if (d)
                view = w.footer ? d->tableViewViewForFooterInSection(*this, w.section)
                                : d->tableViewViewForHeaderInSection(*this, w.section);
            if (!view && ds) {
                auto title = w.footer ? ds->tableViewTitleForFooterInSection(*this, w.section)
                                      : ds->tableViewTitleForHeaderInSection(*this, w.section);
                if (title) view = std::make_shared<TitleHeaderView>(*title);
            }
            if (!view) continue;
            supplementary_.push_back({w.section, w.footer, view});
        }
        if (view->frame() != frames[i]) view->setFrame(frames[i]);
        // Above the rows, below the scroll indicators.
        if (view->superviewPointer() != this) insertContentSubview(view);
    }
}

void UITableView::placeFixedViews() {
    const CGRect b = bounds();
    if (tableHeaderView_) {
        const CGRect frame = CGRect::make(0, 0, b.size.width, tableHeaderView_->frame().height());
        if (tableHeaderView_->frame() != frame) tableHeaderView_->setFrame(frame);
    }
    if (tableFooterView_ && lengths_.size() > 0) {
        // The table footer sits at the offset of the last flat item, so it moves along when rows
        // above it are measured or changed.
        const CGRect frame = CGRect::make(0, lengths_.offsetOf(lengths_.size() - 1), b.size.width,
                                          tableFooterView_->frame().height());
        if (tableFooterView_->frame() != frame) tableFooterView_->setFrame(frame);
    }
    if (backgroundView_) {
        // The bounds move with the scroll position, so a frame equal to them keeps the background
        // still behind the moving rows.
        if (backgroundView_->frame() != b) backgroundView_->setFrame(b);
        if (subviews().front() != backgroundView_) sendSubviewToBack(backgroundView_.get());
    }
}

// --- Geometry and what is on screen

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath) {
    // Builds the model if a reload is pending, but does not measure. The rectangle of a row that
    // has not been in sight may therefore still be based on estimates. Paths outside the table
    // give an empty rectangle.
    ensureLoaded();
    if (!validPath(indexPath)) return CGRectZero;
    return rectForFlat(flatIndex(indexPath));
}

CGRect UITableView::rectForSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return CGRectZero;
    const Section& s = sections_[section];
    const double top = lengths_.offsetOf(s.first);
    // The end is the offset of the item after the section's footer. A section with first 1 and 3
    // rows ends at item 1 + 3 + 2 = 6, the next section's header.
    return CGRect::make(0, top, bounds().size.width, lengths_.offsetOf(s.first + s.rows + 2) - top);
}

CGRect UITableView::rectForHeaderInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return CGRectZero;
    return rectForFlat(sections_[section].first);
}

CGRect UITableView::rectForFooterInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return CGRectZero;
    return rectForFlat(sections_[section].first + 1 + sections_[section].rows);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) {
    ensureLoaded();
    // Points beside the table or above its content belong to no row. Points on a header or footer
    // are sorted out by pathForFlat.
    if (point.x < 0 || point.x >= bounds().size.width || point.y < 0) return std::nullopt;
    return pathForFlat(lengths_.indexAt(point.y));
}

std::vector<NSIndexPath> UITableView::indexPathsForRowsInRect(const CGRect& rect) {
    ensureLoaded();
    std::vector<NSIndexPath> paths;
    // A rectangle with a negative width or height is turned into the same area with positive ones,
    // as the loop relies on the smaller y coming first.
    const CGRect r = rect.standardize();
    for (size_t i = lengths_.indexAt(r.minY()); i < lengths_.size(); ++i) {
        const double y = lengths_.offsetOf(i);
        if (y >= r.maxY()) break;
        if (y + lengths_.length(i) <= r.minY() && lengths_.length(i) > 0) continue;
        if (auto path = pathForFlat(i)) paths.push_back(*path);
    }
    return paths;
}

// Measures the rows that will surround the target after a scroll, so that estimates near it do not
// shift the goal. For the top position that is one view height from the target downwards, for the
// bottom one upwards, and for the middle half of it both ways. Rows farther off keep their
// estimates.
void UITableView::measureRowsForScroll(const NSIndexPath& target,
                                       UITableViewScrollPosition position) {
    const size_t flat = flatIndex(target);
    // The offset is not corrected here, because scrollToRowAtIndexPath works out a new one from
    // the measured lengths.
    measureRow(flat, false);
    const CGFloat height = bounds().size.height;
    auto measureUp = [&](CGFloat span) {
        CGFloat covered = 0;
        for (size_t i = flat; i > 0 && covered < span;) {
            --i;
            measureRow(i, false);
            covered += lengths_.length(i);
        }
    };
    auto measureDown = [&](CGFloat span) {
        // The target itself counts towards the span downwards, while measureUp starts with the
        // item before it.
        CGFloat covered = lengths_.length(flat);
        for (size_t i = flat + 1; i < lengths_.size() && covered < span; ++i) {
            measureRow(i, false);
            covered += lengths_.length(i);
        }
    };
    switch (position) {
        case UITableViewScrollPositionTop:
            measureDown(height);
            break;
        case UITableViewScrollPositionBottom:
            measureUp(height);
            break;
        case UITableViewScrollPositionMiddle:
            measureUp(height / 2);
            measureDown(height / 2);
            break;
        case UITableViewScrollPositionNone:
            break;
    }
    // Needed before the caller clamps to the maximum offset, which would otherwise come from the
    // old total.
    updateContentSize();
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& indexPath,
                                         UITableViewScrollPosition position, bool animated) {
    assertMainThread();
    auto keep = sharedFromThis<UITableView>();
    ensureLoaded();
    if (!validPath(indexPath)) {
        detail::reportListInconsistency("UITableView: cannot scroll to row " +
                                        describeIndexPath(indexPath) + ": the table has " +
                                        std::to_string(sections_.size()) + " sections");
        return;
    }
    // Has to come before the rectangle is read: measuring changes the lengths of the target and of
    // rows above it.
    measureRowsForScroll(indexPath, position);
    const CGRect rect = rectForFlat(flatIndex(indexPath));
    const UIEdgeInsets inset = contentInset();
    const CGFloat height = bounds().size.height;
    CGFloat y = contentOffset().y;
    switch (position) {
        case UITableViewScrollPositionTop:
            // A row at 1000 under a top inset of 64 gives 936, which puts it right below the
            // inset.
            y = rect.minY() - inset.top;
            break;
        case UITableViewScrollPositionMiddle:
            // Centres the row in the part the insets leave free. For a row from 1000 to 1044, a
            // height of 480 and a top inset of 64, the offset is 1022 - 208 - 64 = 750; the row's
            // centre then lies 272 below the top edge, halfway between 64 and 480.
            y = rect.midY() - (height - inset.top - inset.bottom) / 2 - inset.top;
            break;
        case UITableViewScrollPositionBottom:
            y = rect.maxY() - height + inset.bottom;
            break;
        case UITableViewScrollPositionNone:
            // Moves just as far as needed, and not at all for a row that is fully visible. A row
            // that sticks out at the top is aligned there, even if it also reaches past the
            // bottom.
            if (rect.minY() < y + inset.top)
                y = rect.minY() - inset.top;
            else if (rect.maxY() > y + height - inset.bottom)
                y = rect.maxY() - height + inset.bottom;
            break;
    }
    // Rows near the ends cannot reach the requested place without showing space beyond the
    // content, so the offset stops at the limits.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) {
    // Finishes a pending layout first, so the answer matches the current model. When called from a
    // callout during a layout it answers from the cells placed so far. Rows out of sight give
    // null.
    if (!inLayout_) layoutIfNeeded();
    for (const auto& entry : visible_) {
        if (entry.path == indexPath) return entry.cell;
    }
    return nullptr;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) {
    // Searches by identity and does not lay out, so asking for a cell's path cannot move that cell
    // to another row.
    for (const auto& entry : visible_) {
        if (entry.cell.get() == &cell) return entry.path;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() {
    if (!inLayout_) layoutIfNeeded();
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    cells.reserve(visible_.size());
    for (const auto& entry : visible_) cells.push_back(entry.cell);
    return cells;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() {
    if (!inLayout_) layoutIfNeeded();
    std::vector<NSIndexPath> paths;
    paths.reserve(visible_.size());
    for (const auto& entry : visible_) paths.push_back(entry.path);
    return paths;
}

std::shared_ptr<UIView> UITableView::headerViewForSection(NSInteger section) {
    // The answer is null for a header that is out of sight as well as for a section without one,
    // since views are held only while they show.
    if (!inLayout_) layoutIfNeeded();
    for (const auto& entry : supplementary_) {
        if (entry.section == section && !entry.footer) return entry.view;
    }
    return nullptr;
}

std::shared_ptr<UIView> UITableView::footerViewForSection(NSInteger section) {
    if (!inLayout_) layoutIfNeeded();
    for (const auto& entry : supplementary_) {
        if (entry.section == section && entry.footer) return entry.view;
    }
    return nullptr;
}

// --- Selection

void UITableView::setAllowsSelection(bool allows) {
    allowsSelection_ = allows;
    if (!allows && selected_) deselectRowAtIndexPath(*selected_, false);
}

// Changes the cell if the row has one on screen. For other rows the selected path is enough,
// because configureCell applies it when they appear.
void UITableView::setCellSelected(const NSIndexPath& path, bool selected) {
    for (const auto& entry : visible_) {
        if (entry.path == path) entry.cell->setSelected(selected, false);
    }
}

void UITableView::selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                                       UITableViewScrollPosition scrollPosition) {
    assertMainThread();
    ensureLoaded();
    // The old row is cleared first, so no path or a path outside the table simply ends with
    // nothing selected. The delegate is not asked or told here; selectByUser does that for taps.
    if (selected_) setCellSelected(*selected_, false);
    selected_.reset();
    if (!indexPath || !validPath(*indexPath)) return;
    selected_ = indexPath;
    setCellSelected(*indexPath, true);
    if (scrollPosition != UITableViewScrollPositionNone)
        scrollToRowAtIndexPath(*indexPath, scrollPosition, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& indexPath, bool) {
    assertMainThread();
    if (selected_ && *selected_ == indexPath) selected_.reset();
    setCellSelected(indexPath, false);
}

void UITableView::cellTouchBegan(UITableViewCell& cell) {
    // touchDidBegin sets swallowTap_, so for this check to work it has to run before this method
    // for the same touch.
    if (swallowTap_ || !allowsSelection_) return;
    const auto path = indexPathForCell(cell);
    if (!path) return;
    auto keep = sharedFromThis<UITableView>();
    if (auto d = tableDelegate_.lock();
        d && !d->tableViewShouldHighlightRowAtIndexPath(*this, *path))
        return;
    // Remembered by path, so cellTouchEnded can tell whether this touch was allowed to highlight
    // the row. A delegate that refuses the highlight also prevents the selection by it.
    highlighted_ = path;
    cell.setHighlighted(true, false);
}

void UITableView::cellTouchEnded(UITableViewCell& cell, bool inside) {
    const auto path = indexPathForCell(cell);
    // Read before the reset on the next line. The cell may have left the table since the touch
    // began, in which case it has no path and nothing is selected.
    const bool wasHighlighted = highlighted_ && path && *highlighted_ == *path;
    highlighted_.reset();
    cell.setHighlighted(false, false);
    if (swallowTap_) {
        // The touch that closed a delete confirmation ends here, and the next one counts as a tap
        // again.
        swallowTap_ = false;
        return;
    }
    if (!inside || !wasHighlighted || !allowsSelection_) return;
    // wasHighlighted can be true only when the cell has a path, so the path may be read without
    // another check.
    selectByUser(*path);
}

void UITableView::cellTouchCancelled(UITableViewCell& cell) {
    highlighted_.reset();
    cell.setHighlighted(false, false);
}

// Selects a row on behalf of the user and asks the delegate at each step. The delegate may name
// another row to select instead or answer none to refuse. Tapping the selected row again skips the
// deselection but still reports a selection.
void UITableView::selectByUser(const NSIndexPath& path) {
    auto keep = sharedFromThis<UITableView>();
    auto d = tableDelegate_.lock();
    const std::optional<NSIndexPath> target =
        d ? d->tableViewWillSelectRowAtIndexPath(*this, path) : path;
    if (!target || !validPath(*target)) return;
    if (selected_ && *selected_ != *target) {
        // Copied, because the callouts may change the selection while the old path is still
        // needed.
        const NSIndexPath old = *selected_;
        const auto deselect = d ? d->tableViewWillDeselectRowAtIndexPath(*this, old) : old;
        if (deselect) {
            if (selected_ && *selected_ == *deselect) selected_.reset();
            setCellSelected(*deselect, false);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *deselect);
        }
    }
    // Reached with the old row still selected if the delegate declined to deselect it or named
    // another one. There is one selection at a time, so its cell is cleared all the same, without
    // a report to the delegate.
    if (selected_ && *selected_ != *target) setCellSelected(*selected_, false);
    selected_ = target;
    setCellSelected(*target, true);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

// --- Swipe to delete

bool UITableView::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    // A finger on the section index picks sections; it does not scroll the table.
    if (sectionIndex_ && &recognizer == panGestureRecognizer().get() &&
        sectionIndex_->frame().contains(recognizer.locationInView(this)))
        return false;
    if (&recognizer != swipe_.get()) return UIScrollView::gestureRecognizerShouldBegin(recognizer);
    // A swipe is accepted only while the table is at rest, so it does not compete with a scroll.
    if (isDragging() || isDecelerating()) return false;
    const auto path = indexPathForRowAtPoint(recognizer.locationInView(this));
    if (!path) return false;
    auto ds = dataSource_.lock();
    auto d = tableDelegate_.lock();
    // Both objects have to be there and agree: the data source says that the row can be edited,
    // the delegate that its editing style is deletion.
    return ds && d && ds->tableViewCanEditRowAtIndexPath(*this, *path) &&
           d->tableViewEditingStyleForRowAtIndexPath(*this, *path) ==
               UITableViewCellEditingStyleDelete;
}

void UITableView::handleSwipe(UIGestureRecognizer& recognizer) {
    if (recognizer.state() != UIGestureRecognizerStateRecognized) return;
    if (const auto path = indexPathForRowAtPoint(recognizer.locationInView(this)))
        showDeleteConfirmation(*path);
}

void UITableView::showDeleteConfirmation(const NSIndexPath& path) {
    if (confirming_ && *confirming_ == path) return;
    // There is room for one confirmation in confirming_, so an open one on another row is closed
    // first.
    hideDeleteConfirmation(true);
    // This may run a layout, and a row that is out of sight has no cell to carry the button.
    auto cell = cellForRowAtIndexPath(path);
    if (!cell) return;
    auto keep = sharedFromThis<UITableView>();
    auto d = tableDelegate_.lock();
    if (d) d->tableViewWillBeginEditingRowAtIndexPath(*this, path);
    const std::string title =
        d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, path)
          : detail::systemText("Delete");
    // Set together with showing the button, after the callouts. From here on touchDidBegin treats
    // touches outside the button as a wish to close it.
    confirming_ = path;
    cell->showDeleteButton(title, true);
}

void UITableView::hideDeleteConfirmation(bool animated) {
    if (!confirming_) return;
    const NSIndexPath path = *confirming_;
    // Cleared before the delegate is told, so a nested call from that callout returns at once
    // instead of reporting the end twice.
    confirming_.reset();
    for (const auto& entry : visible_) {
        if (entry.path == path) entry.cell->hideDeleteButton(animated);
    }
    auto keep = sharedFromThis<UITableView>();
    if (auto d = tableDelegate_.lock()) d->tableViewDidEndEditingRowAtIndexPath(*this, path);
}

void UITableView::deleteButtonTapped(UITableViewCell& cell) {
    const auto path = indexPathForCell(cell);
    if (!path) return;
    auto keep = sharedFromThis<UITableView>();
    // Committing the deletion usually removes the row, and with it the table's hold on the cell;
    // this reference keeps the cell alive until its own button's action is over.
    auto keepCell = cell.sharedFromThis<UITableViewCell>();
    if (auto ds = dataSource_.lock())
        ds->tableViewCommitEditingStyleForRowAtIndexPath(*this, UITableViewCellEditingStyleDelete,
                                                         *path);
    // If the data source removed the row, the update has already cleared confirming_. If it kept
    // the row, the button is closed here.
    if (confirming_ && *confirming_ == *path) hideDeleteConfirmation(true);
}

// Looks at a touch before the cells deal with it. With a confirmation open, a touch on its button
// goes through; another one closes the confirmation and is swallowed, so it does not also select a
// row.
void UITableView::touchDidBegin(CGPoint point) {
    swallowTap_ = false;
    if (!confirming_) return;
    for (const auto& entry : visible_) {
        if (entry.path != *confirming_) continue;
        if (const auto& button = entry.cell->deleteConfirmationButton()) {
            if (button->bounds().contains(button->convertPointFromView(point, this))) return;
        }
    }
    hideDeleteConfirmation(true);
    swallowTap_ = true;
}

// --- Updates

void UITableView::beginUpdates() {
    assertMainThread();
    // Batches can be nested. Only the outermost call starts with an empty list, so changes
    // recorded by the outer batch survive an inner one.
    if (updateDepth_++ == 0) pending_ = {};
}

void UITableView::endUpdates() {
    assertMainThread();
    // An end without a matching begin is ignored, which keeps the depth from going below 0.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    // Taken out of the member before it is applied, so changes recorded from callouts during the
    // update start from an empty list.
    PendingUpdates updates = std::move(pending_);
    pending_ = {};
    applyUpdates(std::move(updates));
}

// Inside a batch the change is merely noted. Outside one it is wrapped in a batch of its own, so
// both ways go through the same checks in applyUpdates.
void UITableView::record(const std::function<void(PendingUpdates&)>& change) {
    if (updateDepth_ > 0) {
        change(pending_);
        return;
    }
    beginUpdates();
    change(pending_);
    endUpdates();
}

void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths,
                                         UITableViewRowAnimation animation) {
    record([&](PendingUpdates& u) {
        u.insertRows.insert(u.insertRows.end(), indexPaths.begin(), indexPaths.end());
        // A batch has one animation for what comes and one for what goes, and the last call
        // decides: inserting with left and then with fade fades both. animated becomes true as
        // soon as one call asks for an animation.
        u.insertAnimation = resolved(animation);
        u.animated |= animation != UITableViewRowAnimationNone;
    });
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths,
                                         UITableViewRowAnimation animation) {
    record([&](PendingUpdates& u) {
        u.deleteRows.insert(u.deleteRows.end(), indexPaths.begin(), indexPaths.end());
        u.deleteAnimation = resolved(animation);
        u.animated |= animation != UITableViewRowAnimationNone;
    });
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths,
                                         UITableViewRowAnimation animation) {
    record([&](PendingUpdates& u) {
        u.reloadRows.insert(u.reloadRows.end(), indexPaths.begin(), indexPaths.end());
        // A reload replaces the cell, so the old one leaves and the new one comes, and it sets
        // both animations.
        u.insertAnimation = u.deleteAnimation = resolved(animation);
        u.animated |= animation != UITableViewRowAnimationNone;
    });
}

void UITableView::insertSections(const NSIndexSet& sections, UITableViewRowAnimation animation) {
    record([&](PendingUpdates& u) {
        // The indexes are collected in a set, so naming a section twice in a batch counts once.
        u.insertSections.insert(sections.begin(), sections.end());
        u.insertAnimation = resolved(animation);
        u.animated |= animation != UITableViewRowAnimationNone;
    });
}

void UITableView::deleteSections(const NSIndexSet& sections, UITableViewRowAnimation animation) {
    record([&](PendingUpdates& u) {
        u.deleteSections.insert(sections.begin(), sections.end());
        u.deleteAnimation = resolved(animation);
        u.animated |= animation != UITableViewRowAnimationNone;
    });
}

void UITableView::reloadSections(const NSIndexSet& sections, UITableViewRowAnimation animation) {
    record([&](PendingUpdates& u) {
        u.reloadSections.insert(sections.begin(), sections.end());
        u.insertAnimation = u.deleteAnimation = resolved(animation);
        u.animated |= animation != UITableViewRowAnimationNone;
    });
}

// Applying a batch of updates goes in phases: check the sections (planSections) and the
// rows (planRows) against the data source's new counts, build the model after the batch
// from the old one (buildUpdatedModel), move the visible cells and the selection onto it
// (adoptUpdatedModel), and let the rows that went leave and the new ones come
// (animateUpdates). A batch whose counts do not add up is reported and the table reloads.

// What a batch does to the sections and rows, named by their indexes before ("old") and
// after ("new") it.
struct UITableView::UpdatePlan {
    // The old sections deleted or reloaded: none of their rows stays.
    NSIndexSet replacedSections;
    // Where each old section goes and where each new one was (-1: deleted, inserted).
    std::vector<NSInteger> oldToNew, newToOld;
    // The data source's row count of each new section.
    std::vector<NSInteger> newRows;
    // Rows by section: deletions and reloads name old rows in old sections (outside the
    // replaced ones), insertions new rows in new sections that were there before.
    std::map<NSInteger, std::set<NSInteger>> deletes, reloads, inserts;

    // Tells whether the rows of an old section are all given up, by a deletion or by a reload of
    // the section.
    bool replaced(NSInteger oldSection) const { return replacedSections.count(oldSection) > 0; }
};

// The model after a batch, with where the rows that stay went.
struct UITableView::UpdatedModel {
    std::vector<Section> sections;
    // Laid out as in rebuildModel: table header, sections, table footer, with one measured mark
    // per length.
    std::vector<double> lengths;
    std::vector<uint8_t> measured;
    std::map<NSIndexPath, NSIndexPath> moved;  // old path -> new path of rows that stay
    std::map<NSIndexPath, UITableViewRowAnimation> appearing;
};

void UITableView::applyUpdates(PendingUpdates u) {
    auto keep = sharedFromThis<UITableView>();
    auto ds = dataSource_.lock();
    // The old counts serve as the base for checking a batch, so without a current model or a data
    // source there is nothing to check against.
    if (needsReload_ || !ds || inLayout_) {
        // Nothing shown from the old counts yet (or no one to ask): all is asked anew.
        needsReload_ = true;
        ++generation_;
        setNeedsLayout();
        return;
    }
    UpdatePlan plan;
    // The order matters: planRows reads the section mapping that planSections fills in, and is not
    // called if that step fails.
    if (!planSections(u, *ds, plan) || !planRows(u, *ds, plan)) {
        reloadData();
        return;
    }
    UpdatedModel model;
    buildUpdatedModel(u, plan, model);
    // The new model is in place before the animation starts, because the layout inside it asks for
    // cells and frames by the new paths.
    std::vector<VisibleCell> leaving = adoptUpdatedModel(model);
    animateUpdates(u, std::move(leaving), std::move(model.appearing));
}

bool UITableView::planSections(const PendingUpdates& u, UITableViewDataSource& ds,
                               UpdatePlan& plan) {
    auto fail = [](const std::string& message) {
        detail::reportListInconsistency(message);
        return false;
    };
    const auto oldCount = static_cast<NSInteger>(sections_.size());
    // Deletions and reloads name sections as they were before the batch, and insertions as they
    // are after it. The two groups are therefore checked against different counts.
    for (NSInteger s : u.deleteSections) {
        if (s < 0 || s >= oldCount)
            return fail("UITableView: attempt to delete section " + std::to_string(s) +
                        ", but there are only " + std::to_string(oldCount) +
                        " sections before the update");
    }
    for (NSInteger s : u.reloadSections) {
        if (s < 0 || s >= oldCount)
            return fail("UITableView: attempt to reload section " + std::to_string(s) +
                        ", but there are only " + std::to_string(oldCount) +
                        " sections before the update");
    }
    const NSInteger newCount = std::max<NSInteger>(0, ds.numberOfSectionsInTableView(*this));
    // Reloaded sections do not change the count. With 5 sections, 2 deleted and 1 inserted, the
    // data source has to answer 4.
    const NSInteger expectedCount = oldCount - static_cast<NSInteger>(u.deleteSections.size()) +
                                    static_cast<NSInteger>(u.insertSections.size());
    if (newCount != expectedCount)
        return fail(
            "UITableView: invalid update: invalid number of sections. The number of sections after "
            "the update (" +
            std::to_string(newCount) +
            ") must be equal to the number of sections before the update (" +
            std::to_string(oldCount) +
            "), plus or minus the number of sections inserted or deleted (" +
            std::to_string(u.insertSections.size()) + " inserted, " +
            std::to_string(u.deleteSections.size()) + " deleted)");
    for (NSInteger s : u.insertSections) {
        if (s < 0 || s >= newCount)
            return fail("UITableView: attempt to insert section " + std::to_string(s) +
                        ", but there are only " + std::to_string(newCount) +
                        " sections after the update");
    }
    plan.oldToNew.assign(oldCount, -1);
    plan.newToOld.assign(newCount, -1);
    // Pairs the sections that stay, in order, with the new places that no insertion takes. With 4
    // sections, 1 deleted and 0 inserted, old 0 goes to 1, old 2 to 2 and old 3 to 3, so oldToNew
    // is 1, -1, 2, 3 and newToOld is -1, 0, 2, 3. The count check above guarantees a free place
    // for each one that stays.
    for (NSInteger o = 0, n = 0; o < oldCount; ++o) {
        if (u.deleteSections.count(o)) continue;
        while (u.insertSections.count(n)) ++n;
        plan.oldToNew[o] = n;
        plan.newToOld[n] = o;
        ++n;
    }
    // A reloaded section keeps its entry in the mapping, but its rows are treated as new.
    plan.replacedSections = u.deleteSections;
    plan.replacedSections.insert(u.reloadSections.begin(), u.reloadSections.end());
    return true;
}

bool UITableView::planRows(const PendingUpdates& u, UITableViewDataSource& ds, UpdatePlan& plan) {
    auto fail = [](const std::string& message) {
        detail::reportListInconsistency(message);
        return false;
    };
    const auto oldCount = static_cast<NSInteger>(plan.oldToNew.size());
    const auto newCount = static_cast<NSInteger>(plan.newToOld.size());
    auto oldRows = [&](NSInteger s) { return sections_[s].rows; };
    auto& deletes = plan.deletes;
    auto& reloads = plan.reloads;
    auto& inserts = plan.inserts;
    for (const auto& p : u.deleteRows) {
        if (p.section() < 0 || p.section() >= oldCount || p.row() < 0 ||
            p.row() >= oldRows(p.section()))
            return fail("UITableView: attempt to delete row " + describeIndexPath(p) +
                        " that does not exist before the update");
        // The rows of a replaced section go with it, so deletions in it are checked but not
        // counted.
        if (!plan.replaced(p.section())) deletes[p.section()].insert(p.row());
    }
    for (const auto& p : u.reloadRows) {
        if (p.section() < 0 || p.section() >= oldCount || p.row() < 0 ||
            p.row() >= oldRows(p.section()))
            return fail("UITableView: attempt to reload row " + describeIndexPath(p) +
                        " that does not exist before the update");
        // A row that is both deleted and reloaded counts as deleted.
        if (!plan.replaced(p.section()) && !deletes[p.section()].count(p.row()))
            reloads[p.section()].insert(p.row());
    }
    for (const auto& p : u.insertRows) {
        if (p.section() < 0 || p.section() >= newCount || p.row() < 0)
            return fail("UITableView: attempt to insert row " + describeIndexPath(p) +
                        " into a section that does not exist after the update");
        const NSInteger o = plan.newToOld[p.section()];
        // In an inserted or reloaded section each row is new anyway, so single insertions there
        // carry no information and are left out.
        if (o >= 0 && !plan.replaced(o)) inserts[p.section()].insert(p.row());
    }
    auto& newRows = plan.newRows;
    newRows.assign(newCount, 0);
    for (NSInteger n = 0; n < newCount; ++n) {
        newRows[n] = std::max<NSInteger>(0, ds.tableViewNumberOfRowsInSection(*this, n));
        const NSInteger o = plan.newToOld[n];
        // Inserted and reloaded sections may have whatever count the data source gives; there are
        // no surviving rows to account for.
        if (o < 0 || plan.replaced(o)) continue;
        const auto deleted = static_cast<NSInteger>(deletes[o].size());
        const auto inserted = static_cast<NSInteger>(inserts[n].size());
        // With 5 rows before, 2 deleted and 1 inserted, the section has to have 4 now. Reloaded
        // rows stay in the count. The numbers come from sets, so a row named twice counts once.
        if (newRows[n] != oldRows(o) - deleted + inserted)
            return fail(
                "UITableView: invalid update: invalid number of rows in section " +
                std::to_string(n) +
                ". The number of rows contained in an existing section after the update (" +
                std::to_string(newRows[n]) +
                ") must be equal to the number of rows contained in that section before the update "
                "(" +
                std::to_string(oldRows(o)) +
                "), plus or minus the number of rows inserted or deleted from that section (" +
                std::to_string(inserted) + " inserted, " + std::to_string(deleted) + " deleted)");
        // The set is sorted, so checking the largest inserted row covers the others.
        if (!inserts[n].empty() && *inserts[n].rbegin() >= newRows[n])
            return fail("UITableView: attempt to insert row " +
                        std::to_string(*inserts[n].rbegin()) + " into section " +
                        std::to_string(n) + ", but there are only " + std::to_string(newRows[n]) +
                        " rows in section " + std::to_string(n) + " after the update");
    }
    return true;
}

// The new model, keeping the lengths (and measurements) of the rows that stay.
void UITableView::buildUpdatedModel(const PendingUpdates& u, UpdatePlan& plan,
                                    UpdatedModel& model) {
    auto& lengths = model.lengths;
    auto& measured = model.measured;
    // The batch does not touch the table header, so its length is copied, as is that of the table
    // footer at the end.
    lengths.push_back(lengths_.length(0));
    measured.push_back(1);
    const auto newCount = static_cast<NSInteger>(plan.newToOld.size());
    for (NSInteger n = 0; n < newCount; ++n) {
        Section section;
        const NSInteger rows = plan.newRows[n];
        const auto ends = sectionLengths(n, rows, section);
        section.first = lengths.size();
        lengths.push_back(ends[0]);
        measured.push_back(1);
        const NSInteger o = plan.newToOld[n];
        const bool fresh = o < 0 || plan.replaced(o);
        // Walks the old rows in step with the new ones. With 5 rows, old 1 deleted and new 2
        // inserted: new 0 takes old 0, new 1 skips the deleted row and takes old 2, new 2 is
        // fresh, and new 3 and 4 take old 3 and 4.
        NSInteger survivor = 0;  // next old row that stays
        for (NSInteger r = 0; r < rows; ++r) {
            const auto path = NSIndexPath::indexPathForRow(r, n);
            bool isNew = fresh || plan.inserts[n].count(r);
            if (!isNew) {
                while (plan.deletes[o].count(survivor)) ++survivor;
                const auto oldPath = NSIndexPath::indexPathForRow(survivor, o);
                const size_t oldFlat = sections_[o].first + 1 + survivor;
                // Advanced for reloaded rows too. They use up their old place, so the rows after
                // them still match.
                ++survivor;
                if (plan.reloads[o].count(oldPath.row())) {
                    isNew = true;
                } else {
                    model.moved[oldPath] = path;
                    lengths.push_back(lengths_.length(oldFlat));
                    // A measured row keeps its height and its mark under the new path, so the
                    // delegate is not asked again for rows that merely moved.
                    measured.push_back(measured_[oldFlat]);
                }
            }
            if (isNew) {
                // A length of 0 stands in when estimating is off; adoptUpdatedModel then measures
                // the row before anything is laid out.
                lengths.push_back(estimatedRowHeight_ == 0 ? 0 : estimateFor(path));
                measured.push_back(0);
                if (u.insertAnimation != UITableViewRowAnimationNone)
                    model.appearing[path] = u.insertAnimation;
            }
        }
        lengths.push_back(ends[1]);
        measured.push_back(1);
        model.sections.push_back(section);
    }
    lengths.push_back(lengths_.length(lengths_.size() - 1));
    measured.push_back(1);
}

// Takes the new model: the rows that stay keep their cells under their new paths (and the
// selection follows its row); answers the cells of the rows that went.
std::vector<UITableView::VisibleCell> UITableView::adoptUpdatedModel(UpdatedModel& model) {
    // Done while the visible cells still have their old paths, since the confirmation is found by
    // path.
    hideDeleteConfirmation(false);
    std::vector<VisibleCell> leaving;
    std::vector<VisibleCell> staying;
    for (auto& entry : visible_) {
        // The entries in visible_ have old paths. A path without a new one belongs to a row that
        // was deleted or reloaded, and its cell leaves.
        auto it = model.moved.find(entry.path);
        if (it == model.moved.end()) {
            leaving.push_back(std::move(entry));
        } else {
            entry.path = it->second;
            staying.push_back(std::move(entry));
        }
    }
    // The binary searches in layoutRows need this list in path order.
    std::sort(staying.begin(), staying.end(),
              [](const VisibleCell& a, const VisibleCell& b) { return a.path < b.path; });
    visible_ = std::move(staying);
    if (selected_) {
        auto it = model.moved.find(*selected_);
        // The selection moves with its row. Inserting a row above selected row 3 of a section
        // selects row 4, while deleting or reloading the selected row ends the selection.
        selected_ = it == model.moved.end() ? std::nullopt : std::optional<NSIndexPath>(it->second);
    }
    highlighted_.reset();
    // Section numbers and titles may have changed, so headers and footers are asked for anew by
    // the next layout.
    for (auto& entry : supplementary_) entry.view->removeFromSuperview();
    supplementary_.clear();

    sections_ = std::move(model.sections);
    lengths_.assign(std::move(model.lengths));
    measured_ = std::move(model.measured);
    ++generation_;
    // Replaces the lengths of 0 given to new rows when estimating is off. Rows that stayed are
    // marked as measured and skipped.
    if (estimatedRowHeight_ == 0) {
        for (size_t i = 0; i < measured_.size(); ++i) {
            if (!measured_[i]) measureRow(i, false);
        }
    }
    return leaving;
}

// The cells of the rows that went fade or slide out while the table lays out the new
// rows, the appearing ones animating in; then the cells go back to the reuse queue.
void UITableView::animateUpdates(const PendingUpdates& u, std::vector<VisibleCell> leaving,
                                 std::map<NSIndexPath, UITableViewRowAnimation> appearing) {
    auto d = tableDelegate_.lock();
    for (const auto& entry : leaving) {
        // Reported before the animation starts, with the path the row had before the update.
        if (d) d->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *entry.cell, entry.path);
    }
    const UITableViewRowAnimation out = u.deleteAnimation;
    const CGFloat width = bounds().size.width;
    auto run = [&] {
        for (const auto& entry : leaving) {
            if (out == UITableViewRowAnimationLeft || out == UITableViewRowAnimationRight) {
                CGRect f = entry.cell->frame();
                f.origin.x = out == UITableViewRowAnimationLeft ? -width : width;
                entry.cell->setFrame(f);
            } else {
                entry.cell->setAlpha(0);
            }
        }
        // layoutRows reads this map to choose where a new cell starts. It is emptied right after
        // the layout, so rows that scroll into sight later appear without an effect.
        appearing_ = std::move(appearing);
        updateContentSize();
        // Run directly instead of being requested, so the frames and alphas it sets fall inside
        // the animation block. This is what makes staying rows slide to their new places.
        layoutTable();
        appearing_.clear();
    };
    // The leaving cells stay subviews of the table while they fade or slide out, so the
    // table keeps them alive. The completion holds them weakly: it lives in the animations
    // on those cells' own layers, and holding the cells there would keep each cell alive
    // through its own layer if the animation never ends (the table or the cell dropped
    // first).
    std::vector<std::weak_ptr<UITableViewCell>> fading;
    fading.reserve(leaving.size());
    for (const auto& entry : leaving) fading.push_back(entry.cell);
    ResponderRef<UITableView> self(this);
    auto finish = [self, fading = std::move(fading)](bool) {
        UITableView* table = self.get();
        for (const auto& weak : fading) {
            auto cell = weak.lock();
            if (!cell) continue;
            // With the table gone there is no queue to return to, so the cell is just taken out of
            // its superview.
            if (!table) {
                cell->removeFromSuperview();
                continue;
            }
            // The data source may keep cells and hand the same one out again during the layout
            // above. Such a cell now shows a row, and queuing it would take it off the screen.
            const bool shown = std::any_of(table->visible_.begin(), table->visible_.end(),
                                           [&](const VisibleCell& v) { return v.cell == cell; });
            if (!shown) table->enqueue(cell);
        }
    };
    if (u.animated) {
        UIView::animateWithDuration(kRowAnimationDuration, 0, 0, run, finish);
    } else {
        // Without animation the same two steps run back to back, so the leaving cells are in the
        // queue when the method returns.
        run();
        finish(true);
    }
}
