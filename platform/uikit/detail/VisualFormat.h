#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/CGGeometry.h"

class UIView;
class NSLayoutConstraint;

namespace detail {

// Parses the visual format language of NSLayoutConstraint::constraintsWithVisualFormat.
// Answers the constraints, or nothing with the reason in error.
std::vector<std::shared_ptr<NSLayoutConstraint>> parseVisualFormat(
    std::string_view format, unsigned options, const std::map<std::string, CGFloat>& metrics,
    const std::map<std::string, UIView*>& views, std::string* error);

}  // namespace detail
