#pragma once

#include <memory>
#include <vector>

#include "app/ServerAPI.h"
#include "cards/ChooseTemplateListCell.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "screens/QVBaseViewController.h"

class CellPagingFlowLayout;
class QVAlphaButton;
class TextCard;
class TextCardLayoutType;
class UIBarButtonItem;

// The last step of composing a card: the card previewed in the two templates, vertical text
// first and horizontal text second, side by side in a strip that pages one card at a time,
// the one not in the middle dimmed. Three buttons switch the top-picture shape, the font
// and the alignment of both templates at once. "完成" sends the card in the template in the
// middle: a new card, or the new state of an edited one ("textcardid").
//
// Publishing: the busy overlay covers the window until the reply. With a picture the card
// goes as the multipart "newtextcard" (the picture as the part "pic", no "v"), without one
// as the form POST "newtextcard_np". Success closes the whole composer (the navigation
// controller presented modally); for a new card the own book's count grows and the user
// page is told through three GlobalToDo flags, for an edit "编辑成功" shows and
// kEditTextCardDoneNotification carries the card back to the card pager. A failure shows
// the server's message (or the default) and leaves card, templates and screen as they were,
// so "完成" sends the same request again. The screen keeps itself alive until its request
// ends.
//
// Views come from the layout file "ChooseTemplateViewController".
// Thread: main thread only; the request's blocks arrive on the main queue.
class ChooseTemplateViewController : public QVBaseViewController,
                                     public UICollectionViewDataSource,
                                     public UICollectionViewDelegateFlowLayout,
                                     public ChooseTemplateListCellTapDelegate {
public:
    static constexpr const char* kLayoutFileName = "ChooseTemplateViewController";
    static constexpr const char* kEditTextCardDoneNotification = "VeskNoti_EditTextCardDone";
    static constexpr const char* kEditDoneMessage = "编辑成功";
    static constexpr double kMessageDuration = 2.0;
    // The preview's width as a part of the screen's, and its width-to-height ratio (9:16).
    // The strip pages by a preview and a gap, with room on both sides for a preview to
    // stand in the middle: on a 375-point screen 269.53125 wide, 10 apart, insets 52.734375.
    static constexpr double kItemWidthRatio = 0.71875;
    static constexpr double kItemAspect = 0.5625;
    static constexpr double kItemSpacing = 10;

    ChooseTemplateViewController();
    ~ChooseTemplateViewController() override;

    const std::shared_ptr<TextCard>& textCard() const { return textCard_; }
    void setTextCard(std::shared_ptr<TextCard> card) { textCard_ = std::move(card); }
    bool isEditMode() const { return isEditMode_; }
    void setIsEditMode(bool edit) { isEditMode_ = edit; }
    // The vertical preset at 0, the horizontal one at 1 (made when the view loads).
    const std::vector<std::shared_ptr<TextCardLayoutType>>& textTemplateArray() const {
        return textTemplateArray_;
    }
    int selectedTemplateIndex() const { return selectedTemplateIndex_; }
    void setSelectedTemplateIndex(int index) { selectedTemplateIndex_ = index; }
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const {
        return rightBarButtonItem_;
    }

    // Sends the card (see the class comment).
    void onTapDone();
    // Rectangular and default top picture alternate in both templates; the previews on
    // screen change shape in 0.25 s.
    void onTapTopImageButton();
    // Font 0, 1, 2, 0 ... in both templates; the previews are drawn again.
    void onTapFontButton();
    // Centred and left-aligned alternate in both templates; the previews are drawn again.
    void onTapAlignmentButton();
    // Scrolls the tapped preview to the middle of the strip, animated.
    void onTapCell(ChooseTemplateListCell& cell) override;

    void onSuccess(const Value& reply);
    void onFailInOperaton(const ServerAPI::Failure& failure);

    NSInteger numberOfSectionsInCollectionView(UICollectionView& collectionView) override;
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                                   NSInteger section) override;
    // The card in template r, its display strings built anew for that template.
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& collectionView, const NSIndexPath& indexPath) override;
    // The visible preview nearest the middle of the strip is undimmed and selected, the
    // others dimmed.
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(
        UIScrollView& scrollView, CGPoint velocity, CGPoint* targetContentOffset) override;

    // Outlets, filled by the layout file.
    std::weak_ptr<UICollectionView> mainCollectionView;
    std::weak_ptr<CellPagingFlowLayout> collectionViewLayout;
    std::weak_ptr<QVAlphaButton> topImageButton;
    std::weak_ptr<QVAlphaButton> fontButton;
    std::weak_ptr<QVAlphaButton> alignmentButton;
    std::weak_ptr<NSLayoutConstraint> collectionViewLeftCons;
    std::weak_ptr<NSLayoutConstraint> collectionViewRightCons;

protected:
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
    // Without a picture the top-picture button is disabled; every preview but the first
    // is dimmed.
    void viewDidAppear(bool animated) override;

private:
    std::shared_ptr<TextCard> textCard_;
    bool isEditMode_ = false;
    std::vector<std::shared_ptr<TextCardLayoutType>> textTemplateArray_;
    int selectedTemplateIndex_ = 0;
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem_;
};
