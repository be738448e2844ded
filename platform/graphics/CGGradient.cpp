/*
 * Builds the sorted, clamped stop list of a gradient. Both create functions first reduce their
 * input to one RGBA array per stop, then hand it to build, which checks the counts, assigns
 * locations and sorts. Later readers can rely on stops in ascending order with at least one entry.
 */
#include "platform/graphics/CGGradient.h"

#include <algorithm>

namespace {
std::shared_ptr<CGGradient> build(std::vector<std::array<CGFloat, 4>> colors,
                                  const std::vector<CGFloat>& locations) {
    if (colors.empty()) return nullptr;
    if (!locations.empty() && locations.size() != colors.size()) return nullptr;
    std::vector<CGGradient::Stop> stops;
    for (size_t i = 0; i < colors.size(); ++i) {
        // Without locations, three colours land at 0, 0.5 and 1. A single colour is set to 0
        // directly, as the division would be 0 by 0.
        const CGFloat location = locations.empty()
                                     ? (colors.size() == 1 ? 0 : CGFloat(i) / (colors.size() - 1))
                                     : std::clamp(locations[i], 0.0, 1.0);
        stops.push_back({location, colors[i]});
    }
    // The sort must be stable: two stops at the same location form a hard edge, and their given
    // order decides which colour lies on which side.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.location < b.location; });
    return std::make_shared<CGGradient>(std::move(stops));
}
}  // namespace

std::shared_ptr<CGGradient> CGGradient::createWithColorComponents(
    const std::shared_ptr<CGColorSpace>& space, const std::vector<CGFloat>& components,
    const std::vector<CGFloat>& locations) {
    // The extra one is alpha, so a three-component space takes 4 values per stop and 8 values make
    // two stops. An empty list passes the remainder test below and is refused by build.
    const size_t n = (space ? space->numberOfComponents() : 3) + 1;
    if (components.size() % n != 0) return nullptr;
    std::vector<std::array<CGFloat, 4>> colors;
    for (size_t i = 0; i < components.size(); i += n) {
        std::vector<CGFloat> values(components.begin() + i, components.begin() + i + n);
        colors.push_back(CGColor::create(space, values)->rgba());
    }
    return build(std::move(colors), locations);
}

std::shared_ptr<CGGradient> CGGradient::createWithColors(
    const std::vector<std::shared_ptr<CGColor>>& colors, const std::vector<CGFloat>& locations) {
    std::vector<std::array<CGFloat, 4>> values;
    for (const auto& color : colors) {
        if (!color) return nullptr;
        values.push_back(color->rgba());
    }
    return build(std::move(values), locations);
}
