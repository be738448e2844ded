/*
 * Builds the strip of template previews with its switch buttons, and sends the finished card. The
 * constructor registers the layout builder, loading the view fills the weak outlets, and
 * viewDidLoad sizes and wires them. Both previews share one TextCard: each cell fill writes its
 * own template into the card, so between fills the card carries whichever was drawn last.
 * Scrolling keeps selectedTemplateIndex_ on the middle preview, and onTapDone writes that template
 * back into the card before sending. The reply ends in onSuccess or onFailInOperaton, which both
 * take the busy overlay down first.
 */
#include "screens/ChooseTemplateViewController.h"

#include <cmath>
#include <limits>

#include "app/AccountManager.h"
#include "app/GlobalToDo.h"
#include "app/ServerFailureToast.h"
#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "app/UINavigationController+GetEdgePanGesture.h"
#include "cards/BasicTextCardView.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "ui/CellPagingFlowLayout.h"
#include "ui/QVAlphaButton.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVTextNotificationView.h"
#include "ui/UIViewController+BackButton.h"
#include "ui/UIViewController+RightTextButton.h"

namespace {

constexpr double kTemplateStripTop = 74;  // below the bar, with a gap of 10
constexpr double kTemplateButtonHeight = 44;
constexpr double kTemplateButtonBottomGap = 30;

CGFloat templateScreenWidth() { return UIScreen::mainScreen()->bounds().size.width; }

// A preview: 0.71875 of the screen's width, 9:16.
CGSize templateItemSize() {
    const CGFloat width = templateScreenWidth() * ChooseTemplateViewController::kItemWidthRatio;
    // The ratio is width to height, so the height comes from a division: a 320-point screen gives
    // 230 wide and 230 / 0.5625 = 408.9 high.
    return CGSize::make(width, width / ChooseTemplateViewController::kItemAspect);
}

// The three buttons differ only in frame and title. The 0.3 alpha colour is what shows once
// viewDidAppear disables the picture button.
std::shared_ptr<QVAlphaButton> makeTemplateSwitchButton(UINibBuilder& b, const CGRect& frame,
                                                        const char* title) {
    auto button = b.make<QVAlphaButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithWhite(74 / 255.0, 1), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithWhite(74 / 255.0, 0.3), UIControlStateDisabled);
    button->titleLabel()->setFont(UIFont::fontWithName("FZQKBYSJW--GB1-0", 15));
    // No flexible width or height, so a button keeps its size; the flexible top margin keeps its
    // distance from the bottom edge when the root view is resized.
    button->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin |
                                UIViewAutoresizingFlexibleLeftMargin |
                                UIViewAutoresizingFlexibleRightMargin);
    return button;
}

// The layout file "ChooseTemplateViewController": the strip of previews under the bar, as
// high as one preview and as wide as the view (held by two side constraints), and the row
// of the three switch buttons near the bottom.
std::vector<std::shared_ptr<UIView>> buildChooseTemplateLayout(UINibBuilder& b,
                                                               UIResponder* owner) {
    const CGRect whole = UIScreen::mainScreen()->bounds();
    auto root = b.make<UIView>(whole);
    root->setBackgroundColor(UIColor::whiteColor());

    // The same function sizes the items in viewDidLoad, so the strip is exactly one preview high
    // and the previews form a single row.
    const CGSize item = templateItemSize();
    auto layout = std::make_shared<CellPagingFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    auto strip = b.make<UICollectionView>(
        CGRect::make(0, kTemplateStripTop, whole.size.width, item.height), layout);
    strip->setBackgroundColor(UIColor::whiteColor());
    strip->setShowsHorizontalScrollIndicator(false);
    // Without this the frame above would be turned into constraints too, and those could conflict
    // with the four added below.
    strip->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(strip);
    auto left = NSLayoutConstraint::constraintWithItem(strip.get(), NSLayoutAttributeLeading,
                                                       NSLayoutRelationEqual, root.get(),
                                                       NSLayoutAttributeLeading, 1, 0);
    // The root is the first item here and the strip the second, so a positive constant on either
    // side constraint moves that edge of the strip inwards.
    auto right = NSLayoutConstraint::constraintWithItem(root.get(), NSLayoutAttributeTrailing,
                                                        NSLayoutRelationEqual, strip.get(),
                                                        NSLayoutAttributeTrailing, 1, 0);
    auto top = NSLayoutConstraint::constraintWithItem(strip.get(), NSLayoutAttributeTop,
                                                      NSLayoutRelationEqual, root.get(),
                                                      NSLayoutAttributeTop, 1, kTemplateStripTop);
    // An absolute height: with no second item the constant alone counts. Together with the top
    // constraint it fixes the strip vertically, whatever the root's height.
    auto height = NSLayoutConstraint::constraintWithItem(
        strip.get(), NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
        NSLayoutAttributeNotAnAttribute, 1, item.height);
    root->addConstraints({left, right, top, height});

    const CGFloat third = whole.size.width / 3;
    // Measured up from the bottom: on a 320 x 568 screen the row starts at 568 - 30 - 44 = 494,
    // below the strip's end at 74 + 408.9 = 482.9.
    const CGFloat y = whole.size.height - kTemplateButtonBottomGap - kTemplateButtonHeight;
    auto picture =
        makeTemplateSwitchButton(b, CGRect::make(0, y, third, kTemplateButtonHeight), "图片");
    auto font =
        makeTemplateSwitchButton(b, CGRect::make(third, y, third, kTemplateButtonHeight), "字体");
    auto alignment = makeTemplateSwitchButton(
        b, CGRect::make(2 * third, y, third, kTemplateButtonHeight), "对齐");
    for (const auto& button : {picture, font, alignment}) root->addSubview(button);

    // The outlets are weak, so the strip and the buttons live through the root view that holds
    // them as subviews. With an owner of another type the views are still built, and no outlet is
    // filled.
    if (auto* screen = dynamic_cast<ChooseTemplateViewController*>(owner)) {
        screen->mainCollectionView = strip;
        screen->collectionViewLayout = layout;
        screen->topImageButton = picture;
        screen->fontButton = font;
        screen->alignmentButton = alignment;
        screen->collectionViewLeftCons = left;
        screen->collectionViewRightCons = right;
    }
    return {root};
}

}  // namespace

ChooseTemplateViewController::ChooseTemplateViewController() : QVBaseViewController() {
    // The constructor runs for each screen, the registration is needed once: the builder receives
    // its owner as an argument and so serves later instances too. It has to be in place before the
    // view loads.
    if (!UINib::hasLayout(kLayoutFileName)) {
        UINib::registerLayout(kLayoutFileName, buildChooseTemplateLayout);
    }
}

ChooseTemplateViewController::~ChooseTemplateViewController() = default;

void ChooseTemplateViewController::viewDidLoad() {
    QVBaseViewController::viewDidLoad();
    addBackButton(*this);
    setAutomaticallyAdjustsScrollViewInsets(false);
    setTitle("『选择样式』");

    addRightTextButton(*this, "完成", UIFont::fontWithName("HelveticaNeue", 15),
                       UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    // Read back after addRightTextButton has put the item on the bar; the target is set on this
    // item, so the two steps can't change places.
    rightBarButtonItem_ = navigationItem()->rightBarButtonItem();
    if (rightBarButtonItem_) {
        rightBarButtonItem_->setTarget(this, &ChooseTemplateViewController::onTapDone);
    }

    // The order is the row order of the strip and the meaning of selectedTemplateIndex_. It is
    // filled before the strip gets its data source, because a row without a template is left
    // without card data.
    textTemplateArray_ = {TextCardLayoutType::vkvTextCardLayoutType(),
                          TextCardLayoutType::vkhTextCardLayoutType()};

    const CGFloat width = templateScreenWidth();
    const CGSize item = templateItemSize();
    if (auto layout = collectionViewLayout.lock()) {
        layout->setItemSize(item);
        layout->setMinimumLineSpacing(kItemSpacing);
        layout->setMinimumInteritemSpacing(0);
        layout->setSectionInset(UIEdgeInsets{});
        // One page is a preview and its gap, 269.53125 + 10 = 279.53125 on a 375-point screen, so
        // each stop puts the next preview where the last one stood.
        layout->setPagingWidth(item.width + kItemSpacing);
    }
    if (auto strip = mainCollectionView.lock()) {
        strip->setDataSource(this);
        strip->setDelegate(this);
        strip->registerNib(ChooseTemplateListCell::nib(), ChooseTemplateListCell::kReuseIdentifier);
        // Room on both sides for a preview to stand in the middle.
        const CGFloat side = (width - item.width) / 2;
        strip->setContentInset(UIEdgeInsets::make(0, side, 0, side));
        // The first preview stands in the middle, where the layout's first page is.
        strip->setContentOffset(CGPoint::make(-side, 0));
        // UIScrollView's own paging stops at multiples of the strip's width, 375 on that screen,
        // which would leave the second preview off the middle. The layout's paging width does the
        // work instead.
        strip->setPagingEnabled(false);
        strip->setClipsToBounds(true);
        strip->setBounces(false);
        if (auto navigation = navigationController()) {
            if (auto edge = edgePanGesture(*navigation)) {
                // A swipe from the screen's edge is offered to the back gesture first; the strip
                // scrolls only once that gesture has failed.
                strip->panGestureRecognizer()->requireGestureRecognizerToFail(edge);
            }
        }
    }
    if (auto button = topImageButton.lock()) {
        button->addTarget(this, &ChooseTemplateViewController::onTapTopImageButton,
                          UIControlEventTouchUpInside);
    }
    if (auto button = fontButton.lock()) {
        button->addTarget(this, &ChooseTemplateViewController::onTapFontButton,
                          UIControlEventTouchUpInside);
    }
    if (auto button = alignmentButton.lock()) {
        button->addTarget(this, &ChooseTemplateViewController::onTapAlignmentButton,
                          UIControlEventTouchUpInside);
    }
    // Matches the offset set above, which puts the first preview in the middle. An index given
    // through setSelectedTemplateIndex before the view loaded is overwritten here.
    selectedTemplateIndex_ = 0;
}

void ChooseTemplateViewController::didReceiveMemoryWarning() {
    QVBaseViewController::didReceiveMemoryWarning();
}

void ChooseTemplateViewController::viewDidAppear(bool animated) {
    QVBaseViewController::viewDidAppear(animated);
    if (auto button = topImageButton.lock()) {
        // Without a picture there is nothing whose shape could be switched. The button is only
        // ever disabled here, not enabled again.
        if (!textCard_ || !textCard_->tmpImage) button->setEnabled(false);
    }
    auto strip = mainCollectionView.lock();
    if (!strip) return;
    for (const auto& cell : strip->visibleCells()) {
        auto preview = std::dynamic_pointer_cast<ChooseTemplateListCell>(cell);
        const auto path = strip->indexPathForCell(*cell);
        if (preview && path && path->item() != 0) preview->showBlackMaskView(true);
    }
}

NSInteger ChooseTemplateViewController::numberOfSectionsInCollectionView(UICollectionView&) {
    return 1;
}

NSInteger ChooseTemplateViewController::collectionViewNumberOfItemsInSection(UICollectionView&,
                                                                             NSInteger) {
    // Has to stay equal to the size of textTemplateArray_, which viewDidLoad fills with two
    // presets.
    return 2;
}

std::shared_ptr<UICollectionViewCell>
ChooseTemplateViewController::collectionViewCellForItemAtIndexPath(UICollectionView& collectionView,
                                                                   const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ChooseTemplateListCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(
            ChooseTemplateListCell::kReuseIdentifier, indexPath));
    if (!cell) return nullptr;
    cell->setDelegate(this);
    const auto row = static_cast<size_t>(indexPath.item());
    if (textCard_ && row < textTemplateArray_.size()) {
        // The template goes into the shared card before the fill. The three attributed strings are
        // cleared because they may have been built for the other template or an earlier font or
        // alignment, and fillDataWithTextCard would otherwise find them still set.
        textCard_->textCardLayoutType = textTemplateArray_[row];
        textCard_->setAttributedTitle(nullptr);
        textCard_->setAttributedContent(nullptr);
        textCard_->setAttributedFromString(nullptr);
        if (auto preview = cell->basicTextCardView.lock()) preview->fillDataWithTextCard(textCard_);
    }
    // A reload (the font and alignment buttons) may hand a row the cell that showed the other
    // template, mask and all: the mask follows the row, and the chosen template's preview is
    // bright at once rather than dimmed.
    if (row == static_cast<size_t>(selectedTemplateIndex_))
        UIView::performWithoutAnimation([&cell] { cell->showBlackMaskView(false); });
    else
        cell->showBlackMaskView(true);
    return cell;
}

void ChooseTemplateViewController::scrollViewDidScroll(UIScrollView& scrollView) {
    auto strip = mainCollectionView.lock();
    if (!strip || &scrollView != strip.get()) return;
    const CGFloat offsetX = strip->contentOffset().x;
    const CGFloat middle = strip->center().x;
    std::shared_ptr<UICollectionViewCell> nearest;
    CGFloat nearestDistance = std::numeric_limits<CGFloat>::infinity();
    const auto cells = strip->visibleCells();
    for (const auto& cell : cells) {
        // A cell's centre is in content coordinates, so taking off the offset gives its place on
        // the screen. At rest on a 375-point screen the first is 134.765625 + 52.734375 = 187.5,
        // distance 0 from the middle, and the second is 279.53125 away.
        const CGFloat distance = std::fabs((cell->center().x - offsetX) - middle);
        // The strict comparison keeps the cell met first when two are equally far, so exactly one
        // preview is left bright.
        if (!nearest || distance < nearestDistance) {
            nearest = cell;
            nearestDistance = distance;
        }
    }
    if (!nearest) return;
    for (const auto& cell : cells) {
        if (auto preview = std::dynamic_pointer_cast<ChooseTemplateListCell>(cell)) {
            preview->showBlackMaskView(cell != nearest);
        }
    }
    // The choice follows the scroll position continuously, so a tap on "完成" in mid-scroll sends
    // the preview nearest the middle at that moment.
    if (const auto path = strip->indexPathForCell(*nearest)) {
        selectedTemplateIndex_ = static_cast<int>(path->item());
    }
}

void ChooseTemplateViewController::scrollViewWillEndDraggingWithVelocityTargetContentOffset(
    UIScrollView&, CGPoint, CGPoint*) {}

void ChooseTemplateViewController::onTapCell(ChooseTemplateListCell& cell) {
    auto strip = mainCollectionView.lock();
    if (!strip) return;
    if (const auto path = strip->indexPathForCell(cell)) {
        // The index is not touched here: the scroll's own scrollViewDidScroll calls change mask
        // and choice as the preview reaches the middle.
        strip->scrollToItemAtIndexPath(*path, UICollectionViewScrollPositionCenteredHorizontally,
                                       true);
    }
}

void ChooseTemplateViewController::onTapTopImageButton() {
    for (const auto& layoutType : textTemplateArray_) layoutType->switchTopImageType();
    // Both templates have just been switched together, so the first one answers for the pair; type
    // 1 is the rectangle.
    const bool rect = !textTemplateArray_.empty() && textTemplateArray_.front()->topImageType == 1;
    auto strip = mainCollectionView.lock();
    if (!strip) return;
    // The visible cards are reshaped in place, which a reload could not animate. A preview filled
    // later takes the shape from its template in the card.
    for (const auto& cell : strip->visibleCells()) {
        auto preview = std::dynamic_pointer_cast<ChooseTemplateListCell>(cell);
        auto card = preview ? preview->basicTextCardView.lock() : nullptr;
        if (!card) continue;
        UIView::animateWithDuration(0.25, [card, rect] { card->switchImageShapeToRect(rect); });
    }
}

void ChooseTemplateViewController::onTapFontButton() {
    for (const auto& layoutType : textTemplateArray_) layoutType->switchFont();
    // The new font reaches the previews only through a fresh cell fill, which also drops the
    // strings made with the old one.
    if (auto strip = mainCollectionView.lock()) strip->reloadData();
}

void ChooseTemplateViewController::onTapAlignmentButton() {
    for (const auto& layoutType : textTemplateArray_) layoutType->switchTextAlign();
    if (auto strip = mainCollectionView.lock()) strip->reloadData();
}

void ChooseTemplateViewController::onTapDone() {
    if (!textCard_ || textTemplateArray_.empty()) return;
    QVCircleLoadFullScreenView::showInWindow(view()->window(), 0.5);
    // A negative index turns into a huge unsigned value, so the one test below catches both ends:
    // -1 and 2 both fall back to template 0.
    const auto index = static_cast<size_t>(selectedTemplateIndex_);
    textCard_->textCardLayoutType =
        textTemplateArray_[index < textTemplateArray_.size() ? index : 0];

    // The screen stays alive until its request has ended, even when it was popped meanwhile.
    auto self = sharedFromThis<ChooseTemplateViewController>();
    auto success = [self](const Value& reply) { self->onSuccess(reply); };
    auto failure = [self](const ServerAPI::Failure& why) { self->onFailInOperaton(why); };
    // tmpImage is dereferenced in the first branch only, so a card without a picture has to take
    // the other request.
    if (textCard_->tmpImage) {
        ServerAPI::newtextcard(*textCard_, *textCard_->tmpImage, std::move(success),
                               std::move(failure));
    } else {
        ServerAPI::newtextcard_np(*textCard_, std::move(success), std::move(failure));
    }
}

// textCard_ is used without a test: onTapDone sends nothing without a card, and the card has to
// stay set until the reply.
void ChooseTemplateViewController::onSuccess(const Value& reply) {
    QVCircleLoadFullScreenView::hide();
    if (isEditMode_) {
        // The key window does not depend on this view, whose own window is null once the screen
        // has been popped while the request ran.
        QVTextNotificationView::initWithMessage(kEditDoneMessage, 0, 1, true)
            ->showInWindow(UIApplication::sharedApplication()->keyWindow(), kMessageDuration);
        const Value* picPath = reply.find("picpath");
        // Done before the notification, whose observers receive this same card. A reply with no
        // "picpath", or one that is not a string, clears the card's path.
        textCard_->setPicPath(picPath && picPath->isString() ? std::optional(picPath->asString())
                                                             : std::nullopt);
        NSNotificationCenter::defaultCenter()->postNotificationName(kEditTextCardDoneNotification,
                                                                    textCard_);
    } else {
        // The reply's data goes into the card first, so that the account manager is handed the
        // completed card.
        textCard_->fillDataAfterHttpNewTextCard(reply);
        AccountManager::sharedAccountManager()->didNewTextCard(*textCard_);
        GlobalToDo::addToDo(GlobalToDo::kJTUP, Value(1));
        GlobalToDo::addToDo(GlobalToDo::kDidAddCard, Value(1));
        GlobalToDo::addToDo(GlobalToDo::kUPPOA, Value(1));
    }
    // A screen popped before the reply has no navigation controller any more and asks for the
    // dismissal itself.
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true);
    } else {
        dismissViewControllerAnimated(true);
    }
}

void ChooseTemplateViewController::onFailInOperaton(const ServerAPI::Failure& failure) {
    // The overlay comes down before the message shows, so that "完成" can be tapped again.
    QVCircleLoadFullScreenView::hide();
    ServerFailureToast::show(failure, view()->window(), kMessageDuration);
}
