#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/TextAttributes.h"
#include "platform/uikit/UIView.h"

class UIBarButtonItem;
class UITabBarItem;
class UIImage;
class UIFont;

namespace detail {

// Draws an image's shape (its alpha) filled with a colour, in rect of the current context.
void drawTintedImage(const UIImage& image, const CGRect& rect, const UIColor& color);
// The font and colour of attributes, else the defaults given.
std::shared_ptr<UIFont> fontIn(const TextAttributes& attributes, std::shared_ptr<UIFont> fallback);
std::shared_ptr<UIColor> colorIn(const TextAttributes& attributes,
                                 std::shared_ptr<UIColor> fallback);

// The view that shows a bar button item made of a title or an image: draws it in the
// item's attributes and tint, dims while a finger is on it, and sends the item's action
// when the finger lifts inside.
class BarButtonView : public UIView {
public:
    explicit BarButtonView(const std::shared_ptr<UIBarButtonItem>& item);
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(const CGRect& rect) override;
    void tintColorDidChange() override { setNeedsDisplay(); }
    void itemDidChange();
    // The label set, else the item's title (empty for a picture).
    std::string accessibilityLabel() const override;

    void touchesBegan(const UITouchSet& touches, const UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent* event) override;
    bool isHighlighted() const { return highlighted_; }

private:
    bool touchInside(const UITouchSet& touches) const;
    void setHighlighted(bool highlighted);
    TextAttributes attributes() const;
    std::weak_ptr<UIBarButtonItem> item_;
    bool highlighted_ = false;
};

// A title drawn in attributes, centred in the view.
class BarTitleView : public UIView {
public:
    BarTitleView();
    void setText(std::string text, TextAttributes attributes);
    const std::string& text() const { return text_; }
    const TextAttributes& attributes() const { return attributes_; }
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(const CGRect& rect) override;
    // The label set, else the title.
    std::string accessibilityLabel() const override {
        return hasSetAccessibilityLabel() ? UIView::accessibilityLabel() : text_;
    }

private:
    std::string text_;
    TextAttributes attributes_;
};

// One item of a tab bar: its image (the selected image when selected) over its title, both
// in the tint colour when selected and grey otherwise, the title moved by the item's
// title position adjustment, and the badge value in a red oval at the top right. A tap
// calls onTap.
class TabBarButtonView : public UIView {
public:
    explicit TabBarButtonView(const std::shared_ptr<UITabBarItem>& item);
    const std::shared_ptr<UITabBarItem>& item() const { return item_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    std::function<void()> onTap;
    void drawRect(const CGRect& rect) override;
    void tintColorDidChange() override { setNeedsDisplay(); }
    void touchesEnded(const UITouchSet& touches, const UIEvent* event) override;
    void touchesBegan(const UITouchSet&, const UIEvent*) override {}
    void touchesMoved(const UITouchSet&, const UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, const UIEvent*) override {}

private:
    std::shared_ptr<UITabBarItem> item_;
    bool selected_ = false;
};

}  // namespace detail
