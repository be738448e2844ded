/*
 * Shows a data source's items as recycled cells inside a scroll view, at the places a separate
 * layout object computes. Two maps hold the views now on screen, one for cells and one for
 * supplementary views, and the reuse queues hold the parked ones. Changes to the data mostly just
 * mark state as stale, and the next layout pass brings the screen in line. Selection and highlight
 * are kept by index path and not by cell, so they do not depend on which cell shows an item. Cells
 * report their touches here, and the delegate is asked before anything is highlighted or selected.
 */
#include "platform/uikit/UICollectionView.h"

#include <algorithm>

#include "platform/foundation/NSLog.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UINib.h"

// How the collection view works.
//
// The model is only the item count of each section (items_); where things are is the
// layout's business. A layout pass (layoutCollection) brings the counts up to date,
// invalidates the layout when the bounds changed and the layout asks for it, prepares the
// layout when it is invalid (taking its content size; a change of the content inset
// invalidates it too), then places the elements the
// layout gives for the bounds: views of elements that left go back to the queues, the
// data source is asked for the ones that came, and every shown view takes its attributes.
//
// Callouts (data source, delegate, layout) may come back into the collection view:
//  (1) reloadData during a pass only marks needsReload_ and bumps generation_; the pass
//      sees the generation change after the callout, stops, and starts over (up to a few
//      passes).
//  (2) An invalidation of the layout during a pass marks layoutValid_ false; the next
//      pass prepares it again.
//  (3) A layout asked for during a pass (setNeedsLayout from a content size or offset
//      change) only marks layoutAgain_.

namespace {

const std::string kCellKind;  // cells are registered and queued under the empty kind

// Strict comparison, so rectangles that only share an edge do not meet: a row ending at y 100 is
// not shown when the visible part starts at y 100.
bool meets(const CGRect& a, const CGRect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

UICollectionView::UICollectionView(const CGRect& frame,
                                   std::shared_ptr<UICollectionViewLayout> layout)
    : UIScrollView(frame) {
    setBackgroundColor(UIColor::blackColor());
    if (!layout) {
        detail::reportListInconsistency("UICollectionView: a collection view needs a layout");
        // Other methods use layout_ without a null check, so an empty base layout stands in, and
        // setCollectionViewLayout ignores null for the same reason.
        layout = std::make_shared<UICollectionViewLayout>();
    }
    layout_ = std::move(layout);
    layout_->attach(this);
}

UICollectionView::~UICollectionView() {
    // The layout may have been attached to another collection view since, and that link must not
    // be cut.
    if (layout_ && layout_->collectionView() == this) layout_->attach(nullptr);
}

void UICollectionView::setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout) {
    assertMainThread();
    if (!layout || layout == layout_) return;
    if (layout_->collectionView() == this) layout_->attach(nullptr);
    layout_ = std::move(layout);
    layout_->attach(this);
    // layoutValid_ described the old layout. Without this the new one would be asked for
    // attributes before it was prepared.
    invalidateEverything();
}

// --- Data source and delegate

void UICollectionView::setDataSource(std::weak_ptr<UICollectionViewDataSource> dataSource) {
    dataSource_.set(std::move(dataSource));
    dataSourceChanged();
}

void UICollectionView::setDelegate(std::weak_ptr<UICollectionViewDelegate> delegate) {
    // The scroll view's delegate has a different type, so the weak pointer is converted through a
    // strong one. An expired delegate becomes an empty one there.
    auto strong = delegate.lock();
    collectionDelegate_.set(std::move(delegate));
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(strong));
    delegateChanged();
}

void UICollectionView::dataSourceChanged() {
    // The counts are not asked here; the next layout pass or the first query that needs them does
    // it. The new generation stops a placement that is under way with the old data source.
    needsReload_ = true;
    ++generation_;
    setNeedsLayout();
}

void UICollectionView::delegateChanged() {
    // A flow layout reads its sizes from the delegate.
    invalidateEverything();
}

void UICollectionView::setBackgroundView(std::shared_ptr<UIView> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts it behind the cells already shown.
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

// --- Registration and reuse

std::string UICollectionView::queueKey(const std::string& kind, const std::string& identifier) {
    // The line break keeps pairs apart that would otherwise join to the same text: kind "ab" with
    // "c" and kind "a" with "bc" give different keys.
    return kind + '\n' + identifier;
}

void UICollectionView::registerClass(CellFactory factory, const std::string& identifier) {
    if (factory)
        registrations_[queueKey(kCellKind, identifier)] = {std::move(factory), {}};
    else
        registrations_.erase(queueKey(kCellKind, identifier));
}

void UICollectionView::registerClassForSupplementaryViewOfKind(CellFactory factory,
                                                               const std::string& kind,
                                                               const std::string& identifier) {
    if (factory)
        registrations_[queueKey(kind, identifier)] = {std::move(factory), {}};
    else
        registrations_.erase(queueKey(kind, identifier));
}

namespace {

UICollectionView::CellFactory nibFactory(std::shared_ptr<UINib> nib) {
    // The factory shares ownership of the nib, so the nib lives as long as the registration. An
    // empty nib, or a first object of another type, gives null, which dequeue reports with the
    // nib's name.
    return [nib]() -> std::shared_ptr<UICollectionReusableView> {
        auto views = nib->instantiateWithOwner(nullptr);
        return views.empty() ? nullptr
                             : std::dynamic_pointer_cast<UICollectionReusableView>(views.front());
    };
}

}  // namespace

void UICollectionView::registerNib(std::shared_ptr<UINib> nib, const std::string& identifier) {
    if (!nib) {
        registrations_.erase(queueKey(kCellKind, identifier));
        return;
    }
    // The name is copied first because the nib is moved away in the next statement.
    const std::string name = nib->name();
    registrations_[queueKey(kCellKind, identifier)] = {nibFactory(std::move(nib)), name};
}

void UICollectionView::registerNib(std::string_view nibName, const std::string& identifier) {
    auto nib = UINib::nibWithNibName(nibName);
    if (!nib)
        NSLog("UICollectionView: no layout file named \"%.*s\"", static_cast<int>(nibName.size()),
              nibName.data());
    // A nib that was not found goes on as null, which removes any registration under this
    // identifier.
    registerNib(std::move(nib), identifier);
}

void UICollectionView::registerNibForSupplementaryViewOfKind(std::shared_ptr<UINib> nib,
                                                             const std::string& kind,
                                                             const std::string& identifier) {
    if (!nib) {
        registrations_.erase(queueKey(kind, identifier));
        return;
    }
    const std::string name = nib->name();
    registrations_[queueKey(kind, identifier)] = {nibFactory(std::move(nib)), name};
}

// Takes the view queued last, and calls the registered factory only when the queue is empty. Null
// means nothing is registered or the factory made nothing; the public dequeue methods turn that
// into a report and a plain view.
std::shared_ptr<UICollectionReusableView> UICollectionView::dequeue(const std::string& key,
                                                                    const std::string& identifier) {
    assertMainThread();
    auto queued = reuseQueue_.find(key);
    if (queued != reuseQueue_.end() && !queued->second.empty()) {
        auto view = std::move(queued->second.back());
        // The view leaves the queue before prepareForReuse runs, so that code in it that dequeues
        // cannot be handed the same view.
        queued->second.pop_back();
        view->prepareForReuse();
        return view;
    }
    auto it = registrations_.find(key);
    if (it == registrations_.end()) return nullptr;
    const Registration registration = it->second;  // the factory may register again
    auto view = registration.factory();
    // Only nib registrations carry a name, so a class factory that returns null is reported by the
    // caller alone.
    if (!view && !registration.nibName.empty())
        detail::reportListInconsistency("UICollectionView: the layout file \"" +
                                        registration.nibName +
                                        "\" does not hold a collection view cell first");
    if (view) view->setReuseIdentifier(identifier);
    return view;
}

std::shared_ptr<UICollectionViewCell> UICollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const NSIndexPath&) {
    // A registered view that is not a cell fails the cast and is treated like a missing
    // registration.
    auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(
        dequeue(queueKey(kCellKind, identifier), identifier));
    if (cell) return cell;
    detail::reportListInconsistency(
        "UICollectionView: could not dequeue a cell with identifier \"" + identifier +
        "\": register a cell class or a layout file for it");
    // The data source gets a plain cell in place of null, so it can go on configuring it.
    cell = std::make_shared<UICollectionViewCell>(CGRectZero);
    cell->setReuseIdentifier(identifier);
    return cell;
}

std::shared_ptr<UICollectionReusableView> UICollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, const NSIndexPath&) {
    auto view = dequeue(queueKey(kind, identifier), identifier);
    if (view) return view;
    detail::reportListInconsistency("UICollectionView: could not dequeue a view of kind " + kind +
                                    " with identifier \"" + identifier +
                                    "\": register a class or a layout file for it");
    view = std::make_shared<UICollectionReusableView>(CGRectZero);
    view->setReuseIdentifier(identifier);
    return view;
}

void UICollectionView::enqueue(const std::shared_ptr<UICollectionReusableView>& view,
                               const std::string& kind) {
    if (auto* cell = dynamic_cast<UICollectionViewCell*>(view.get())) {
        // Detached first, so the parked cell no longer refers to this collection view.
        cell->attach(nullptr);
        cell->resetForQueue();
    }
    view->removeFromSuperview();
    if (view->reuseIdentifier().empty()) return;  // a view without an identifier is not reused
    auto& queue = reuseQueue_[queueKey(kind, view->reuseIdentifier())];
    // A view queued twice would be handed out for two items at once.
    if (std::find(queue.begin(), queue.end(), view) == queue.end()) queue.push_back(view);
}

// --- Model

void UICollectionView::reloadData() {
    assertMainThread();
    needsReload_ = true;
    ++generation_;
    if (inLayout_) {
        layoutAgain_ = true;  // (1)
        return;
    }
    // Outside a pass the data source is asked for its counts before this returns, so queries right
    // after it see the new numbers; the cells come with the next layout.
    rebuildCounts();
}

void UICollectionView::ensureLoaded() {
    // During a pass the rebuild is left to the loop in layoutCollection, since dropping the views
    // here would pull them from under the placement.
    if (needsReload_ && !inLayout_) rebuildCounts();
}

void UICollectionView::rebuildCounts() {
    // The delegate and data source are called below and might release the last reference to this
    // view.
    auto keep = sharedFromThis<UICollectionView>();
    // Cleared before the callouts: a data source that asks for numberOfSections while it is being
    // counted would otherwise start another rebuild.
    needsReload_ = false;
    ++generation_;
    // The index paths of the shown views belong to the old counts, so the views go first and the
    // delegate hears of their end under their old paths. Selection and highlight go too, since a
    // path may now mean another item.
    dropAllViews();
    selected_.clear();
    highlighted_.reset();
    // Gathered apart and stored in one step, so a query from inside a callout sees the old counts
    // whole and not a half-filled list. Negative counts are taken as 0, and without a data source
    // there are no sections.
    std::vector<NSInteger> items;
    if (auto ds = dataSource_.lock()) {
        const NSInteger sections =
            std::max<NSInteger>(0, ds->numberOfSectionsInCollectionView(*this));
        for (NSInteger s = 0; s < sections; ++s)
            items.push_back(
                std::max<NSInteger>(0, ds->collectionViewNumberOfItemsInSection(*this, s)));
    }
    items_ = std::move(items);
    invalidateEverything();
}

NSInteger UICollectionView::numberOfSections() {
    ensureLoaded();
    return static_cast<NSInteger>(items_.size());
}

NSInteger UICollectionView::numberOfItemsInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<NSInteger>(items_.size())) return 0;
    return items_[section];
}

// Checks against the stored counts without loading them, so callers load first. With counts of 3
// and 0, item 2 of section 0 is valid, while item 3 of section 0 and item 0 of section 1 are not.
bool UICollectionView::validPath(const NSIndexPath& path) const {
    return path.section() >= 0 && path.section() < static_cast<NSInteger>(items_.size()) &&
           path.item() >= 0 && path.item() < items_[path.section()];
}

void UICollectionView::reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths) {
    assertMainThread();
    auto keep = sharedFromThis<UICollectionView>();
    auto ds = dataSource_.lock();
    if (needsReload_ || !ds || inLayout_) {
        // Nothing shown from the old counts yet (or no one to ask): all is asked anew.
        reloadData();
        return;
    }
    // All paths are checked before any view is taken down, so a bad one leads to a full reload and
    // not to a half-done update.
    for (const auto& path : indexPaths) {
        if (!validPath(path)) {
            detail::reportListInconsistency("UICollectionView: attempt to reload item " +
                                            path.description() + " that does not exist");
            reloadData();
            return;
        }
    }
    const NSInteger sections = std::max<NSInteger>(0, ds->numberOfSectionsInCollectionView(*this));
    // Reloading items must not change any count. The first difference ends the loop, and the
    // remaining sections are not asked.
    bool same = sections == static_cast<NSInteger>(items_.size());
    for (NSInteger s = 0; same && s < sections; ++s)
        same =
            std::max<NSInteger>(0, ds->collectionViewNumberOfItemsInSection(*this, s)) == items_[s];
    if (!same) {
        detail::reportListInconsistency(
            "UICollectionView: invalid update: the number of sections or items changed in a reload "
            "of items");
        reloadData();
        return;
    }
    for (const auto& path : indexPaths) {
        // Items off screen need nothing: their cells are asked for when they scroll in. A path
        // given twice is no longer in the map the second time.
        auto it = visible_.find(path);
        if (it == visible_.end()) continue;
        auto cell = std::move(it->second);
        // Erased before the delegate is told, so it finds the map without the leaving cell.
        visible_.erase(it);
        endDisplayingCell(path, cell);
    }
    // The next pass finds these items without a cell and asks the data source again. Their
    // selection is kept and set on the new cells.
    invalidateEverything();
}

void UICollectionView::reloadSections(const NSIndexSet& sections) {
    assertMainThread();
    auto keep = sharedFromThis<UICollectionView>();
    auto ds = dataSource_.lock();
    if (needsReload_ || !ds || inLayout_) {
        reloadData();
        return;
    }
    const auto oldCount = static_cast<NSInteger>(items_.size());
    for (NSInteger s : sections) {
        if (s < 0 || s >= oldCount) {
            detail::reportListInconsistency("UICollectionView: attempt to reload section " +
                                            std::to_string(s) + ", but there are only " +
                                            std::to_string(oldCount) + " sections");
            reloadData();
            return;
        }
    }
    const NSInteger count = std::max<NSInteger>(0, ds->numberOfSectionsInCollectionView(*this));
    std::vector<NSInteger> items;
    for (NSInteger s = 0; s < count; ++s)
        items.push_back(std::max<NSInteger>(0, ds->collectionViewNumberOfItemsInSection(*this, s)));
    // The number of sections must stay the same, and only reloaded sections may change their item
    // count. From 3 and 5 items, reloading section 1 may give 3 and 7, but 4 and 7 falls back to a
    // full reload.
    bool consistent = count == oldCount;
    for (NSInteger s = 0; consistent && s < count; ++s)
        consistent = sections.count(s) || items[s] == items_[s];
    if (!consistent) {
        detail::reportListInconsistency(
            "UICollectionView: invalid update: the number of sections or of items in "
            "sections not reloaded changed");
        reloadData();
        return;
    }
    items_ = std::move(items);
    // The leaving views are gathered first and reported after the maps and the selection are up to
    // date, because delegate code may query the collection view and must not disturb the
    // iteration.
    std::vector<std::pair<NSIndexPath, std::shared_ptr<UICollectionViewCell>>> leaving;
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (sections.count(it->first.section())) {
            leaving.emplace_back(it->first, std::move(it->second));
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<std::pair<SupplementaryKey, std::shared_ptr<UICollectionReusableView>>>
        leavingViews;
    for (auto it = supplementary_.begin(); it != supplementary_.end();) {
        if (sections.count(it->first.second.section())) {
            leavingViews.emplace_back(it->first, std::move(it->second));
            it = supplementary_.erase(it);
        } else {
            ++it;
        }
    }
    // An item number in a reloaded section may now stand for other content, so its selection is
    // dropped; other sections keep theirs.
    for (auto it = selected_.begin(); it != selected_.end();) {
        it = sections.count(it->section()) ? selected_.erase(it) : std::next(it);
    }
    for (const auto& [path, cell] : leaving) endDisplayingCell(path, cell);
    for (const auto& [key, view] : leavingViews) endDisplayingSupplementary(key, view);
    invalidateEverything();
}

// --- Layout

void UICollectionView::invalidateEverything() {
    layout_->invalidateLayout();
    layoutInvalidated();  // also for a layout whose invalidation does not call its base
}

void UICollectionView::layoutInvalidated() {
    layoutValid_ = false;  // (2)
    // Inside a pass no new layout is requested, since the loop there checks layoutValid_ before it
    // ends.
    if (!inLayout_) setNeedsLayout();
}

void UICollectionView::updateContentSize() {
    const CGSize size = layout_->collectionViewContentSize();
    // Set only on a real change: setting the size can ask for another layout, and doing so each
    // time would keep the passes going.
    if (size != contentSize()) setContentSize(size);
}

// Lets geometry queries get positions before any layout pass has run; it places no views.
void UICollectionView::prepareLayoutIfNeeded() {
    ensureLoaded();
    if (layoutValid_) return;
    // Marked valid before the call, so an invalidation made inside prepareLayout is not
    // overwritten, and a layout that queries the collection view while preparing does not start
    // preparing again.
    layoutValid_ = true;
    layout_->prepareLayout();
    updateContentSize();
}

void UICollectionView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    layoutCollection();
}

void UICollectionView::layoutCollection() {
    if (inLayout_) {
        layoutAgain_ = true;  // (3)
        return;
    }
    auto keep = sharedFromThis<UICollectionView>();
    auto layout = layout_;
    inLayout_ = true;
    // Usually ends early through the break below. The limit keeps a layout that invalidates itself
    // in each pass from looping for ever.
    for (int pass = 0; pass < 8; ++pass) {
        layoutAgain_ = false;
        if (needsReload_) rebuildCounts();
        // Checked before the bounds, because the question to the layout below is put only while it
        // is still valid; an invalid one is prepared anyway. On the first pass there is no earlier
        // inset to compare.
        if (lastInset_ && *lastInset_ != contentInset()) invalidateEverything();
        lastInset_ = contentInset();
        const CGRect b = bounds();
        if (lastBounds_ && *lastBounds_ != b && layoutValid_ &&
            layout->shouldInvalidateLayoutForBoundsChange(b)) {
            if (auto context = layout->invalidationContextForBoundsChange(b))
                layout->invalidateLayoutWithContext(*context);
            else
                layoutInvalidated();
        }
        // Recorded before preparing, so if the new content size moves the bounds, the next pass
        // sees the difference and asks the layout again.
        lastBounds_ = b;
        if (!layoutValid_) {
            layoutValid_ = true;
            layout->prepareLayout();
            updateContentSize();
        }
        if (!needsReload_ && layoutValid_) placeElements();
        // Done only when no callout asked for more work and the bounds are still those the
        // elements were placed for.
        if (!needsReload_ && !layoutAgain_ && layoutValid_ && bounds() == b) break;
    }
    // Placed after the loop, when the bounds have settled, and still under the guard, so a layout
    // request it causes does not start a nested pass.
    placeBackground();
    inLayout_ = false;
}

void UICollectionView::placeElements() {
    // Compared after each round of callouts. A difference means the index paths gathered here may
    // no longer exist, so the method returns and the loop in layoutCollection starts over.
    const uint64_t generation = generation_;
    auto changed = [&] { return generation != generation_ || needsReload_; };
    auto layout = layout_;
    const CGRect visible = bounds();

    // 1. What the layout shows in the visible part.
    std::map<NSIndexPath, std::shared_ptr<UICollectionViewLayoutAttributes>> cells;
    std::map<SupplementaryKey, std::shared_ptr<UICollectionViewLayoutAttributes>> views;
    for (auto& attributes : layout->layoutAttributesForElementsInRect(visible)) {
        // A layout may return more than was asked for, so hidden elements and those outside the
        // visible part are dropped here, and their views are treated as having left.
        if (!attributes || attributes->isHidden() || !meets(attributes->frame(), visible)) continue;
        const NSIndexPath& path = attributes->indexPath();
        switch (attributes->representedElementCategory()) {
            case UICollectionElementCategoryCell:
                if (!validPath(path)) {
                    detail::reportListInconsistency("UICollectionView: the layout placed item " +
                                                    path.description() +
                                                    ", which the data source does not have");
                    continue;
                }
                // If the layout gives the same path twice, the later attributes win.
                cells[path] = std::move(attributes);
                break;
            case UICollectionElementCategorySupplementaryView:
                // Only the section is checked: the item number of a supplementary view need not
                // match an item of the data source.
                if (path.section() < 0 || path.section() >= static_cast<NSInteger>(items_.size()))
                    continue;
                views[{attributes->representedElementKind(), path}] = std::move(attributes);
                break;
            case UICollectionElementCategoryDecorationView:
                break;  // no decoration views are registered with this kit
        }
    }
    if (changed()) return;

    // 2. Views of elements that left go back to the queues.
    std::vector<std::pair<NSIndexPath, std::shared_ptr<UICollectionViewCell>>> leaving;
    // Leaving cells are moved out of the map before the delegate hears of any of them, so its
    // queries do not find them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!cells.count(it->first)) {
            leaving.emplace_back(it->first, std::move(it->second));
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<std::pair<SupplementaryKey, std::shared_ptr<UICollectionReusableView>>>
        leavingViews;
    for (auto it = supplementary_.begin(); it != supplementary_.end();) {
        if (!views.count(it->first)) {
            leavingViews.emplace_back(it->first, std::move(it->second));
            it = supplementary_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [path, cell] : leaving) {
        endDisplayingCell(path, cell);
        if (changed()) return;
    }
    for (const auto& [key, view] : leavingViews) {
        endDisplayingSupplementary(key, view);
        if (changed()) return;
    }

    // 3. Cells for the items that came, then every shown cell takes its attributes.
    for (const auto& [path, attributes] : cells) {
        if (auto it = visible_.find(path); it != visible_.end()) {
            // A cell already on screen only takes its new attributes; the data source is not asked
            // again while it stays visible.
            apply(*it->second, *attributes);
            continue;
        }
        auto ds = dataSource_.lock();
        // The data source is held weakly and may be gone by now. Cells already shown stay, but no
        // new ones can be made.
        if (!ds) break;
        auto cell = ds->collectionViewCellForItemAtIndexPath(*this, path);
        if (changed()) {
            // The data source reloaded while making this cell, so the cell has no place yet and is
            // parked for reuse, unless it is already on screen.
            if (cell && cell->superviewPointer() != this) enqueue(cell, kCellKind);
            return;
        }
        if (!cell) {
            detail::reportListInconsistency(
                "UICollectionView: the data source gave no cell for item " + path.description());
            cell = std::make_shared<UICollectionViewCell>(CGRectZero);
        }
        // A cell the data source keeps and hands out again may sit in the queue.
        if (auto q = reuseQueue_.find(queueKey(kCellKind, cell->reuseIdentifier()));
            q != reuseQueue_.end())
            q->second.erase(std::remove(q->second.begin(), q->second.end(), cell), q->second.end());
        // Attached, selected and positioned before it is inserted, so the cell does not show for a
        // moment in the state or place of its last use.
        cell->attach(this);
        cell->setSelected(selected_.count(path) > 0);
        apply(*cell, *attributes);
        if (cell->superviewPointer() != this) insertElementView(cell);
        // Stored before the delegate is told, so indexPathForCell finds the cell from inside that
        // call.
        visible_[path] = cell;
        if (auto d = collectionDelegate_.lock()) {
            d->collectionViewWillDisplayCellForItemAtIndexPath(*this, *cell, path);
            if (changed()) return;
        }
    }

    // 4. The same for supplementary views.
    for (const auto& [key, attributes] : views) {
        if (auto it = supplementary_.find(key); it != supplementary_.end()) {
            apply(*it->second, *attributes);
            continue;
        }
        auto ds = dataSource_.lock();
        if (!ds) break;
        auto view = ds->collectionViewViewForSupplementaryElementOfKindAtIndexPath(*this, key.first,
                                                                                   key.second);
        if (changed()) {
            if (view && view->superviewPointer() != this) enqueue(view, key.first);
            return;
        }
        // Null is accepted here without a report. Since nothing is stored for the key, the data
        // source is asked again in the next pass that shows it.
        if (!view) continue;
        if (auto q = reuseQueue_.find(queueKey(key.first, view->reuseIdentifier()));
            q != reuseQueue_.end())
            q->second.erase(std::remove(q->second.begin(), q->second.end(), view), q->second.end());
        apply(*view, *attributes);
        if (view->superviewPointer() != this) insertElementView(view);
        supplementary_[key] = view;
        if (auto d = collectionDelegate_.lock()) {
            d->collectionViewWillDisplaySupplementaryViewForElementKindAtIndexPath(
                *this, *view, key.first, key.second);
            if (changed()) return;
        }
    }
}

void UICollectionView::insertElementView(const std::shared_ptr<UIView>& view) {
    // With a background the view goes directly above it, which keeps the background at the bottom;
    // stacking among the elements comes from their z position.
    if (backgroundView_ && backgroundView_->superviewPointer() == this)
        insertSubviewAboveSubview(view, backgroundView_.get());
    else
        insertContentSubview(view);
}

void UICollectionView::apply(UICollectionReusableView& view,
                             const UICollectionViewLayoutAttributes& attributes) {
    // Reused views jump to their new place: inside an animation block they would otherwise slide
    // in from where they were last shown.
    UIView::performWithoutAnimation([&] {
        const CGSize size = attributes.size();
        CGRect b = view.bounds();
        // Size and centre are set in place of the frame, because a frame includes the effect of a
        // transform. The origin of the bounds is left as the view had it. Values that are already
        // right are not set again, as this runs for the shown views in each pass.
        if (b.size != size) {
            b.size = size;
            view.setBounds(b);
        }
        if (view.center() != attributes.center()) view.setCenter(attributes.center());
        // The attributes' transform replaces whatever the view set on itself.
        if (view.layer()->transform() != attributes.transform3D())
            view.layer()->setTransform(attributes.transform3D());
        if (view.alpha() != attributes.alpha()) view.setAlpha(attributes.alpha());
        if (view.isHidden() != attributes.isHidden()) view.setHidden(attributes.isHidden());
        const auto z = static_cast<CGFloat>(attributes.zIndex());
        if (view.layer()->zPosition() != z) view.layer()->setZPosition(z);
    });
    // Called last, so a subclass can build on the values just set or override them.
    view.applyLayoutAttributes(attributes);
}

void UICollectionView::placeBackground() {
    if (!backgroundView_) return;
    const CGRect b = bounds();
    // The origin of the bounds is the scroll position, so following it makes the background stand
    // still while the content moves.
    if (backgroundView_->frame() != b) backgroundView_->setFrame(b);
    if (subviews().front() != backgroundView_) sendSubviewToBack(backgroundView_.get());
}

void UICollectionView::endDisplayingCell(const NSIndexPath& path,
                                         const std::shared_ptr<UICollectionViewCell>& cell) {
    // The highlight ends with the cell, without a call to the delegate. A touch that ends later
    // then finds no highlight and selects nothing.
    if (highlighted_ && *highlighted_ == path) highlighted_.reset();
    enqueue(cell, kCellKind);
    if (auto d = collectionDelegate_.lock())
        d->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, path);
}

void UICollectionView::endDisplayingSupplementary(
    const SupplementaryKey& key, const std::shared_ptr<UICollectionReusableView>& view) {
    enqueue(view, key.first);
    if (auto d = collectionDelegate_.lock())
        d->collectionViewDidEndDisplayingSupplementaryViewForElementOfKindAtIndexPath(
            *this, *view, key.first, key.second);
}

void UICollectionView::dropAllViews() {
    // Both maps are emptied before the first callout, so delegate code sees no view as shown any
    // more. A moved-from map has no promised content, hence the clear.
    auto cells = std::move(visible_);
    visible_.clear();
    auto views = std::move(supplementary_);
    supplementary_.clear();
    for (const auto& [path, cell] : cells) endDisplayingCell(path, cell);
    for (const auto& [key, view] : views) endDisplayingSupplementary(key, view);
}

CGPoint UICollectionView::targetContentOffsetForProposedContentOffset(CGPoint proposed,
                                                                      CGPoint velocity) {
    auto keep = sharedFromThis<UICollectionView>();
    auto layout = layout_;
    // The layout picks the resting offset from its positions, so they must be up to date before it
    // is asked.
    prepareLayoutIfNeeded();
    return layout->targetContentOffsetForProposedContentOffset(proposed, velocity);
}

// --- Geometry and what is on screen

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionView::layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath) {
    prepareLayoutIfNeeded();
    // Checked after preparing, because that step may load new counts.
    if (!validPath(indexPath)) return nullptr;
    return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionView::layoutAttributesForSupplementaryElementOfKind(const std::string& kind,
                                                                const NSIndexPath& indexPath) {
    prepareLayoutIfNeeded();
    if (indexPath.section() < 0 || indexPath.section() >= static_cast<NSInteger>(items_.size()))
        return nullptr;
    return layout_->layoutAttributesForSupplementaryViewOfKind(kind, indexPath);
}

std::optional<NSIndexPath> UICollectionView::indexPathForItemAtPoint(CGPoint point) {
    prepareLayoutIfNeeded();
    std::optional<NSIndexPath> found;
    NSInteger top = 0;
    // A one-point square finds the candidates, and the exact test on the frame follows, since a
    // layout may return more than what touches the square.
    for (const auto& a :
         layout_->layoutAttributesForElementsInRect(CGRect::make(point.x, point.y, 1, 1))) {
        if (!a || a->representedElementCategory() != UICollectionElementCategoryCell ||
            a->isHidden())
            continue;
        if (!a->frame().contains(point) || !validPath(a->indexPath())) continue;
        // Where items overlap, the highest z index wins, and among equals the one the layout gives
        // last. The first hit is taken whatever its z index, so negative values work too.
        if (!found || a->zIndex() >= top) {
            found = a->indexPath();
            top = a->zIndex();
        }
    }
    return found;
}

void UICollectionView::scrollToItemAtIndexPath(const NSIndexPath& indexPath, unsigned position,
                                               bool animated) {
    assertMainThread();
    auto keep = sharedFromThis<UICollectionView>();
    // Positions come from the layout and not from cells, so an item that is far off screen can be
    // scrolled to.
    prepareLayoutIfNeeded();
    auto attributes =
        validPath(indexPath) ? layout_->layoutAttributesForItemAtIndexPath(indexPath) : nullptr;
    if (!attributes) {
        detail::reportListInconsistency("UICollectionView: cannot scroll to item " +
                                        indexPath.description() + ", which does not exist");
        return;
    }
    const CGRect f = attributes->frame();
    const CGSize view = bounds().size;
    const UIEdgeInsets in = contentInset();
    CGPoint target = contentOffset();
    // For an item from y 500 to 600, a view 400 high and a top inset of 20: top gives 480, centred
    // gives 550 - 190 - 20 = 340, and bottom gives 200. If several vertical flags are set, top
    // wins, then centred; the horizontal flags are read separately, and an axis without a flag
    // keeps its offset.
    if (position & UICollectionViewScrollPositionTop)
        target.y = f.minY() - in.top;
    else if (position & UICollectionViewScrollPositionCenteredVertically)
        target.y = f.midY() - (view.height - in.top - in.bottom) / 2 - in.top;
    else if (position & UICollectionViewScrollPositionBottom)
        target.y = f.maxY() - view.height + in.bottom;
    if (position & UICollectionViewScrollPositionLeft)
        target.x = f.minX() - in.left;
    else if (position & UICollectionViewScrollPositionCenteredHorizontally)
        target.x = f.midX() - (view.width - in.left - in.right) / 2 - in.left;
    else if (position & UICollectionViewScrollPositionRight)
        target.x = f.maxX() - view.width + in.right;
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    // Keeps the target within the scroll range. The inner maximum is needed because std::clamp
    // requires ordered limits, and content smaller than the view could put the upper one below the
    // lower; the result is then the lower one.
    target.x = std::clamp(target.x, low.x, std::max(low.x, high.x));
    target.y = std::clamp(target.y, low.y, std::max(low.y, high.y));
    setContentOffset(target, animated);
}

std::shared_ptr<UICollectionViewCell> UICollectionView::cellForItemAtIndexPath(
    const NSIndexPath& indexPath) {
    // Pending changes are laid out first, so the answer matches the current data. From a callout
    // inside a pass the map is read as it stands, which may be half updated.
    if (!inLayout_) layoutIfNeeded();
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<NSIndexPath> UICollectionView::indexPathForCell(const UICollectionViewCell& cell) {
    // Compares addresses and triggers no layout, so the path is the one the cell was last placed
    // for. A parked cell is not found.
    for (const auto& [path, shown] : visible_) {
        if (shown.get() == &cell) return path;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<UICollectionViewCell>> UICollectionView::visibleCells() {
    if (!inLayout_) layoutIfNeeded();
    std::vector<std::shared_ptr<UICollectionViewCell>> cells;
    cells.reserve(visible_.size());
    // The map is ordered by index path, so the cells come in the order of the data and not of
    // their place on screen.
    for (const auto& entry : visible_) cells.push_back(entry.second);
    return cells;
}

std::vector<NSIndexPath> UICollectionView::indexPathsForVisibleItems() {
    if (!inLayout_) layoutIfNeeded();
    std::vector<NSIndexPath> paths;
    paths.reserve(visible_.size());
    for (const auto& entry : visible_) paths.push_back(entry.first);
    return paths;
}

std::shared_ptr<UICollectionReusableView> UICollectionView::supplementaryViewForElementKind(
    const std::string& kind, const NSIndexPath& indexPath) {
    if (!inLayout_) layoutIfNeeded();
    auto it = supplementary_.find({kind, indexPath});
    return it == supplementary_.end() ? nullptr : it->second;
}

// --- Selection

void UICollectionView::setAllowsSelection(bool allows) {
    allowsSelection_ = allows;
    if (allows) return;
    // Works on a copy because deselecting erases from the set being walked. As with other changes
    // made from code, the delegate is not told.
    for (const auto& path : std::vector<NSIndexPath>(selected_.begin(), selected_.end()))
        deselectItemAtIndexPath(path, false);
}

void UICollectionView::setAllowsMultipleSelection(bool allows) {
    allowsMultipleSelection_ = allows;
    if (allows || selected_.size() <= 1) return;
    // Back to single selection: the last item in order stays selected.
    const NSIndexPath kept = *selected_.rbegin();
    for (const auto& path : std::vector<NSIndexPath>(selected_.begin(), selected_.end())) {
        if (path != kept) deselectItemAtIndexPath(path, false);
    }
}

std::vector<NSIndexPath> UICollectionView::indexPathsForSelectedItems() const {
    return {selected_.begin(), selected_.end()};
}

void UICollectionView::setCellSelected(const NSIndexPath& path, bool selected) {
    // An item off screen has no cell to update; placeElements sets the state from the stored
    // selection when one is made for it.
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setSelected(selected);
}

void UICollectionView::selectItemAtIndexPath(const std::optional<NSIndexPath>& indexPath,
                                             bool animated, unsigned scrollPosition) {
    assertMainThread();
    ensureLoaded();
    // Without a path the whole selection is cleared, in multiple mode too. In single mode the
    // other items are deselected even if the given path then turns out not to exist, which leaves
    // nothing selected.
    if (!allowsMultipleSelection_ || !indexPath) {
        for (const auto& path : std::vector<NSIndexPath>(selected_.begin(), selected_.end())) {
            if (!indexPath || path != *indexPath) deselectItemAtIndexPath(path, false);
        }
    }
    if (!indexPath || !validPath(*indexPath)) return;
    selected_.insert(*indexPath);
    setCellSelected(*indexPath, true);
    // Scrolling comes last; the item is selected even if it is off screen and has no cell yet.
    if (scrollPosition != UICollectionViewScrollPositionNone)
        scrollToItemAtIndexPath(*indexPath, scrollPosition, animated);
}

void UICollectionView::deselectItemAtIndexPath(const NSIndexPath& indexPath, bool) {
    assertMainThread();
    selected_.erase(indexPath);
    setCellSelected(indexPath, false);
}

void UICollectionView::cellTouchBegan(UICollectionViewCell& cell) {
    if (!allowsSelection_) return;
    const auto path = indexPathForCell(cell);
    if (!path) return;
    auto keep = sharedFromThis<UICollectionView>();
    auto d = collectionDelegate_.lock();
    // A refusal leaves the highlight unset, and cellTouchEnded then selects nothing, so this
    // answer also blocks selection by tap.
    if (d && !d->collectionViewShouldHighlightItemAtIndexPath(*this, *path)) return;
    highlighted_ = path;
    cell.setHighlighted(true);
    if (d) d->collectionViewDidHighlightItemAtIndexPath(*this, *path);
}

void UICollectionView::unhighlight() {
    if (!highlighted_) return;
    const NSIndexPath path = *highlighted_;
    // Copied and cleared before the cell and the delegate are called, so a second call from inside
    // them finds nothing to do.
    highlighted_.reset();
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setHighlighted(false);
    if (auto d = collectionDelegate_.lock())
        d->collectionViewDidUnhighlightItemAtIndexPath(*this, path);
}

void UICollectionView::cellTouchEnded(UICollectionViewCell& cell, bool inside) {
    auto keep = sharedFromThis<UICollectionView>();
    const auto path = indexPathForCell(cell);
    // Worked out before unhighlight clears the highlight and calls the delegate, which may reload
    // and leave the cell without a path.
    const bool wasHighlighted = highlighted_ && path && *highlighted_ == *path;
    unhighlight();
    // Repeated for the cell itself, because after a reload it is no longer among the shown cells
    // that unhighlight looks at.
    cell.setHighlighted(false);
    if (!inside || !wasHighlighted || !allowsSelection_) return;
    selectByUser(*path);
}

void UICollectionView::cellTouchCancelled(UICollectionViewCell& cell) {
    auto keep = sharedFromThis<UICollectionView>();
    unhighlight();
    cell.setHighlighted(false);
}

void UICollectionView::selectByUser(const NSIndexPath& path) {
    auto keep = sharedFromThis<UICollectionView>();
    auto d = collectionDelegate_.lock();
    if (selected_.count(path)) {
        // A tap on a selected item deselects it only where several may be selected.
        if (!allowsMultipleSelection_) return;
        if (d && !d->collectionViewShouldDeselectItemAtIndexPath(*this, path)) return;
        deselectItemAtIndexPath(path, false);
        if (d) d->collectionViewDidDeselectItemAtIndexPath(*this, path);
        return;
    }
    if (d && !d->collectionViewShouldSelectItemAtIndexPath(*this, path)) return;
    // The delegate may have reloaded while it was being asked, so the path is checked again before
    // it is stored.
    if (!validPath(path)) return;
    if (!allowsMultipleSelection_) {
        // The old item is deselected and reported before the new one is stored, so the delegate
        // hears of the deselection first and then of the selection. This happens only after the
        // delegate agreed, so a refusal keeps the old selection.
        for (const auto& old : std::vector<NSIndexPath>(selected_.begin(), selected_.end())) {
            deselectItemAtIndexPath(old, false);
            if (d) d->collectionViewDidDeselectItemAtIndexPath(*this, old);
        }
    }
    selected_.insert(path);
    setCellSelected(path, true);
    if (d) d->collectionViewDidSelectItemAtIndexPath(*this, path);
}
