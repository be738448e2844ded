#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "ui/QVEasyTouchButton.h"

class TextCard;
class UIGestureRecognizer;
class UINib;

// The ten card operations of a card detail page, sent by its bars and rows.
class DetailOperationViewDelegate {
public:
    virtual ~DetailOperationViewDelegate() = default;
    virtual void onTapCreator() = 0;
    virtual void onTapOriginBook() = 0;
    virtual void onTapCollector() = 0;
    virtual void onTapCollectedBook() = 0;
    virtual void onTapCollectTextCard() = 0;
    virtual void onTapComment() = 0;
    virtual void onTapLike() = 0;
    virtual void onTapShare() = 0;
    virtual void onTapBack() = 0;
    virtual void onTapMore() = 0;
};

// The 44-point bar over the bottom of a card detail page: back button, the creator's avatar
// with "%@ 创建于" and "「%@」", the counts "收藏(%d)" and "感悟(%d)" with the collect and
// comment buttons, the heart and the more button. Each tap becomes one card operation sent
// to the operation delegate (the collect button and label send onTapCollectTextCard).
//
// Built from its layout file "DetailOperationView" (loaded with the view as owner; its
// first view, mainView, fills the bar). The server switch "CMD_ShowLikeButton" is read once,
// when the bar is made: 0 hides the heart for the bar's life.
// The bar keeps neither its delegate nor its card. Thread: main thread only.
class DetailOperationView : public UIView {
public:
    static constexpr const char* kLayoutFileName = "DetailOperationView";
    static constexpr NSTimeInterval kBounceDuration = 0.25;

    explicit DetailOperationView(const CGRect& frame = CGRectZero);
    ~DetailOperationView() override;

    static std::shared_ptr<UINib> nib();
    // The bar's height for any card: 44.
    static double heightByTextCard(const TextCard* card) {
        (void)card;
        return 44.0;
    }

    // Avatar (cleared without a path), creator and book lines, counts, then the heart: a
    // bounce into the card's like state once it is loaded, else the outline without one.
    void fillDataWithTextCard(const TextCard& card);
    // Rewrites only the two counts.
    void refreshCountText(const TextCard& card);
    // The heart, filled when liked, at once.
    void doLike(bool liked);
    // The heart set inside a 0.25 s ease-out growth to 1.2, then 0.25 s back to its size.
    void doLikeAnimation(bool liked);

    void layoutSubviews() override;
    // The bar's shadow: its bounds' rectangle, grey 74/255 at alpha 0.8, offset 0, radius 3,
    // opacity 0.5.
    void drawRect(const CGRect& rect) override;

    void onTapCollect();
    void onTapComment();
    void onTapLike();
    void onTapShare();
    void onTapCreator();
    void onTapOriginBook();
    void onTapCollector();
    void onTapCollectedBook();
    void onTapBack();
    void onTapMore();

    void setOperationDelegate(std::weak_ptr<DetailOperationViewDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             DetailOperationViewDelegate, T>) void setOperationDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<DetailOperationViewDelegate> operationDelegate() const {
        return delegate_.lock();
    }

    // Outlets, filled by the layout file.
    std::weak_ptr<QVEasyTouchButton> likeButton;
    std::weak_ptr<UIImageView> creatorAvatar;
    std::weak_ptr<UILabel> creatorName;
    std::weak_ptr<UILabel> creatorBookLabel;
    std::weak_ptr<UILabel> collectLabel;
    std::weak_ptr<UILabel> commentLabel;
    std::weak_ptr<QVEasyTouchButton> collectButton;
    std::weak_ptr<QVEasyTouchButton> commentButton;
    std::weak_ptr<QVEasyTouchButton> moreButton;
    std::weak_ptr<QVEasyTouchButton> backButton;
    std::shared_ptr<UIView> mainView;

private:
    void tapTo(UIView* view, void (DetailOperationView::*action)());
    DelegateRef<DetailOperationViewDelegate> delegate_;
};
