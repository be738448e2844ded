/*
 * Builds, shows and takes away a modal box of buttons in two layouts, chosen by kind_. Presenting
 * sizes the view to its container, builds the panels from the stored strings and indexes, and
 * animates them from their hidden place to their shown one; a tap reports the click and then takes
 * the same path as a dismissal from code. The visible_ flag ties these together: it is set before
 * the first hook and cleared before the dismissal hooks, so repeated or nested calls fall out
 * early. Titles and indexes must be set before presenting, because the panels are not rebuilt
 * while shown.
 */
#include "platform/uikit/detail/ModalChoiceView.h"

#include <algorithm>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"

namespace detail {

namespace {

constexpr CGFloat kAlertWidth = 270;
constexpr CGFloat kAlertRow = 44;
constexpr CGFloat kSheetRow = 57;
constexpr CGFloat kChoiceMargin = 8;

std::shared_ptr<UIColor> separatorColor() { return UIColor::colorWithWhite(0.8, 1); }

std::shared_ptr<UIView> line(const CGRect& frame) {
    auto v = std::make_shared<UIView>(frame);
    v->setBackgroundColor(separatorColor());
    return v;
}

std::shared_ptr<UILabel> label(const std::string& text, std::shared_ptr<UIFont> font,
                               std::shared_ptr<UIColor> color, CGFloat x, CGFloat y, CGFloat w) {
    auto l = std::make_shared<UILabel>();
    l->setFont(std::move(font));
    l->setTextColor(std::move(color));
    l->setTextAlignment(NSTextAlignment::Center);
    // Zero lifts the line limit, so long text wraps at width w and the measured height below
    // covers all its lines.
    l->setNumberOfLines(0);
    l->setText(text);
    const CGSize size = l->sizeThatFits({w, 0});
    l->setFrame(CGRect::make(x, y, w, size.height));
    return l;
}

}  // namespace

ModalChoiceView::ModalChoiceView(Kind kind) : UIView(CGRectZero), kind_(kind) {
    setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
}

ModalChoiceView::~ModalChoiceView() = default;

void ModalChoiceView::setTitle(std::string title) { title_ = std::move(title); }

void ModalChoiceView::setMessage(std::string message) { message_ = std::move(message); }

NSInteger ModalChoiceView::addButtonWithTitle(std::string title) {
    titles_.push_back(std::move(title));
    return static_cast<NSInteger>(titles_.size()) - 1;
}

std::string ModalChoiceView::buttonTitleAtIndex(NSInteger index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return titles_[static_cast<size_t>(index)];
}

void ModalChoiceView::setCancelButtonIndex(NSInteger index) {
    // The range is checked against the buttons added so far, so the index must be set after its
    // button: asking for 1 with a single button stores -1, no cancel button.
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
}

NSInteger ModalChoiceView::firstOtherButtonIndex() const {
    // The destructive index is stored unchecked, but one out of range simply matches no button
    // here.
    for (NSInteger i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    }
    return -1;
}

std::shared_ptr<UIButton> ModalChoiceView::buttonAtIndex(NSInteger index) const {
    // Checked against buttons_ and not titles_, since buttons_ is empty before the first build and
    // again after a dismissal, while the titles stay.
    if (index < 0 || static_cast<size_t>(index) >= buttons_.size()) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

// --- Appearance

void ModalChoiceView::build() {
    // A view may be presented again after it has gone, so the panels of the previous appearance
    // are taken out first; otherwise they would pile up under the new ones.
    if (panel_) panel_->removeFromSuperview();
    if (cancelPanel_) cancelPanel_->removeFromSuperview();
    panel_.reset();
    cancelPanel_.reset();
    // Slots are made up front because buttons are created in display order, yet stored by index.
    buttons_.assign(titles_.size(), nullptr);

    const bool alert = kind_ == Kind::Alert;
    const CGFloat width =
        alert ? kAlertWidth : std::max<CGFloat>(0, bounds().width() - 2 * kChoiceMargin);
    const CGFloat row = alert ? kAlertRow : kSheetRow;
    auto makeButton = [&](NSInteger index, const CGRect& frame) {
        auto button = std::make_shared<UIButton>(frame);
        button->setBackgroundColor(UIColor::whiteColor());
        button->setTitle(titles_[static_cast<size_t>(index)], UIControlStateNormal);
        const bool destructive = index == destructiveIndex_;
        button->setTitleColor(destructive ? UIColor::colorWithRed(1, 59.0 / 255, 48.0 / 255, 1)
                                          : UIColor::colorWithRed(0, 122.0 / 255, 1, 1),
                              UIControlStateNormal);
        const CGFloat size = alert ? 17 : 20;
        button->titleLabel()->setFont(index == cancelIndex_ ? UIFont::boldSystemFontOfSize(size)
                                                            : UIFont::systemFontOfSize(size));
        // The view owns the button and the button owns this handler, so capturing a shared_ptr to
        // the view would make a cycle that keeps all of them alive. The reference is tested on
        // each tap instead.
        ResponderRef<ModalChoiceView> self(this);
        button->addTarget(
            [self, index](UIControl&, const UIEvent*) {
                if (ModalChoiceView* v = self.get()) v->tapButtonAtIndex(index);
            },
            UIControlEventTouchUpInside);
        buttons_[static_cast<size_t>(index)] = button;
        return button;
    };

    // The buttons in the order the panel shows them: the others by index, cancel apart.
    std::vector<NSInteger> order;
    for (NSInteger i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_) order.push_back(i);
    }

    auto panel = std::make_shared<UIView>();
    panel->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    panel->layer()->setCornerRadius(alert ? 7 : 12);
    panel->setClipsToBounds(true);
    // y runs down the panel as the bottom of what has been placed. An alert with a title 20 high
    // and a message 16 high goes 20, 40, 44, 60, then 80 where the buttons start.
    CGFloat y = alert ? 20 : 0;
    if (!title_.empty()) {
        auto t = label(
            title_, alert ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(13),
            alert ? UIColor::blackColor() : UIColor::grayColor(), 16, alert ? y : 14, width - 32);
        panel->addSubview(t);
        y = t->frame().maxY() + (alert ? 0 : 14);
    }
    if (!message_.empty()) {
        if (!title_.empty()) y += 4;
        auto m =
            label(message_, UIFont::systemFontOfSize(13), UIColor::blackColor(), 16, y, width - 32);
        panel->addSubview(m);
        y = m->frame().maxY();
    }
    if (alert) y += 20;

    if (alert && numberOfButtons() == 2) {
        // Two buttons share one row, cancel on the left.
        const NSInteger left = cancelIndex_ >= 0 ? cancelIndex_ : 0;
        // With two buttons the indexes are 0 and 1, so 1 - left is the other one: cancel at 1 puts
        // button 1 left and button 0 right.
        const NSInteger right = 1 - left;
        panel->addSubview(line(CGRect::make(0, y, width, 0.5)));
        // Each button gives up a quarter point at the middle, leaving a half-point gap for the
        // upright line: at width 270 both are 134.75 wide and the line starts at 134.75.
        panel->addSubview(makeButton(left, CGRect::make(0, y + 0.5, width / 2 - 0.25, row)));
        panel->addSubview(
            makeButton(right, CGRect::make(width / 2 + 0.25, y + 0.5, width / 2 - 0.25, row)));
        panel->addSubview(line(CGRect::make(width / 2 - 0.25, y, 0.5, row + 0.5)));
        y += row + 0.5;
    } else {
        // In a stacked alert the cancel button comes last whatever its index; a sheet leaves it
        // out of this panel and gives it its own below.
        if (alert && cancelIndex_ >= 0) order.push_back(cancelIndex_);
        for (NSInteger index : order) {
            // A sheet without title or message starts at y = 0 and so gets no line above its first
            // button: three buttons make 3 * 57 + 2 * 0.5 = 172.
            if (y > 0) {
                panel->addSubview(line(CGRect::make(0, y, width, 0.5)));
                y += 0.5;
            }
            panel->addSubview(makeButton(index, CGRect::make(0, y, width, row)));
            y += row;
        }
    }
    panel->setFrame(CGRect::make(0, 0, width, y));
    // A sheet whose only button is cancel, with no text, has nothing to put here; panel_ then
    // stays null and placePanel leaves out its height and margin.
    if (y > 0) {
        panel_ = panel;
        addSubview(panel_);
    }
    if (!alert && cancelIndex_ >= 0) {
        cancelPanel_ = std::make_shared<UIView>(CGRect::make(0, 0, width, row));
        cancelPanel_->layer()->setCornerRadius(12);
        cancelPanel_->setClipsToBounds(true);
        cancelPanel_->addSubview(makeButton(cancelIndex_, CGRect::make(0, 0, width, row)));
        addSubview(cancelPanel_);
    }
}

// Puts the panel where it shows (shown) or where it comes from and goes to.
void ModalChoiceView::placePanel(bool shown) {
    const CGRect b = bounds();
    if (kind_ == Kind::Alert) {
        // An alert stands in the same place shown or hidden; only its alpha changes.
        if (!panel_) return;
        const CGSize size = panel_->bounds().size;
        panel_->setFrame(CGRect::make(b.midX() - size.width / 2, b.midY() - size.height / 2,
                                      size.width, size.height));
        return;
    }
    const CGFloat cancelHeight = cancelPanel_ ? cancelPanel_->bounds().size.height : 0;
    const CGFloat panelHeight = panel_ ? panel_->bounds().size.height : 0;
    // Far enough to clear the bottom edge. In a view 568 high, panels of 172 and 57 with three
    // margins give 253: the upper panel's top moves from 323 to 576, 8 past the edge.
    const CGFloat total =
        cancelHeight + panelHeight + kChoiceMargin * (cancelPanel_ && panel_ ? 3 : 2);
    const CGFloat drop = shown ? 0 : total;
    CGFloat bottom = b.maxY() - kChoiceMargin + drop;
    if (cancelPanel_) {
        cancelPanel_->setFrame(CGRect::make(b.minX() + kChoiceMargin, bottom - cancelHeight,
                                            cancelPanel_->bounds().size.width, cancelHeight));
        bottom -= cancelHeight + kChoiceMargin;
    }
    if (panel_) {
        panel_->setFrame(CGRect::make(b.minX() + kChoiceMargin, bottom - panelHeight,
                                      panel_->bounds().size.width, panelHeight));
    }
}

bool ModalChoiceView::present(UIView& container) {
    assertMainThread();
    auto self = sharedFromThis<ModalChoiceView>();
    // A view still sliding out is no longer visible but has a superview, so it is refused too, and
    // its pending finish cannot take away a new appearance.
    if (visible_ || superviewPointer() || !self) return false;
    visible_ = true;
    // The starting state must apply at once, even when the caller is inside an animation block, or
    // the appearance would have no fixed place to start from.
    UIView::performWithoutAnimation([&] {
        setFrame(container.bounds());
        setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        build();
        setAlpha(0);
        placePanel(false);
    });
    // The hook runs before the view joins the container, so a dismissal from inside it finds no
    // superview and finishes at once, without animation.
    willPresent();
    if (!visible_) return true;  // dismissed from inside willPresent
    container.addSubview(self);
    UIView::animateWithDuration(
        kAnimationDuration, 0, 0,
        [this] {
            setAlpha(1);
            placePanel(true);
        },
        [self](bool) {
            // A dismissal during the slide in has already cleared visible_, and didPresent must
            // not follow willDismiss.
            if (self->visible_) self->didPresent();
        });
    return true;
}

void ModalChoiceView::layoutSubviews() {
    UIView::layoutSubviews();
    // During the slide out visible_ is already false, so a layout pass keeps the panels at their
    // hidden place and does not pull them back.
    placePanel(visible_);
}

// --- Dismissal

void ModalChoiceView::tapButtonAtIndex(NSInteger index) {
    assertMainThread();
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    // Holds the view through the hook, which may drop its owner's last reference. If the hook
    // dismisses the view itself, the call below finds visible_ false and does nothing.
    auto self = sharedFromThis<ModalChoiceView>();
    clicked(index);
    dismissWithClickedButtonIndex(index, true);
}

void ModalChoiceView::dismissWithClickedButtonIndex(NSInteger index, bool animated) {
    assertMainThread();
    if (!visible_) return;
    // Cleared before the hook, so a dismissal called from willDismiss returns early and the hooks
    // run once per appearance.
    visible_ = false;
    auto self = sharedFromThis<ModalChoiceView>();
    willDismiss(index);
    // Removal may drop the container's reference, the last one; the captured self keeps the view
    // alive through the clearing and didDismiss.
    auto finish = [self, index] {
        self->removeFromSuperview();
        self->buttons_.clear();
        self->didDismiss(index);
    };
    if (!animated || !superviewPointer()) {
        finish();
        return;
    }
    UIView::animateWithDuration(
        kAnimationDuration, 0, 0,
        [this] {
            setAlpha(0);
            placePanel(false);
        },
        [finish](bool) { finish(); });
}

}  // namespace detail
