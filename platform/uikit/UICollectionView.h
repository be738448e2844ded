#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/detail/ListSupport.h"

class UINib;
class UICollectionView;

// Where scrollToItemAtIndexPath puts an item, one flag per axis (combined with |). An axis
// without a flag keeps its offset.
enum UICollectionViewScrollPosition : unsigned {
    UICollectionViewScrollPositionNone = 0,
    UICollectionViewScrollPositionTop = 1 << 0,
    UICollectionViewScrollPositionCenteredVertically = 1 << 1,
    UICollectionViewScrollPositionBottom = 1 << 2,
    UICollectionViewScrollPositionLeft = 1 << 3,
    UICollectionViewScrollPositionCenteredHorizontally = 1 << 4,
    UICollectionViewScrollPositionRight = 1 << 5,
};

// Where a collection view's items and supplementary views come from. numberOfItems and
// cellForItem are required.
class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;
    virtual NSInteger numberOfSectionsInCollectionView(UICollectionView& /*collectionView*/) {
        return 1;
    }
    virtual NSInteger collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                                           NSInteger section) = 0;
    // A cell dequeued from the collection view (dequeueReusableCellWithReuseIdentifier) and
    // filled for the item.
    virtual std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& collectionView, const NSIndexPath& indexPath) = 0;
    // The supplementary view of a kind the layout places (a flow layout's section header or
    // footer), dequeued with dequeueReusableSupplementaryViewOfKind. nullptr: none shows.
    virtual std::shared_ptr<UICollectionReusableView>
    collectionViewViewForSupplementaryElementOfKindAtIndexPath(UICollectionView& /*collectionView*/,
                                                               const std::string& /*kind*/,
                                                               const NSIndexPath& /*indexPath*/) {
        return nullptr;
    }
};

// What a collection view asks and tells its delegate, besides the scroll calls. Optional
// methods with defaults.
class UICollectionViewDelegate : public virtual UIScrollViewDelegate {
public:
    virtual bool collectionViewShouldHighlightItemAtIndexPath(UICollectionView& /*collectionView*/,
                                                              const NSIndexPath& /*indexPath*/) {
        return true;
    }
    virtual void collectionViewDidHighlightItemAtIndexPath(UICollectionView& /*collectionView*/,
                                                           const NSIndexPath& /*indexPath*/) {}
    virtual void collectionViewDidUnhighlightItemAtIndexPath(UICollectionView& /*collectionView*/,
                                                             const NSIndexPath& /*indexPath*/) {}
    virtual bool collectionViewShouldSelectItemAtIndexPath(UICollectionView& /*collectionView*/,
                                                           const NSIndexPath& /*indexPath*/) {
        return true;
    }
    virtual bool collectionViewShouldDeselectItemAtIndexPath(UICollectionView& /*collectionView*/,
                                                             const NSIndexPath& /*indexPath*/) {
        return true;
    }
    virtual void collectionViewDidSelectItemAtIndexPath(UICollectionView& /*collectionView*/,
                                                        const NSIndexPath& /*indexPath*/) {}
    virtual void collectionViewDidDeselectItemAtIndexPath(UICollectionView& /*collectionView*/,
                                                          const NSIndexPath& /*indexPath*/) {}
    virtual void collectionViewWillDisplayCellForItemAtIndexPath(
        UICollectionView& /*collectionView*/, UICollectionViewCell& /*cell*/,
        const NSIndexPath& /*indexPath*/) {}
    virtual void collectionViewDidEndDisplayingCellForItemAtIndexPath(
        UICollectionView& /*collectionView*/, UICollectionViewCell& /*cell*/,
        const NSIndexPath& /*indexPath*/) {}
    virtual void collectionViewWillDisplaySupplementaryViewForElementKindAtIndexPath(
        UICollectionView& /*collectionView*/, UICollectionReusableView& /*view*/,
        const std::string& /*kind*/, const NSIndexPath& /*indexPath*/) {}
    virtual void collectionViewDidEndDisplayingSupplementaryViewForElementOfKindAtIndexPath(
        UICollectionView& /*collectionView*/, UICollectionReusableView& /*view*/,
        const std::string& /*kind*/, const NSIndexPath& /*indexPath*/) {}
};

// A grid, row or any other arrangement of items in sections, placed by a layout object
// (the platform's UICollectionView).
//
// Layout: the collection view holds its layout (collectionViewLayout()). On the first
// layout pass, after reloadData and after the layout was invalidated, it calls the
// layout's prepareLayout and takes collectionViewContentSize as its content size. Each
// layout pass after a change of the bounds (every scroll step) first asks the layout's
// shouldInvalidateLayoutForBoundsChange, and invalidates it with
// invalidationContextForBoundsChange when it answers true. It then shows exactly the
// elements that layoutAttributesForElementsInRect gives for the bounds (the visible part,
// content inset area included) whose frames meet it: each is placed by its attributes
// (centre, bounds size, 3D transform replacing the view's own, alpha, hidden, z index as
// the layer's zPosition), then told applyLayoutAttributes.
// Loading: counts are asked of the data source on the first layout pass and on reloadData;
// cells only for items coming into sight (cellForItem, then willDisplayCell), never for
// the others. An item that leaves the visible part gives its cell back to the reuse
// queue (didEndDisplayingCell), so a long list holds about a screenful of cells.
// Cells and supplementary views: registered per reuse identifier (and kind) by class or
// layout file; dequeueing takes a queued view (calling prepareForReuse) or makes a
// registered one. An identifier that is neither queued nor registered, a cell not given,
// an index path outside the counts and a reload whose counts changed are broken rules
// (detail::reportListInconsistency; a release build recovers by reloading everything).
// Resting: when a drag ends, the layout's targetContentOffsetForProposedContentOffset
// chooses where the content comes to rest (before the delegate's willEndDragging).
// Selection: a tap on an item (not moved into a scroll) highlights it while the finger is
// down and on release selects it (shouldSelect, then didDeselect of the previous item,
// then didSelect), when allowsSelection; with allowsMultipleSelection a tap on a selected
// item deselects it instead. Cells of selected items show as selected when they come
// into sight. reloadData clears the selection.
// Thread: main thread only.
class UICollectionView : public UIScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<UICollectionReusableView>()>;

    // A layout is required; nullptr is a broken rule and takes a plain UICollectionViewLayout.
    UICollectionView(const CGRect& frame, std::shared_ptr<UICollectionViewLayout> layout);
    ~UICollectionView() override;

    const std::shared_ptr<UICollectionViewLayout>& collectionViewLayout() const { return layout_; }
    // Takes the new layout at once (the old one lets go of the collection view).
    void setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout);

    // --- Data source and delegate: held weakly, or a responder by pointer (safe from its
    // constructor on). The delegate also hears the scroll calls.
    void setDataSource(std::weak_ptr<UICollectionViewDataSource> dataSource);
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             UICollectionViewDataSource, T>) void setDataSource(T* dataSource) {
        dataSource_.set(dataSource);
        dataSourceChanged();
    }
    UICollectionViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDelegate(std::weak_ptr<UICollectionViewDelegate> delegate);
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UICollectionViewDelegate, T>) void setDelegate(T* delegate) {
        collectionDelegate_.set(delegate);
        UIScrollView::setDelegate(delegate);
        delegateChanged();
    }
    UICollectionViewDelegate* delegate() const { return collectionDelegate_.get(); }

    // Fills the visible part behind the items and stays in place as they scroll.
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);

    // --- Cells and supplementary views
    // A class whose cells the collection view makes for the identifier: built from a zero
    // frame when it can be, else with no arguments.
    template <class T>
    requires std::is_base_of_v<UICollectionViewCell, T>
    void registerClass(const std::string& identifier) { registerClass(makerOf<T>(), identifier); }
    // For cells whose making is more than a constructor; an empty factory removes the
    // registration. The factory must make UICollectionViewCells.
    void registerClass(CellFactory factory, const std::string& identifier);
    // Cells from a layout file whose first top-level view is the cell.
    void registerNib(std::shared_ptr<UINib> nib, const std::string& identifier);
    void registerNib(std::string_view nibName, const std::string& identifier);
    template <class T>
    requires std::is_base_of_v<UICollectionReusableView, T>
    void registerClassForSupplementaryViewOfKind(const std::string& kind,
                                                 const std::string& identifier) {
        registerClassForSupplementaryViewOfKind(makerOf<T>(), kind, identifier);
    }
    void registerClassForSupplementaryViewOfKind(CellFactory factory, const std::string& kind,
                                                 const std::string& identifier);
    void registerNibForSupplementaryViewOfKind(std::shared_ptr<UINib> nib, const std::string& kind,
                                               const std::string& identifier);
    // A queued or new cell; never nullptr (an unknown identifier is a broken rule).
    std::shared_ptr<UICollectionViewCell> dequeueReusableCellWithReuseIdentifier(
        const std::string& identifier, const NSIndexPath& indexPath);
    std::shared_ptr<UICollectionReusableView> dequeueReusableSupplementaryViewOfKind(
        const std::string& kind, const std::string& identifier, const NSIndexPath& indexPath);

    // --- Data
    void reloadData();
    // Asks the cells of these items anew (the counts must not have changed) and lets the
    // layout measure again.
    void reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths);
    // The sections' items are asked anew; their counts may change, the others' may not.
    void reloadSections(const NSIndexSet& sections);
    NSInteger numberOfSections();
    NSInteger numberOfItemsInSection(NSInteger section);

    // --- Geometry (content coordinates; the layout is prepared first)
    std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const NSIndexPath& indexPath);
    std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryElementOfKind(
        const std::string& kind, const NSIndexPath& indexPath);
    // The item under the point (the topmost when items overlap), if any.
    std::optional<NSIndexPath> indexPathForItemAtPoint(CGPoint point);
    // Scrolls so that the item stands at the position (one flag per axis), within range.
    void scrollToItemAtIndexPath(const NSIndexPath& indexPath, unsigned scrollPosition,
                                 bool animated);

    // --- What is on screen (brought up to date first)
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(const NSIndexPath& indexPath);
    std::optional<NSIndexPath> indexPathForCell(const UICollectionViewCell& cell);
    // In index path order.
    std::vector<std::shared_ptr<UICollectionViewCell>> visibleCells();
    std::vector<NSIndexPath> indexPathsForVisibleItems();
    std::shared_ptr<UICollectionReusableView> supplementaryViewForElementKind(
        const std::string& kind, const NSIndexPath& indexPath);

    // --- Selection
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);
    // In index path order.
    std::vector<NSIndexPath> indexPathsForSelectedItems() const;
    // Selects without asking or telling the delegate (a single selection replaces the
    // previous one), then scrolls to the item when a position is given.
    void selectItemAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                               unsigned scrollPosition);
    void deselectItemAtIndexPath(const NSIndexPath& indexPath, bool animated);

    void layoutSubviews() override;

protected:
    CGPoint targetContentOffsetForProposedContentOffset(CGPoint proposed,
                                                        CGPoint velocity) override;

private:
    friend class UICollectionViewLayout;
    friend class UICollectionViewFlowLayout;
    friend class UICollectionViewCell;

    using SupplementaryKey = std::pair<std::string, NSIndexPath>;
    struct Registration {
        CellFactory factory;
        std::string nibName;  // for messages
    };

    template <class T>
    static CellFactory makerOf() {
        return []() -> std::shared_ptr<UICollectionReusableView> {
            if constexpr (std::is_constructible_v<T, CGRect>)
                return std::make_shared<T>(CGRectZero);
            else
                return std::make_shared<T>();
        };
    }
    static std::string queueKey(const std::string& kind, const std::string& identifier);

    // The delegate for one call (the flow layout asks it for sizes).
    std::shared_ptr<UICollectionViewDelegate> lockDelegate() const {
        return collectionDelegate_.lock();
    }
    void dataSourceChanged();
    void delegateChanged();
    // The layout's own invalidation calls this.
    void layoutInvalidated();
    // The data or the delegate changed: the layout drops everything it measured.
    void invalidateEverything();
    void ensureLoaded();
    void rebuildCounts();
    void prepareLayoutIfNeeded();
    void layoutCollection();
    void placeElements();
    void placeBackground();
    void apply(UICollectionReusableView& view, const UICollectionViewLayoutAttributes& attributes);
    std::shared_ptr<UICollectionReusableView> dequeue(const std::string& key,
                                                      const std::string& identifier);
    void enqueue(const std::shared_ptr<UICollectionReusableView>& view, const std::string& kind);
    void endDisplayingCell(const NSIndexPath& path,
                           const std::shared_ptr<UICollectionViewCell>& cell);
    void endDisplayingSupplementary(const SupplementaryKey& key,
                                    const std::shared_ptr<UICollectionReusableView>& view);
    void dropAllViews();
    void insertElementView(const std::shared_ptr<UIView>& view);
    bool validPath(const NSIndexPath& path) const;
    void updateContentSize();
    // Touches on cells.
    void cellTouchBegan(UICollectionViewCell& cell);
    void cellTouchEnded(UICollectionViewCell& cell, bool inside);
    void cellTouchCancelled(UICollectionViewCell& cell);
    void unhighlight();
    void selectByUser(const NSIndexPath& path);
    void setCellSelected(const NSIndexPath& path, bool selected);

    std::shared_ptr<UICollectionViewLayout> layout_;
    DelegateRef<UICollectionViewDataSource> dataSource_;
    DelegateRef<UICollectionViewDelegate> collectionDelegate_;
    std::shared_ptr<UIView> backgroundView_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;

    // Registrations and queues are keyed by kind and identifier (queueKey; cells have the
    // empty kind).
    std::unordered_map<std::string, Registration> registrations_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<UICollectionReusableView>>>
        reuseQueue_;

    std::vector<NSInteger> items_;  // per section, as last asked
    bool needsReload_ = true;
    bool layoutValid_ = false;
    uint64_t generation_ = 0;  // bumped by every reload
    std::optional<CGRect> lastBounds_;
    std::optional<UIEdgeInsets> lastInset_;  // the flow layout fits its lines inside it
    bool inLayout_ = false;
    bool layoutAgain_ = false;

    std::map<NSIndexPath, std::shared_ptr<UICollectionViewCell>> visible_;
    std::map<SupplementaryKey, std::shared_ptr<UICollectionReusableView>> supplementary_;

    std::set<NSIndexPath> selected_;
    std::optional<NSIndexPath> highlighted_;
};
