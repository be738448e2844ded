#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIStoryboardSegue.h"
#include "ui/AppearanceProxy.h"

class UIColor;
class UIImage;
class UIImageView;

// A segue that presents its destination modally over a blurred picture of the whole window
// as it looked when the segue fired. The picture is put behind the destination's own views
// (so a translucent destination shows the source through it) and moves with the
// presentation so that it stays still on the screen.
//
// The look is set per segue, or for every segue made afterwards through the class's
// appearance proxy (AppearanceProxy.h), whose recording is replayed over the defaults when
// a segue is made.
// Thread: main thread only.
class BlurredModalSegue : public UIStoryboardSegue, public AppearanceTarget {
public:
    using ProcessBackgroundImage = std::function<std::shared_ptr<UIImage>(
        BlurredModalSegue& segue, const std::shared_ptr<UIImage>& image)>;

    BlurredModalSegue(std::string identifier, std::shared_ptr<UIViewController> source,
                      std::shared_ptr<UIViewController> destination);

    // The class's appearance proxy.
    static std::shared_ptr<AppearanceProxy> appearance();
    std::vector<std::string> appearanceClassChain() const override { return {"BlurredModalSegue"}; }

    // Captures the window, processes the picture, places it behind the destination's views
    // and presents the destination animated.
    void perform() override;

    // When set, replaces the built-in blur: the radius, saturation and tint are not read.
    const ProcessBackgroundImage& processBackgroundImage() const { return process_; }
    void setProcessBackgroundImage(ProcessBackgroundImage block) { process_ = std::move(block); }
    double backingImageBlurRadius() const { return blurRadius_; }  // default 20
    void setBackingImageBlurRadius(double radius) { blurRadius_ = radius; }
    // Default 0.45 (kept in single precision).
    double backingImageSaturationDeltaFactor() const { return saturation_; }
    void setBackingImageSaturationDeltaFactor(double factor) { saturation_ = factor; }
    // Default none.
    const std::shared_ptr<UIColor>& backingImageTintColor() const { return tint_; }
    void setBackingImageTintColor(std::shared_ptr<UIColor> color) { tint_ = std::move(color); }

    // The image view placed in the destination by perform(), or nullptr before.
    const std::shared_ptr<UIImageView>& backgroundImageView() const { return imageView_; }

private:
    ProcessBackgroundImage process_;
    double blurRadius_ = 20;
    double saturation_ = static_cast<float>(0.45);
    std::shared_ptr<UIColor> tint_;
    std::shared_ptr<UIImageView> imageView_;
};
