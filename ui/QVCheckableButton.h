#pragma once

#include <memory>

#include "platform/uikit/UIButton.h"

// A bordered toggle button: unchecked it shows its title and a thin border in baseColor on
// a clear ground; checked it fills with baseColor and shows a white title. It dims to 0.8
// while pressed and comes back on a release inside; with checkOnTouchUp that release also
// checks it (a release never unchecks: the owner unchecks the other choices).
// baseColor follows the normal title colour the owner sets (or the layout file's, on
// waking), never the white the checked look uses.
// Thread: main thread only.
class QVCheckableButton : public UIButton {
public:
    explicit QVCheckableButton(const CGRect& frame = CGRectZero);

    bool isChecked() const { return isChecked_; }
    // Nothing happens when the state does not change; otherwise the look changes in a
    // 0.25 s ease-out animation.
    void setIsChecked(bool checked);
    double floatTag() const { return floatTag_; }
    void setFloatTag(double tag) { floatTag_ = tag; }
    bool checkOnTouchUp() const { return checkOnTouchUp_; }
    void setCheckOnTouchUp(bool check) { checkOnTouchUp_ = check; }
    const std::shared_ptr<UIColor>& baseColor() const { return baseColor_; }
    void setBaseColor(std::shared_ptr<UIColor> color);

    // For the normal state the colour also becomes baseColor.
    void setTitleColor(std::shared_ptr<UIColor> color, unsigned state) override;
    // Clips to bounds with corner radius 2 and a 1-point border in baseColor.
    void drawRect(const CGRect& rect) override;
    void awakeFromNib() override;

private:
    void onTouchDown();
    void onTouchUp();

    bool isChecked_ = false;
    double floatTag_ = 0;
    bool checkOnTouchUp_ = false;
    std::shared_ptr<UIColor> baseColor_;
};
