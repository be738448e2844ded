/*
 * Draws a button from three subviews (background, image, title label) fed by per-state value maps.
 * Setters write a map and call refresh, which resolves the values for the current state, pushes
 * them into the subviews and asks for layout; state and tint changes take the same path. Layout
 * then measures what the subviews hold, so refresh has to run before the rectangles are computed.
 * The image and title rectangles are computed separately but from the same widths, which is what
 * keeps the two side by side.
 */
#include "platform/uikit/UIButton.h"

#include <algorithm>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/MainThread.h"

namespace {

// The image with a dark veil over its opaque parts: how a custom button shows a pressed
// image for which no highlighted image was set.
std::shared_ptr<UIImage> darkened(const std::shared_ptr<UIImage>& image) {
    if (!image) return nullptr;
    // One cached result: a button redraws the same image on every press.
    static std::weak_ptr<UIImage> lastSource;
    // The source is held weakly, so an expired image cannot match a new one; the result is held
    // strongly until another image replaces it.
    static std::shared_ptr<UIImage> lastResult;
    if (lastSource.lock() == image && lastResult) return lastResult;
    const CGSize size = image->size();
    UIGraphics::beginImageContextWithOptions(size, false, image->scale());
    // Starts as the plain image, which is what shows if no context or no rendered image can be
    // had.
    std::shared_ptr<UIImage> result = image;
    if (auto context = UIGraphics::getCurrentContext()) {
        image->drawInRect(CGRect{CGPointZero, size});
        // Source-atop paints only where the image already has coverage, so transparent parts stay
        // transparent. Black at 0.33 leaves 67% of the brightness: an opaque white pixel becomes a
        // grey of 0.67.
        context->setBlendMode(kCGBlendModeSourceAtop);
        context->setGrayFillColor(0, 0.33);
        context->fillRect(CGRect{CGPointZero, size});
        if (auto made = UIGraphics::getImageFromCurrentImageContext()) {
            // The rendered copy does not carry the cap insets over by itself; without them a
            // stretchable background would have its corners stretched while pressed.
            result =
                image->capInsets() != UIEdgeInsetsZero
                    ? made->resizableImageWithCapInsets(image->capInsets(), image->resizingMode())
                    : made;
        }
    }
    UIGraphics::endImageContext();
    lastSource = image;
    lastResult = result;
    return result;
}

// Where a part (or the image-and-title group) of a given length starts along one axis of
// the content rectangle: centred parts move by half the difference of the opposite insets,
// edge-aligned ones by the inset at their edge. alignment: 0 centre, 1 leading, 2 trailing.
CGFloat placeAlong(CGFloat start, CGFloat length, CGFloat part, CGFloat leadInset,
                   CGFloat trailInset, int alignment) {
    // With start 0, length 100, part 40, a leading inset of 10 and a trailing one of 0: leading
    // gives 10, trailing gives 60, and centred gives 30 + 5 = 35.
    switch (alignment) {
        case 1:
            return start + leadInset;
        case 2:
            return start + length - part - trailInset;
        default:
            return start + (length - part) / 2 + (leadInset - trailInset) / 2;
    }
}

}  // namespace

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    return std::make_shared<UIButton>(type, CGRectZero);
}

UIButton::UIButton(const CGRect& frame) : UIButton(UIButtonTypeCustom, frame) {}

UIButton::UIButton(UIButtonType type, const CGRect& frame) : UIControl(frame), type_(type) {
    build();
}

UIButton::~UIButton() = default;

void UIButton::build() {
    setOpaque(false);
    backgroundView_ = std::make_shared<UIImageView>();
    // Subviews draw in the order they are added, so the background must come first, then the
    // image, then the title.
    addSubview(backgroundView_);
    imageView_ = std::make_shared<UIImageView>();
    // The image fills whatever frame layout gives it, which may be smaller than the image or, with
    // fill alignment, of another height.
    imageView_->setContentMode(UIViewContentModeScaleToFill);
    addSubview(imageView_);
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setFont(UIFont::systemFontOfSize(15));
    titleLabel_->setLineBreakMode(NSLineBreakMode::ByTruncatingMiddle);
    addSubview(titleLabel_);
    refresh();
}

// --- Per-state values

template <class V>
const V* UIButton::lookUp(const PerState<V>& values, unsigned state) {
    // Tries the exact state mask, then normal, and never a part of the mask: a button both
    // highlighted and disabled does not use the value set for highlighted alone. The pointer leads
    // into the map, so it holds only until that entry is removed.
    auto it = values.find(state);
    if (it != values.end()) return &it->second;
    it = values.find(UIControlStateNormal);
    return it != values.end() ? &it->second : nullptr;
}

void UIButton::setTitle(std::string title, unsigned state) {
    // An empty string is stored as a value of its own, so it hides the title in that state instead
    // of falling back to the normal one.
    titles_[state] = std::move(title);
    refresh();
}

std::optional<std::string> UIButton::titleForState(unsigned state) const {
    auto it = titles_.find(state);
    if (it == titles_.end()) return std::nullopt;
    return it->second;
}

void UIButton::setTitleColor(std::shared_ptr<UIColor> color, unsigned state) {
    // A null colour removes the entry, so the state falls back to the normal value again; a stored
    // null would block the fallback.
    if (color) {
        titleColors_[state] = std::move(color);
    } else {
        titleColors_.erase(state);
    }
    refresh();
}

std::shared_ptr<UIColor> UIButton::titleColorForState(unsigned state) const {
    if (const auto* c = lookUp(titleColors_, state)) return *c;
    if (type_ == UIButtonTypeCustom) return UIColor::whiteColor();
    // Disabled is tested before highlighted, so a button in both states shows grey and not the
    // faded tint.
    if (state & UIControlStateDisabled) return UIColor::colorWithWhite(0.56, 1);
    auto tint = tintColor();
    return state & UIControlStateHighlighted ? tint->colorWithAlphaComponent(0.2) : tint;
}

void UIButton::setTitleShadowColor(std::shared_ptr<UIColor> color, unsigned state) {
    if (color) {
        titleShadowColors_[state] = std::move(color);
    } else {
        titleShadowColors_.erase(state);
    }
    refresh();
}

std::shared_ptr<UIColor> UIButton::titleShadowColorForState(unsigned state) const {
    const auto* c = lookUp(titleShadowColors_, state);
    return c ? *c : nullptr;
}

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state) {
    if (image) {
        images_[state] = std::move(image);
    } else {
        images_.erase(state);
    }
    refresh();
}

std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const {
    const auto* i = lookUp(images_, state);
    return i ? *i : nullptr;
}

void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state) {
    if (image) {
        backgroundImages_[state] = std::move(image);
    } else {
        backgroundImages_.erase(state);
    }
    refresh();
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned state) const {
    const auto* i = lookUp(backgroundImages_, state);
    return i ? *i : nullptr;
}

std::optional<std::string> UIButton::currentTitle() const {
    const auto* t = lookUp(titles_, state());
    if (!t) return std::nullopt;
    return *t;
}

std::shared_ptr<UIColor> UIButton::currentTitleColor() const { return titleColorForState(state()); }

std::shared_ptr<UIImage> UIButton::currentImage() const { return imageForState(state()); }

std::shared_ptr<UIImage> UIButton::currentBackgroundImage() const {
    return backgroundImageForState(state());
}

// --- Insets and flags

void UIButton::setContentEdgeInsets(const UIEdgeInsets& insets) {
    contentInsets_ = insets;
    // Content insets are part of the intrinsic size. Title and image insets only move or squeeze
    // the parts inside it, so their setters ask for layout alone.
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(const UIEdgeInsets& insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void UIButton::setImageEdgeInsets(const UIEdgeInsets& insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void UIButton::setAdjustsImageWhenHighlighted(bool adjusts) {
    adjustsImageWhenHighlighted_ = adjusts;
    refresh();
}

void UIButton::setAdjustsImageWhenDisabled(bool adjusts) {
    adjustsImageWhenDisabled_ = adjusts;
    refresh();
}

void UIButton::stateDidChange() { refresh(); }

void UIButton::tintColorDidChange() { refresh(); }

// Shows the current state's values in the subviews.
void UIButton::refresh() {
    const unsigned s = state();
    const std::optional<std::string> title = currentTitle();
    titleLabel_->setText(title.value_or(""));
    // Hiding the label also makes titleSize zero, so that an image without a title is placed as if
    // it were alone.
    titleLabel_->setHidden(!title || title->empty());
    titleLabel_->setTextColor(titleColorForState(s));
    titleLabel_->setShadowColor(titleShadowColorForState(s));

    // A pressed custom button without an image of its own for the state darkens the
    // normal one; a disabled one shows it faded.
    const bool pressedLook = (s & UIControlStateHighlighted) && adjustsImageWhenHighlighted_ &&
                             type_ == UIButtonTypeCustom;
    // ownImage means an image set for exactly this state. With an image for normal only, a pressed
    // custom button gets the darkened copy; once an image is set for highlighted, that one shows
    // untouched. The image is moved into the view last because the lines before still test it.
    auto show = [&](UIImageView& view, std::shared_ptr<UIImage> image, bool ownImage) {
        if (pressedLook && !ownImage) image = darkened(image);
        view.setHidden(!image);
        view.setAlpha((s & UIControlStateDisabled) && adjustsImageWhenDisabled_ && !ownImage ? 0.5
                                                                                             : 1);
        view.setImage(std::move(image));
    };
    show(*imageView_, imageForState(s), images_.count(s) > 0);
    show(*backgroundView_, backgroundImageForState(s), backgroundImages_.count(s) > 0);
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

// --- Layout

CGSize UIButton::titleSize() const {
    if (titleLabel_->isHidden()) return CGSizeZero;
    return titleLabel_->sizeThatFits({0, 0});
}

CGSize UIButton::imageSize() const {
    const auto image = imageView_->image();
    return image ? image->size() : CGSizeZero;
}

CGRect UIButton::backgroundRectForBounds(const CGRect& bounds) const { return bounds; }

CGRect UIButton::contentRectForBounds(const CGRect& bounds) const {
    return contentInsets_.insetRect(bounds);
}

namespace {
int horizontalCode(UIControlContentHorizontalAlignment a) {
    return a == UIControlContentHorizontalAlignmentLeft    ? 1
           : a == UIControlContentHorizontalAlignmentRight ? 2
                                                           : 0;
}
int verticalCode(UIControlContentVerticalAlignment a) {
    return a == UIControlContentVerticalAlignmentTop      ? 1
           : a == UIControlContentVerticalAlignmentBottom ? 2
                                                          : 0;
}
}  // namespace

// Places the image as the first part of the image-and-title group. It is never drawn wider than
// its natural width, and an image with no area gets an empty rectangle.
CGRect UIButton::imageRectForContentRect(const CGRect& content) const {
    const CGSize natural = imageSize();
    if (natural.width <= 0 || natural.height <= 0) return CGRectZero;
    const CGRect available = imageInsets_.insetRect(content);
    const CGFloat w = std::max<CGFloat>(0, std::min(natural.width, available.size.width));
    const CGFloat h = std::max<CGFloat>(0, std::min(natural.height, available.size.height));
    const CGSize title = titleSize();
    // The title counts only with the width left beside the image. In a content 200 wide, an image
    // of 20 and a title of 60 make a group of 80 that starts at 60 when centred.
    const CGFloat total = w + std::max<CGFloat>(0, std::min(title.width, content.size.width - w));
    const auto hAlign = contentHorizontalAlignment();
    const auto vAlign = contentVerticalAlignment();
    CGFloat x, y, height = h;
    if (hAlign == UIControlContentHorizontalAlignmentFill) {
        x = content.origin.x + imageInsets_.left;
    } else {
        x = placeAlong(content.origin.x, content.size.width, total, imageInsets_.left,
                       imageInsets_.right, horizontalCode(hAlign));
    }
    // Fill stretches the image vertically only; horizontally it stays at the leading edge and
    // leaves the extra width to the title.
    if (vAlign == UIControlContentVerticalAlignmentFill) {
        y = available.origin.y;
        height = available.size.height;
    } else {
        y = placeAlong(content.origin.y, content.size.height, h, imageInsets_.top,
                       imageInsets_.bottom, verticalCode(vAlign));
    }
    return CGRect::make(x, y, w, height);
}

CGRect UIButton::titleRectForContentRect(const CGRect& content) const {
    const CGSize natural = titleSize();
    if (natural.width <= 0 || natural.height <= 0) return CGRectZero;
    const CGSize image = imageSize();
    const CGRect imageAvailable = imageInsets_.insetRect(content);
    // Must give the same width as imageRectForContentRect, or the title would overlap the image or
    // leave a gap.
    const CGFloat imageW =
        image.width > 0 ? std::max<CGFloat>(0, std::min(image.width, imageAvailable.size.width))
                        : 0;
    const CGRect available = titleInsets_.insetRect(content);
    // The title gives way before the image does: in a content 50 wide with an image of 20, a title
    // of 60 is cut to 30.
    const CGFloat w = std::max<CGFloat>(0, std::min(natural.width, available.size.width - imageW));
    const CGFloat h = std::max<CGFloat>(0, std::min(natural.height, available.size.height));
    const CGFloat total = imageW + w;
    const auto hAlign = contentHorizontalAlignment();
    const auto vAlign = contentVerticalAlignment();
    CGFloat x, y, width = w, height = h;
    switch (hAlign) {
        case UIControlContentHorizontalAlignmentFill:
            x = content.origin.x + imageW + titleInsets_.left;
            width = std::max<CGFloat>(0, available.size.width - imageW);
            break;
        case UIControlContentHorizontalAlignmentLeft:
            x = content.origin.x + imageW + titleInsets_.left;
            break;
        case UIControlContentHorizontalAlignmentRight:
            x = content.origin.x + content.size.width - w - titleInsets_.right;
            break;
        default:
            // Centres the group and then steps over the image: with a content of 200, an image of
            // 20 and a title of 60, x is 60 + 20 = 80, where the image ends. A left title inset of
            // 10 alone moves it by 5.
            x = content.origin.x + (content.size.width - total) / 2 + imageW +
                (titleInsets_.left - titleInsets_.right) / 2;
            break;
    }
    if (vAlign == UIControlContentVerticalAlignmentFill) {
        y = available.origin.y;
        height = available.size.height;
    } else {
        y = placeAlong(content.origin.y, content.size.height, h, titleInsets_.top,
                       titleInsets_.bottom, verticalCode(vAlign));
    }
    return CGRect::make(x, y, width, height);
}

void UIButton::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    // The rectangles come from virtual methods, so a subclass can move a part by overriding one of
    // them without touching this order: bounds, then content, then the parts in it.
    backgroundView_->setFrame(backgroundRectForBounds(b));
    const CGRect content = contentRectForBounds(b);
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

// The proposed size is ignored; the button does not shrink or wrap to fit it.
CGSize UIButton::sizeThatFits(CGSize) const { return intrinsicContentSize(); }

CGSize UIButton::intrinsicContentSize() const {
    // A title of 60 by 18 and an image of 20 by 20 with content insets of 5 on each side give 90
    // by 30. The title and image insets are not counted.
    const CGSize title = titleSize(), image = imageSize();
    CGSize size{title.width + image.width + contentInsets_.left + contentInsets_.right,
                std::max(title.height, image.height) + contentInsets_.top + contentInsets_.bottom};
    // A background image sets a minimum in each direction; the content can still make the button
    // larger.
    if (auto background = currentBackgroundImage()) {
        size.width = std::max(size.width, background->size().width);
        size.height = std::max(size.height, background->size().height);
    }
    if (type_ != UIButtonTypeCustom) size.height = std::max<CGFloat>(size.height, 30);
    return size;
}
