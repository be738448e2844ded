#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/NSAttributedString.h"

// One row of the settings table: its texts, whether it has a top margin and a separator line,
// and the action sent to its target when tapped. The target is held weakly: a row never keeps
// its screen alive. A plain model.
class QVSettingItem {
public:
    // The action: called with the target, locked, when the row is tapped.
    using Selector = std::function<void(const std::shared_ptr<void>& target)>;

    std::string leftString;
    std::string rightString;
    std::optional<NSAttributedString> rightAttrString;
    std::weak_ptr<void> target;
    Selector selector;
    bool needTopMargin = false;
    bool needSeparatorLine = true;

    QVSettingItem() = default;
    QVSettingItem(std::string left, std::string right, std::weak_ptr<void> owner, Selector action)
        : leftString(std::move(left)),
          rightString(std::move(right)),
          target(std::move(owner)),
          selector(std::move(action)) {}

    // Sends the action to the target; false (nothing sent) when the target is gone or there
    // is no action.
    bool sendAction() const {
        auto strong = target.lock();
        if (!strong || !selector) return false;
        selector(strong);
        return true;
    }
};
