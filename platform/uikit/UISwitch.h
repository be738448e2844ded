#pragma once

#include <memory>

#include "platform/uikit/UIControl.h"

// An on/off switch (the platform's UISwitch): always kSize points, whatever frame it is
// given. A tap (a touch lifted inside) flips it and sends ValueChanged; setOn changes it
// without sending anything. The thumb slides over kAnimationDuration seconds when the
// change is animated (a tap always is). Its own action is a tap (see UIControl).
// Thread: main thread only.
class UISwitch : public UIControl {
public:
    static constexpr CGSize kSize{51, 31};
    static constexpr NSTimeInterval kAnimationDuration = 0.25;

    explicit UISwitch(const CGRect& frame = CGRectZero);
    ~UISwitch() override;

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    // The track's colour when on (default green), its edge when off (default light grey),
    // and the thumb's colour (default white).
    const std::shared_ptr<UIColor>& onTintColor() const { return onTint_; }
    void setOnTintColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& offTintColor() const { return offTint_; }
    void setOffTintColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::shared_ptr<UIColor> color);

    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void endTrackingWithTouch(const UITouch* touch, const UIEvent* event) override;

protected:
    bool ownsSingleTaps() const override { return true; }

private:
    void applyLook();

    bool on_ = false;
    std::shared_ptr<UIColor> onTint_;
    std::shared_ptr<UIColor> offTint_;
    std::shared_ptr<UIColor> thumbTint_;
    std::shared_ptr<UIView> thumb_;
};
