/*
 * Makes colours and turns them into the four values drawing needs. The factories go through
 * create(), which fixes the component count at 2 for grey and 4 for RGB; rgba() tells the two
 * apart by that count alone.
 */
#include "platform/graphics/CGColor.h"

#include <algorithm>

std::shared_ptr<CGColorSpace> CGColorSpace::createDeviceGray() {
    static const auto space = std::make_shared<CGColorSpace>(CGColorSpaceModel::Monochrome);
    return space;
}

std::shared_ptr<CGColorSpace> CGColorSpace::createDeviceRGB() {
    static const auto space = std::make_shared<CGColorSpace>(CGColorSpaceModel::RGB);
    return space;
}

std::shared_ptr<CGColor> CGColor::create(std::shared_ptr<CGColorSpace> space,
                                         const std::vector<CGFloat>& components) {
    if (!space) space = CGColorSpace::createDeviceRGB();
    const size_t n = space->numberOfComponents();
    // Starts from zeros with alpha 1 and lays the given values over them, so {0.5} in RGB becomes
    // {0.5, 0, 0, 1}. A null space counts as RGB.
    std::vector<CGFloat> values(n + 1, 0);
    values[n] = 1;
    std::copy_n(components.begin(), std::min(components.size(), n + 1), values.begin());
    return std::make_shared<CGColor>(std::move(space), std::move(values));
}

std::shared_ptr<CGColor> CGColor::createGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return create(CGColorSpace::createDeviceRGB(), {r, g, b, a});
}

std::shared_ptr<CGColor> CGColor::createGenericGray(CGFloat gray, CGFloat a) {
    return create(CGColorSpace::createDeviceGray(), {gray, a});
}

std::shared_ptr<CGColor> CGColor::createCopyWithAlpha(CGFloat alpha) const {
    std::vector<CGFloat> values = components_;
    values.back() = alpha;
    return std::make_shared<CGColor>(space_, std::move(values));
}

std::array<CGFloat, 4> CGColor::rgba() const {
    auto clamp = [](CGFloat v) { return std::clamp(v, 0.0, 1.0); };
    if (components_.size() == 2)
        return {clamp(components_[0]), clamp(components_[0]), clamp(components_[0]),
                clamp(components_[1])};
    return {clamp(components_[0]), clamp(components_[1]), clamp(components_[2]),
            clamp(components_[3])};
}

// Compares the stored values, not the clamped ones: red 1.5 and red 1 draw alike but are not
// equal.
bool CGColor::isEqual(const CGColor& other) const {
    return space_->model() == other.space_->model() && components_ == other.components_;
}
