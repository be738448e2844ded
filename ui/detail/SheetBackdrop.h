#pragma once

#include <functional>
#include <memory>

class UIView;

namespace detail {

// The dimming mask and the panel that the bottom sheets (QVActionSheet, QVGridPanel) are
// made of. Both are as the sheets' init makes them: the mask as large as the main screen,
// black at alpha 0, calling onTap from a pan and from a single-tap recognizer; the panel
// light grey (242/255) and without a frame yet. They are added to the sheet, the mask first,
// so the panel lies above it.
struct SheetBackdrop {
    static constexpr double kPanelGrey = 242.0 / 255.0;

    std::shared_ptr<UIView> mask;
    std::shared_ptr<UIView> panel;

    static SheetBackdrop addToSheet(UIView& sheet, std::function<void()> onTap);
};

}  // namespace detail
