/*
 * Builds one table row: a content view holding the style's labels and image, with optional
 * backgrounds, a separator and a delete button as its siblings in the cell. The labels and the
 * image view are made on first request, so layout has to cope with any of them missing. Selection
 * and highlight both end in updateSelectionLook, which shows or removes one shared background.
 * Touches and delete taps are passed on through table_, and a cell without a table drops them.
 * Frames are worked out in layoutSubviews from the current bounds, so whatever changes them asks
 * for layout.
 */
#include "platform/uikit/UITableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/UIFont.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITouch.h"

namespace {

// Space left of the image, between image and text, and at the right edge. Without an image, text
// in a content view 320 wide runs from 15 to 305.
constexpr CGFloat kMargin = 15;

// Highlights the labels and image views inside a view, as a highlighted cell shows them.
void highlightSubtree(UIView& view, bool highlighted) {
    // Goes down through the whole tree, so labels nested in a caller's own container views change
    // too.
    for (const auto& sub : view.subviews()) {
        if (auto* label = dynamic_cast<UILabel*>(sub.get())) label->setHighlighted(highlighted);
        if (auto* image = dynamic_cast<UIImageView*>(sub.get())) image->setHighlighted(highlighted);
        highlightSubtree(*sub, highlighted);
    }
}

}  // namespace

// The frame is only a starting size: layoutSubviews recomputes the inner frames from whatever
// bounds the cell has later.
UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRect::make(0, 0, 320, 44)),
      reuseIdentifier_(std::move(reuseIdentifier)),
      style_(style) {
    build();
}

UITableViewCell::UITableViewCell(const CGRect& frame) : UIView(frame) { build(); }

UITableViewCell::~UITableViewCell() = default;

// Both constructors need this, because later methods use contentView_ without a null check. The
// content view is clear so that backgrounds inserted behind it show through.
void UITableViewCell::build() {
    setBackgroundColor(UIColor::whiteColor());
    contentView_ = std::make_shared<UIView>(bounds());
    contentView_->setBackgroundColor(UIColor::clearColor());
    addSubview(contentView_);
}

// --- Style views

std::shared_ptr<UILabel> UITableViewCell::textLabel() {
    // A cell that never asks for the label has none, and layoutSubviews skips it. A new label has
    // no useful frame until the layout requested below.
    if (!textLabel_) {
        textLabel_ = std::make_shared<UILabel>();
        textLabel_->setFont(
            UIFont::systemFontOfSize(style_ == UITableViewCellStyleValue2 ? 12 : 17));
        textLabel_->setBackgroundColor(UIColor::clearColor());
        textLabel_->setHighlightedTextColor(UIColor::whiteColor());
        if (style_ == UITableViewCellStyleValue2)
            textLabel_->setTextAlignment(NSTextAlignment::Right);
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel() {
    // The default style has no second label, so callers have to expect nullptr here.
    if (style_ == UITableViewCellStyleDefault) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<UILabel>();
        const bool small = style_ == UITableViewCellStyleSubtitle;
        detailTextLabel_->setFont(UIFont::systemFontOfSize(small ? 12 : 17));
        detailTextLabel_->setBackgroundColor(UIColor::clearColor());
        detailTextLabel_->setHighlightedTextColor(UIColor::whiteColor());
        if (style_ == UITableViewCellStyleValue1) {
            detailTextLabel_->setTextAlignment(NSTextAlignment::Right);
            detailTextLabel_->setTextColor(UIColor::grayColor());
        }
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<UIImageView> UITableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<UIImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

// --- Backgrounds and selection

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> view) {
    // Setting the same view again must not take it out and reinsert it. A null view just removes
    // the old one.
    if (backgroundView_ == view) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // Index 0 puts it behind everything, including a selected background that is already
        // showing.
        insertSubviewAtIndex(backgroundView_, 0);
    }
}

std::shared_ptr<UIView> UITableViewCell::selectedBackgroundView() {
    // Making the default view does not show it; updateSelectionLook inserts it when needed. After
    // setSelectedBackgroundView(nullptr) the next call here makes the grey default again.
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = std::make_shared<UIView>(bounds());
        selectedBackgroundView_->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    }
    return selectedBackgroundView_;
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
    if (selectedBackgroundView_ == view) return;
    // The old view has to leave before the pointer changes, since updateSelectionLook knows only
    // the current one. That call then inserts the new view at once if the cell is selected or
    // highlighted.
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateSelectionLook();
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    updateSelectionLook();
}

// The second argument is ignored: the look changes at once, without animation.
void UITableViewCell::setSelected(bool selected, bool) {
    assertMainThread();
    if (selected_ == selected) return;
    selected_ = selected;
    updateSelectionLook();
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    assertMainThread();
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    updateSelectionLook();
}

// Either state is enough to show the background, so a selected cell keeps it when its highlight
// ends. With selection style None neither shows, and the labels stay in their normal look as well.
void UITableViewCell::updateSelectionLook() {
    const bool shown =
        (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyleNone;
    if (shown) {
        auto view = selectedBackgroundView();
        // When a highlighted cell also becomes selected this runs twice; the check keeps the view
        // from being inserted again.
        if (view->superviewPointer() != this) {
            view->setFrame(bounds());
            if (backgroundView_ && backgroundView_->superviewPointer() == this)
                insertSubviewAboveSubview(view, backgroundView_.get());
            else
                insertSubviewAtIndex(view, 0);
        }
    } else if (selectedBackgroundView_ && selectedBackgroundView_->superviewPointer() == this) {
        // The view is detached but kept, ready for the next selection.
        selectedBackgroundView_->removeFromSuperview();
    }
    highlightSubtree(*contentView_, shown);
}

// --- Separator and delete button (set by the table)

void UITableViewCell::configureSeparator(bool shown, const std::shared_ptr<UIColor>& color,
                                         const UIEdgeInsets& inset) {
    // The separator is hidden, not destroyed, so a later call can show it again.
    if (!shown) {
        if (separator_) separator_->setHidden(true);
        return;
    }
    if (!separator_) {
        separator_ = std::make_shared<UIView>();
        separator_->setUserInteractionEnabled(false);
        addSubview(separator_);
    }
    separator_->setHidden(false);
    separator_->setBackgroundColor(color);
    // The colour applies directly, but the inset is read only in layoutSubviews, so a new inset
    // needs a layout pass.
    if (separatorInset_ != inset) {
        separatorInset_ = inset;
        setNeedsLayout();
    }
}

void UITableViewCell::showDeleteButton(const std::string& title, bool animated) {
    // A button already showing stays as it is, with its first title.
    if (deleteButton_) return;
    const CGRect b = bounds();
    // Starts just beyond the right edge, so the slide brings it in while the content moves left by
    // the same width.
    deleteButton_ = std::make_shared<UIButton>(
        CGRect::make(b.size.width, 0, kDeleteButtonWidth, b.size.height));
    deleteButton_->setBackgroundColor(UIColor::redColor());
    deleteButton_->setTitle(title, UIControlStateNormal);
    deleteButton_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    deleteButton_->addTarget(this, &UITableViewCell::deleteTapped, UIControlEventTouchUpInside);
    insertSubviewAboveSubview(deleteButton_, contentView_.get());
    // The button's end frame and the content's left shift match what layoutSubviews sets while
    // deleteButton_ exists, so a later layout pass does not undo the slide.
    auto slide = [this, b] {
        deleteButton_->setFrame(
            CGRect::make(b.size.width - kDeleteButtonWidth, 0, kDeleteButtonWidth, b.size.height));
        contentView_->setFrame(CGRect::make(-kDeleteButtonWidth, 0, b.size.width, b.size.height));
    };
    if (animated)
        UIView::animateWithDuration(kDeleteButtonDuration, slide);
    else
        slide();
}

void UITableViewCell::hideDeleteButton(bool animated) {
    if (!deleteButton_) return;
    // The member is emptied before the slide starts: layoutSubviews then stops shifting the
    // content, and showDeleteButton can make a new button while the old one is still sliding out.
    auto button = std::move(deleteButton_);
    deleteButton_.reset();
    const CGRect b = bounds();
    auto slide = [this, button, b] {
        button->setFrame(CGRect::make(b.size.width, 0, kDeleteButtonWidth, b.size.height));
        contentView_->setFrame(b);
    };
    // resetForQueue takes this path, so the button is already detached when it returns.
    if (!animated) {
        slide();
        button->removeFromSuperview();
        return;
    }
    // The completion lives in the button's own animations: it holds the button weakly so
    // that an animation that never ends cannot keep the button (and the cell) alive.
    std::weak_ptr<UIButton> weakButton = button;
    UIView::animateWithDuration(kDeleteButtonDuration, 0, 0, slide, [weakButton](bool) {
        if (auto strongButton = weakButton.lock()) strongButton->removeFromSuperview();
    });
}

void UITableViewCell::deleteTapped() {
    if (UITableView* table = table_.get()) table->deleteButtonTapped(*this);
}

// Uses the setters so that the selected background and the label highlights are undone too.
// Clearing touchDown_ makes the cell ignore the rest of a touch that was under way, which would
// otherwise be reported for whatever row the cell shows next.
void UITableViewCell::resetForQueue() {
    hideDeleteButton(false);
    touchDown_ = false;
    setHighlighted(false, false);
    setSelected(false, false);
}

// --- Layout

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    const CGFloat shift = deleteButton_ ? -kDeleteButtonWidth : 0;
    // Only the content gives up the reserved strip at the right; backgrounds and separator still
    // span the full width.
    const CGFloat contentWidth = std::max<CGFloat>(0, b.size.width - indexReserve_);
    contentView_->setFrame(CGRect::make(shift, 0, contentWidth, b.size.height));
    if (deleteButton_)
        deleteButton_->setFrame(
            CGRect::make(b.size.width - kDeleteButtonWidth, 0, kDeleteButtonWidth, b.size.height));
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    if (separator_) {
        // One device pixel: at scale 2 the line is 0.5 points high. A scale below 1 counts as 1.
        const CGFloat hairline = 1 / std::max<CGFloat>(UIScreen::mainScreen()->scale(), 1);
        separator_->setFrame(CGRect::make(
            separatorInset_.left, b.size.height - hairline,
            std::max<CGFloat>(0, b.size.width - separatorInset_.left - separatorInset_.right),
            hairline));
        // Views added later would otherwise cover the line.
        bringSubviewToFront(separator_.get());
    }

    // The style's views, inside the content view.
    const CGFloat w = contentWidth, h = b.size.height;
    CGFloat x = kMargin;
    if (imageView_ && imageView_->image()) {
        const CGSize s = imageView_->image()->size();
        // Images are shrunk to the row height but never enlarged. A 60 by 88 image in a row 44
        // high gets side 44 and width 30, and the text then starts at 15 + 30 + 15 = 60.
        const CGFloat side = std::min(s.height, h);
        const CGFloat iw = s.height > 0 ? s.width * side / s.height : 0;
        imageView_->setFrame(CGRect::make(x, (h - side) / 2, iw, side));
        x += iw + kMargin;
    } else if (imageView_) {
        // An image view without an image takes no room, so the text still starts at the margin.
        imageView_->setFrame(CGRectZero);
    }
    const CGFloat right = w - kMargin;
    const CGFloat available = std::max<CGFloat>(0, right - x);
    switch (style_) {
        case UITableViewCellStyleDefault:
            if (textLabel_) textLabel_->setFrame(CGRect::make(x, 0, available, h));
            break;
        case UITableViewCellStyleValue1: {
            // The text takes the width it needs and the detail gets the rest. With w 320, no image
            // and a text 100 wide, the detail starts at 15 + 100 + 8 = 123 and is 182 wide. An
            // empty text also drops the gap of 8.
            CGFloat textWidth = 0;
            if (textLabel_) {
                textWidth = std::min(available, textLabel_->sizeThatFits({available, h}).width);
                textLabel_->setFrame(CGRect::make(x, 0, textWidth, h));
            }
            if (detailTextLabel_) {
                const CGFloat left = x + textWidth + (textWidth > 0 ? 8 : 0);
                detailTextLabel_->setFrame(
                    CGRect::make(left, 0, std::max<CGFloat>(0, right - left), h));
            }
            break;
        }
        case UITableViewCellStyleValue2: {
            // A fixed text column, so details line up across rows: without an image they start at
            // 15 + 67 + 6 = 88.
            const CGFloat textWidth = std::min<CGFloat>(67, available);
            if (textLabel_) textLabel_->setFrame(CGRect::make(x, 0, textWidth, h));
            if (detailTextLabel_) {
                const CGFloat left = x + textWidth + 6;
                detailTextLabel_->setFrame(
                    CGRect::make(left, 0, std::max<CGFloat>(0, right - left), h));
            }
            break;
        }
        case UITableViewCellStyleSubtitle: {
            // Each label as tall as its text (a text label of several lines included), the
            // pair centred in the cell; without a detail text the text label fills the cell.
            const bool detail = detailTextLabel_ && !detailTextLabel_->text().empty();
            // The detail is measured first and the text gets only what is left. In a row 44 high
            // with a detail of 15 and a text of 21, top is floor(8 / 2) = 4, the text spans 4 to
            // 25 and the detail 25 to 40.
            const CGFloat detailHeight =
                detail ? std::min(h, detailTextLabel_->sizeThatFits({available, 0}).height) : 0;
            CGFloat textHeight = 0;
            if (textLabel_)
                textHeight = detail ? std::min(h - detailHeight,
                                               textLabel_->sizeThatFits({available, 0}).height)
                                    : h;
            const CGFloat top = std::floor((h - textHeight - detailHeight) / 2);
            if (textLabel_) textLabel_->setFrame(CGRect::make(x, top, available, textHeight));
            if (detailTextLabel_)
                detailTextLabel_->setFrame(
                    CGRect::make(x, top + textHeight, available, detailHeight));
            break;
        }
    }
    UIView::layoutSubviews();
}

// --- Touches: the table turns them into highlight and selection

void UITableViewCell::touchesBegan(const UITouchSet&, const UIEvent*) {
    touchDown_ = true;
    if (UITableView* table = table_.get()) table->cellTouchBegan(*this);
}

void UITableViewCell::touchesMoved(const UITouchSet& touches, const UIEvent*) {
    // Leaving the bounds ends the highlight, and coming back does not restore it. touchDown_ stays
    // set, so the release is still reported to the table, as inside or outside by where it
    // happens.
    if (!touchDown_ || touches.empty() || !highlighted_) return;
    if (!bounds().contains(touches.front()->locationInView(this))) setHighlighted(false, false);
}

void UITableViewCell::touchesEnded(const UITouchSet& touches, const UIEvent*) {
    // Ignores the end of a touch that was cancelled, or dropped by resetForQueue.
    if (!touchDown_) return;
    touchDown_ = false;
    const bool inside =
        !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    if (UITableView* table = table_.get()) table->cellTouchEnded(*this, inside);
}

void UITableViewCell::touchesCancelled(const UITouchSet&, const UIEvent*) {
    if (!touchDown_) return;
    touchDown_ = false;
    if (UITableView* table = table_.get()) table->cellTouchCancelled(*this);
}
