#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/CGColor.h"

// Colour stops at locations 0...1 for gradient fills. Immutable; shared_ptr.
class CGGradient {
public:
    struct Stop {
        CGFloat location;
        std::array<CGFloat, 4> rgba;  // straight (not premultiplied), clamped to 0...1
    };
    // components holds space components + alpha per stop; locations may be empty
    // (stops spread evenly). nullptr when fewer than one stop is given or the
    // counts do not match.
    static std::shared_ptr<CGGradient> createWithColorComponents(
        const std::shared_ptr<CGColorSpace>& space, const std::vector<CGFloat>& components,
        const std::vector<CGFloat>& locations);
    static std::shared_ptr<CGGradient> createWithColors(
        const std::vector<std::shared_ptr<CGColor>>& colors, const std::vector<CGFloat>& locations);

    const std::vector<Stop>& stops() const { return stops_; }

    explicit CGGradient(std::vector<Stop> stops) : stops_(std::move(stops)) {}

private:
    std::vector<Stop> stops_;
};
