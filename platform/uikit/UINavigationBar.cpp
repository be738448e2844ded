/*
 * Keeps a stack of navigation items and lays out the top one as a title between bar buttons, with
 * a back button named after the item below. Changes to the items or the look mostly just store
 * state and ask for layout; layoutSubviews then reads it all and places the views. Direct changes
 * to the stack are refused while a controller manages the bar, and the controller uses its own
 * entry instead. Both routes meet in setShownItems, which keeps each item's link to its bar up to
 * date.
 */
#include "platform/uikit/UINavigationBar.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSLog.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/detail/BarViews.h"
#include "platform/uikit/detail/LayerRenderer.h"
#include "platform/uikit/detail/SystemTexts.h"

namespace {

constexpr CGFloat kHairline = 0.5;
constexpr CGFloat kTitleGap = 8;  // between the title and the nearest button

}  // namespace

UINavigationBar::UINavigationBar(const CGRect& frame) : UIView(frame) {
    setOpaque(false);
    background_ = std::make_shared<UIView>();
    background_->setUserInteractionEnabled(false);
    addSubview(background_);
    hairline_ = std::make_shared<UIView>();
    hairline_->setUserInteractionEnabled(false);
    hairline_->setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
    addSubview(hairline_);
    titleLabel_ = std::make_shared<detail::BarTitleView>();
    addSubview(titleLabel_);
    // Comes last because it colours background_, which must exist by then.
    updateBackground();
}

// Items refer to the bar by a ResponderRef, which reads null once the bar is gone.
UINavigationBar::~UINavigationBar() = default;

// --- Look

void UINavigationBar::updateBackground() {
    // A set tint is used as it is, whatever the style. Without one, a translucent Black bar gets
    // white 0.11 at alpha 0.85, and an opaque Default bar gets 0.97 at alpha 1.
    std::shared_ptr<UIColor> color = barTintColor_;
    if (!color) {
        const bool black = barStyle_ == UIBarStyleBlack;
        color =
            UIColor::colorWithWhite(black ? 0.11 : 0.97, translucent_ ? (black ? 0.85 : 0.9) : 1);
    }
    background_->setBackgroundColor(std::move(color));
    // A translucent bar softens what scrolls under it.
    detail::LayerRenderer::setBlursBackdrop(background_->layer(), translucent_);
    // The title's default colour follows the bar style and is chosen during layout, so a new look
    // needs a new layout.
    setNeedsLayout();
}

void UINavigationBar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    updateBackground();
}

void UINavigationBar::setBarTintColor(std::shared_ptr<UIColor> color) {
    barTintColor_ = std::move(color);
    updateBackground();
}

void UINavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    updateBackground();
}

void UINavigationBar::setTitleTextAttributes(TextAttributes attributes) {
    titleTextAttributes_ = std::move(attributes);
    setNeedsLayout();
}

void UINavigationBar::setBackgroundExtension(CGFloat extension) {
    // Marked before the comparison, so that even an extension of 0 counts as set and later layouts
    // no longer ask the delegate.
    extensionSet_ = true;
    if (extension == extension_) return;
    extension_ = extension;
    setNeedsLayout();
}

// --- Items

std::shared_ptr<UINavigationItem> UINavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<UINavigationItem> UINavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void UINavigationBar::setShownItems(Items items) {
    // Runs while items_ still holds the old list. An item that leaves loses its link only if it
    // still points to this bar; one already taken over by another bar keeps its new link.
    for (const auto& old : items_) {
        if (std::find(items.begin(), items.end(), old) == items.end() &&
            old->navigationBar() == this)
            old->setNavigationBar(nullptr);
    }
    items_ = std::move(items);
    for (const auto& item : items_) item->setNavigationBar(this);
    setNeedsLayout();
}

void UINavigationBar::setItems(Items items, bool) {
    assertMainThread();
    if (manager_) {
        NSLog(
            "UINavigationBar: the items of a bar that a navigation controller manages cannot "
            "be set directly");
        return;
    }
    // Null entries must go, because setShownItems and layout use each item without checking it.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    setShownItems(std::move(items));
}

void UINavigationBar::pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool) {
    assertMainThread();
    if (!item) return;
    if (manager_) {
        NSLog(
            "UINavigationBar: cannot push an item on a bar that a navigation controller "
            "manages");
        return;
    }
    if (std::find(items_.begin(), items_.end(), item) != items_.end()) {
        NSLog("UINavigationBar: the item is already on the bar");
        return;
    }
    // Keeps the bar alive until the method returns, even if a delegate call drops the last other
    // reference to it.
    auto keep = sharedFromThis<UINavigationBar>();
    auto delegate = delegate_.lock();
    if (delegate && !delegate->navigationBarShouldPushItem(*this, item)) return;
    // Copied after the delegate has answered, so changes it made to the stack are kept. items_
    // itself stays untouched for setShownItems to compare with.
    Items items = items_;
    items.push_back(item);
    setShownItems(std::move(items));
    if (delegate) delegate->navigationBarDidPushItem(*this, item);
}

std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItemAnimated(bool) {
    assertMainThread();
    if (manager_) {
        NSLog(
            "UINavigationBar: cannot pop an item of a bar that a navigation controller "
            "manages");
        return nullptr;
    }
    // This reference keeps the item alive after it has left items_, for the delegate call and the
    // caller.
    auto item = topItem();
    if (!item) return nullptr;
    auto keep = sharedFromThis<UINavigationBar>();
    auto delegate = delegate_.lock();
    if (delegate && !delegate->navigationBarShouldPopItem(*this, item)) return nullptr;
    Items items = items_;
    items.pop_back();
    setShownItems(std::move(items));
    if (delegate) delegate->navigationBarDidPopItem(*this, item);
    return item;
}

void UINavigationBar::setManagingController(UINavigationController* controller) {
    manager_ = ResponderRef<UINavigationController>(controller);
}

// Skips the manager check and the delegate questions that guard the public methods.
void UINavigationBar::setItemsFromController(Items items) { setShownItems(std::move(items)); }

void UINavigationBar::navigationItemDidChange(UINavigationItem& item) {
    auto top = topItem();
    auto back = backItem();
    // Only these two items can change what is drawn: the lower one supplies the back button's
    // text.
    if (&item == top.get() || &item == back.get()) setNeedsLayout();
}

// --- The back button

std::shared_ptr<UIBarButtonItem> UINavigationBar::backButtonItem() {
    // Made on first use and kept, so later layouts only change its title.
    if (!backButtonItem_) {
        backButtonItem_ = std::make_shared<UIBarButtonItem>("", UIBarButtonItemStylePlain);
        backButtonItem_->setTarget(this, &UINavigationBar::tapBackButton);
    }
    return backButtonItem_;
}

std::shared_ptr<UIView> UINavigationBar::backButtonView() const {
    return showsBackButton_ && backButtonItem_ ? backButtonItem_->viewIfLoaded() : nullptr;
}

std::string UINavigationBar::displayedTitle() const {
    auto top = topItem();
    // Read from the label, so a changed title appears here only after the next layout.
    return top && !top->titleView() ? titleLabel_->text() : std::string();
}

void UINavigationBar::tapBackButton() {
    assertMainThread();
    auto keep = sharedFromThis<UIView>();
    // A managing controller decides what happens to the stack; without one the bar pops its own
    // item, asking its delegate.
    if (UINavigationController* manager = manager_.get()) {
        manager->navigationBarBackButtonTapped();
        return;
    }
    popNavigationItemAnimated(true);
}

// --- Layout

CGSize UINavigationBar::sizeThatFits(CGSize size) const { return CGSize{size.width, kHeight}; }

void UINavigationBar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat w = b.size.width, h = b.size.height;

    CGFloat extension = extension_;
    if (!extensionSet_) {
        auto delegate = delegate_.lock();
        const bool attached =
            delegate && delegate->positionForBar(*this) == UIBarPositionTopAttached;
        extension = attached ? UIApplication::sharedApplication()->statusBarFrame().size.height : 0;
    }
    // With a 20-point status bar and a 44-point bar, the background starts at -20 and is 64 points
    // high.
    background_->setFrame(CGRect::make(0, -extension, w, h + extension));
    hairline_->setFrame(CGRect::make(0, h, w, kHairline));
    sendSubviewToBack(background_.get());

    std::vector<std::shared_ptr<UIView>> shown;
    // Puts one item at x and moves x on to the next free position. From the right, x is the item's
    // right edge: on a 320-point bar, items 30 and 40 wide start at 282 and 234, so the first one
    // is outermost.
    auto place = [&](const std::shared_ptr<UIBarButtonItem>& item, CGFloat& x, bool fromLeft) {
        if (item->isSystemItem() && item->systemItem() == UIBarButtonSystemItemFlexibleSpace)
            return;
        if (item->isSystemItem() && item->systemItem() == UIBarButtonSystemItemFixedSpace) {
            x += fromLeft ? item->width() : -item->width();
            return;
        }
        auto view = item->view();
        if (!view) return;
        // A custom view keeps the size it already has; other item views are asked for theirs.
        CGSize size = item->customView() ? view->bounds().size : view->sizeThatFits(b.size);
        const CGFloat left = fromLeft ? x : x - size.width;
        view->setFrame(
            CGRect::make(left, std::round((h - size.height) / 2), size.width, size.height));
        if (view->superviewPointer() != this) addSubview(view);
        shown.push_back(view);
        x += fromLeft ? size.width + kItemSpacing : -(size.width + kItemSpacing);
    };

    auto top = topItem();
    auto back = backItem();
    CGFloat leftEdge = kEdgeMargin;
    CGFloat rightEdge = w - kEdgeMargin;
    showsBackButton_ = false;
    if (top) {
        // Left items take the place of the back button, even when there is an item to go back to.
        if (!top->leftBarButtonItems().empty()) {
            for (const auto& item : top->leftBarButtonItems()) place(item, leftEdge, true);
        } else if (back && !top->hidesBackButton()) {
            auto button = backButtonItem();
            // Only the title of backBarButtonItem is used here; the tap still goes to
            // tapBackButton. If that title is empty the text is "Back", not the item's own title.
            std::string text =
                back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
            button->setTitle("\u2039 " + (text.empty() ? detail::systemText("Back") : text));
            place(button, leftEdge, true);
            showsBackButton_ = true;
        }
        for (const auto& item : top->rightBarButtonItems()) place(item, rightEdge, false);
    }
    // Takes out views of the last layout that were not placed again above. A view that has moved
    // to another parent since then is left alone.
    for (const auto& view : shownViews_) {
        if (view->superviewPointer() == this &&
            std::find(shown.begin(), shown.end(), view) == shown.end())
            view->removeFromSuperview();
    }

    // The title, centred, kept clear of the buttons.
    std::shared_ptr<UIView> titleView = top ? top->titleView() : nullptr;
    // An edge that has moved includes the spacing after its last button, which is taken back
    // before the title gap is added. A 60-point back button ends at 68 and leaves leftEdge at 76,
    // so minX is 76; with no buttons it is 8.
    const CGFloat minX = (leftEdge > kEdgeMargin ? leftEdge - kItemSpacing : 0) + kTitleGap;
    const CGFloat maxX = (rightEdge < w - kEdgeMargin ? rightEdge + kItemSpacing : w) - kTitleGap;
    if (titleView) {
        titleLabel_->setHidden(true);
        if (titleView->superviewPointer() != this) addSubview(titleView);
        shown.push_back(titleView);
    } else {
        titleLabel_->setHidden(!top);
        TextAttributes attributes = titleTextAttributes_;
        attributes.set(NSFontAttributeName,
                       detail::fontIn(attributes, UIFont::boldSystemFontOfSize(17)));
        attributes.set(
            NSForegroundColorAttributeName,
            detail::colorIn(attributes, barStyle_ == UIBarStyleBlack ? UIColor::whiteColor()
                                                                     : UIColor::blackColor()));
        titleLabel_->setText(top ? top->title() : std::string(), std::move(attributes));
        titleView = titleLabel_;
    }
    CGSize size =
        titleView == titleLabel_ ? titleLabel_->sizeThatFits(b.size) : titleView->bounds().size;
    // On a 320-point bar with minX 76 and maxX 312, a 200-point title keeps its width and would
    // centre at 60, so it moves to 76. A 280-point title is cut to 236.
    size.width = std::min(size.width, std::max<CGFloat>(0, maxX - minX));
    size.height = std::min(size.height, h);
    CGFloat x = (w - size.width) / 2;
    // The inner max keeps the upper bound from falling below minX when the buttons leave no room,
    // since std::clamp needs ordered bounds.
    x = std::clamp(x, minX, std::max(minX, maxX - size.width));
    titleView->setFrame(
        CGRect::make(std::round(x), std::round((h - size.height) / 2), size.width, size.height));
    // Remembered so that the next layout can take out what it no longer shows.
    shownViews_ = std::move(shown);
}
