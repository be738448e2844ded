#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIGestureRecognizer.h"

class BasicTextCardView;
class ChooseTemplateListCell;
class UINib;

// Hears a tap on a template preview.
class ChooseTemplateListCellTapDelegate {
public:
    virtual ~ChooseTemplateListCellTapDelegate() = default;
    virtual void onTapCell(ChooseTemplateListCell& cell) = 0;
};

// One template in the composer's template chooser: the card being written previewed in a
// template by a BasicTextCardView inside a frame with a soft shadow, with a black mask
// (alpha 0.25) the chooser lays over the templates not in focus. A tap on the preview or
// on the mask goes to the delegate.
//
// Cells come from the layout file "ChooseTemplateListCell" under the same reuse
// identifier. The mask follows the last request: a show during the fade-out stops it, and
// the fade-out hides the mask at its end only when no show came after it.
// The cell keeps neither its delegate nor its outlets alive.
// Thread: main thread only.
class ChooseTemplateListCell : public UICollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ChooseTemplateListCell";
    static constexpr const char* kLayoutFileName = "ChooseTemplateListCell";
    static constexpr double kMaskFadeDuration = 0.25;

    using UICollectionViewCell::UICollectionViewCell;
    ~ChooseTemplateListCell() override;

    static std::shared_ptr<UINib> nib();

    // Fades the mask in (from hidden) or out (then hides it) in 0.25 s, ease-out. Asking
    // for the state the mask is in, or going to, does nothing.
    void showBlackMaskView(bool show);
    // A recognizer's action: tells the delegate, when there is one.
    void onTap(UIGestureRecognizer& recognizer);

    void awakeFromNib() override;
    // The frame's shadow: its bounds' rectangle, black, offset 0, opacity 0.4, radius 3.
    void drawRect(const CGRect& rect) override;

    void setDelegate(std::weak_ptr<ChooseTemplateListCellTapDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             ChooseTemplateListCellTapDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<ChooseTemplateListCellTapDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIView> mainView;
    std::weak_ptr<BasicTextCardView> basicTextCardView;
    std::weak_ptr<UIView> blackMaskView;

private:
    DelegateRef<ChooseTemplateListCellTapDelegate> delegate_;
    bool maskWanted_ = false;  // the last request of showBlackMaskView
};
