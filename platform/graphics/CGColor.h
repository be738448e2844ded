#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/graphics/CGGeometry.h"

enum class CGColorSpaceModel { Monochrome = 0, RGB = 1 };

// A device colour space: grey (one component) or RGB (three). Immutable; the two
// device spaces are shared instances.
class CGColorSpace {
public:
    static std::shared_ptr<CGColorSpace> createDeviceGray();
    static std::shared_ptr<CGColorSpace> createDeviceRGB();

    CGColorSpaceModel model() const { return model_; }
    // Colour components without alpha: 1 for grey, 3 for RGB.
    size_t numberOfComponents() const { return model_ == CGColorSpaceModel::RGB ? 3 : 1; }

    explicit CGColorSpace(CGColorSpaceModel model) : model_(model) {}

private:
    CGColorSpaceModel model_;
};

// A colour in a device space with alpha. Immutable after creation, so it may be
// shared between threads.
class CGColor {
public:
    // components holds the space's components followed by alpha; missing values
    // read as 0 (alpha as 1), extra ones are dropped.
    static std::shared_ptr<CGColor> create(std::shared_ptr<CGColorSpace> space,
                                           const std::vector<CGFloat>& components);
    static std::shared_ptr<CGColor> createGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    static std::shared_ptr<CGColor> createGenericGray(CGFloat gray, CGFloat a);
    // The same colour with another alpha.
    std::shared_ptr<CGColor> createCopyWithAlpha(CGFloat alpha) const;

    const std::shared_ptr<CGColorSpace>& colorSpace() const { return space_; }
    // Components including alpha: 2 for grey, 4 for RGB.
    size_t numberOfComponents() const { return components_.size(); }
    const std::vector<CGFloat>& components() const { return components_; }
    CGFloat alpha() const { return components_.back(); }
    // Red, green, blue, alpha (grey spread over the three), each clamped to 0...1:
    // the values drawing uses.
    std::array<CGFloat, 4> rgba() const;

    // Same space and components.
    bool isEqual(const CGColor& other) const;

    CGColor(std::shared_ptr<CGColorSpace> space, std::vector<CGFloat> components)
        : space_(std::move(space)), components_(std::move(components)) {}

private:
    std::shared_ptr<CGColorSpace> space_;
    std::vector<CGFloat> components_;
};
