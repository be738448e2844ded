#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UICollectionView;
class UICollectionViewLayoutAttributes;

// A view a collection view shows for an item or a supplementary element and reuses (the
// platform's UICollectionReusableView).
// Placement: the collection view gives it the centre, size, 3D transform (replacing any
// transform of its own), alpha, hiddenness and z order of its layout attributes each time
// it lays it out, then calls applyLayoutAttributes.
// Reuse: when it leaves the visible part it goes back to the collection view's queue;
// dequeueing it calls prepareForReuse before it is handed out again.
// Thread: main thread only.
class UICollectionReusableView : public UIView {
public:
    explicit UICollectionReusableView(const CGRect& frame = CGRectZero);
    ~UICollectionReusableView() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called before the collection view hands out this view again. Default: nothing.
    virtual void prepareForReuse() {}
    // After the collection view placed the view by the attributes. Default: nothing.
    virtual void applyLayoutAttributes(const UICollectionViewLayoutAttributes& /*attributes*/) {}

private:
    friend class UICollectionView;
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    std::string reuseIdentifier_;
};

// An item of a collection view (the platform's UICollectionViewCell).
// Views: contentView fills the cell and holds what it shows; backgroundView lies behind
// it; selectedBackgroundView (none unless set) replaces it while the cell is selected or
// highlighted.
// Selection: the collection view sets selected and highlighted (a touch highlights the
// item, a lift selects it, a drag cancels both). Subclasses override setSelected and
// setHighlighted and call the base.
// Thread: main thread only.
class UICollectionViewCell : public UICollectionReusableView {
public:
    explicit UICollectionViewCell(const CGRect& frame = CGRectZero);
    ~UICollectionViewCell() override;

    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& selectedBackgroundView() const {
        return selectedBackgroundView_;
    }
    void setSelectedBackgroundView(std::shared_ptr<UIView> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, const UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent* event) override;

private:
    friend class UICollectionView;
    void updateSelectionLook();
    void attach(UICollectionView* collectionView) { collectionView_ = collectionView; }
    // Back to the queue: neither selected nor highlighted, no touch under way.
    void resetForQueue();

    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    ResponderRef<UICollectionView> collectionView_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool touchDown_ = false;
};
