#pragma once

#include <memory>

#include "platform/uikit/UIView.h"

enum UIActivityIndicatorViewStyle {
    UIActivityIndicatorViewStyleWhiteLarge,  // 37 points, white
    UIActivityIndicatorViewStyleWhite,       // 20 points, white
    UIActivityIndicatorViewStyleGray,        // 20 points, grey
};

// A spinner that shows work going on (the platform's UIActivityIndicatorView): twelve
// spokes turning once a second on the kit's clock while it animates. With hidesWhenStopped
// (the default) it is hidden exactly while it does not animate, so a new one starts hidden.
// Thread: main thread only.
class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(
        UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
    // The white style in the frame.
    explicit UIActivityIndicatorView(const CGRect& frame);
    ~UIActivityIndicatorView() override;

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    // The spokes' colour: the style's unless set.
    std::shared_ptr<UIColor> color() const;
    void setColor(std::shared_ptr<UIColor> color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    void drawRect(const CGRect& rect) override;
    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;

private:
    UIActivityIndicatorViewStyle style_;
    std::shared_ptr<UIColor> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};
