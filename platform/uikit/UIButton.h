#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

enum UIButtonType {
    UIButtonTypeCustom,
    UIButtonTypeSystem,
    UIButtonTypeDetailDisclosure,
    UIButtonTypeInfoLight,
    UIButtonTypeInfoDark,
    UIButtonTypeContactAdd,
    UIButtonTypeRoundedRect = UIButtonTypeSystem,
};

// A control with a title, an image and a background image for each state (the platform's
// UIButton). Its own action is a tap (see UIControl).
//
// Per-state values: the value for the current state() when one was set for exactly that
// state, else the value for the normal state, else the type's default: a custom button's
// title is white and its pressed image darkened (adjustsImageWhenHighlighted); a system
// button's title is the tint colour, faded while highlighted and grey while disabled.
// Layout: the background image fills the bounds; the image and the title sit side by side
// (image first) inside the bounds less contentEdgeInsets, placed by the content alignments,
// each moved by its own insets (imageEdgeInsets, titleEdgeInsets), as the platform does.
// titleLabel and imageView are the button's own subviews: style the label's font, lines and
// line-break mode through it, but set titles, colours and images through the button.
// Sizes: intrinsicContentSize and sizeThatFits give the content's size plus the content
// insets (a system button is at least 30 points high).
// Thread: main thread only.
class UIButton : public UIControl {
public:
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    explicit UIButton(const CGRect& frame = CGRectZero);
    UIButton(UIButtonType type, const CGRect& frame);
    ~UIButton() override;

    UIButtonType buttonType() const { return type_; }

    void setTitle(std::string title, unsigned state);
    // The title set for the state (not falling back), or nullopt.
    std::optional<std::string> titleForState(unsigned state) const;
    // Virtual so that a button can follow its own title colours.
    virtual void setTitleColor(std::shared_ptr<UIColor> color, unsigned state);
    std::shared_ptr<UIColor> titleColorForState(unsigned state) const;
    void setTitleShadowColor(std::shared_ptr<UIColor> color, unsigned state);
    std::shared_ptr<UIColor> titleShadowColorForState(unsigned state) const;
    void setImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> backgroundImageForState(unsigned state) const;

    // What shows in the current state.
    std::optional<std::string> currentTitle() const;
    // The one set, else the current title.
    std::string accessibilityLabel() const override {
        return hasSetAccessibilityLabel() ? UIView::accessibilityLabel()
                                          : currentTitle().value_or("");
    }
    std::shared_ptr<UIColor> currentTitleColor() const;
    std::shared_ptr<UIImage> currentImage() const;
    std::shared_ptr<UIImage> currentBackgroundImage() const;

    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }

    UIEdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& insets);
    UIEdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const UIEdgeInsets& insets);
    UIEdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const UIEdgeInsets& insets);
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts);
    bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
    void setShowsTouchWhenHighlighted(bool shows) { showsTouchWhenHighlighted_ = shows; }

    // Where the parts go in a given bounds (subclasses may move them).
    virtual CGRect backgroundRectForBounds(const CGRect& bounds) const;
    virtual CGRect contentRectForBounds(const CGRect& bounds) const;
    virtual CGRect titleRectForContentRect(const CGRect& contentRect) const;
    virtual CGRect imageRectForContentRect(const CGRect& contentRect) const;

    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void tintColorDidChange() override;

protected:
    bool ownsSingleTaps() const override { return true; }
    void stateDidChange() override;

private:
    template <class V>
    using PerState = std::map<unsigned, V>;
    template <class V>
    static const V* lookUp(const PerState<V>& values, unsigned state);

    void build();
    void refresh();
    // The sizes of the title and the image as they show now, without insets.
    CGSize titleSize() const;
    CGSize imageSize() const;

    UIButtonType type_ = UIButtonTypeCustom;
    PerState<std::string> titles_;
    PerState<std::shared_ptr<UIColor>> titleColors_;
    PerState<std::shared_ptr<UIColor>> titleShadowColors_;
    PerState<std::shared_ptr<UIImage>> images_;
    PerState<std::shared_ptr<UIImage>> backgroundImages_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIImageView> backgroundView_;
    UIEdgeInsets contentInsets_;
    UIEdgeInsets titleInsets_;
    UIEdgeInsets imageInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;
    bool showsTouchWhenHighlighted_ = false;
};
