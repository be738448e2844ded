/*
 * Creates a mask and a panel, ties two recognizers on the mask to one callback, and hands both
 * views to the sheet and the caller. The mask starts invisible and the panel frameless, so neither
 * shows until the caller changes them.
 */
#include "ui/detail/SheetBackdrop.h"

#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIView.h"

namespace detail {

SheetBackdrop SheetBackdrop::addToSheet(UIView& sheet, std::function<void()> onTap) {
    SheetBackdrop parts;
    parts.mask = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    parts.mask->setBackgroundColor(UIColor::blackColor());
    parts.mask->setAlpha(0);
    parts.mask->setUserInteractionEnabled(true);
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    // A pan reports its start, its moves and its end, so one drag can call onTap repeatedly. The
    // closure lives as long as the mask: an onTap that owned the sheet would keep the sheet alive.
    pan->addTarget([onTap](UIGestureRecognizer&) { onTap(); });
    parts.mask->addGestureRecognizer(pan);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget([onTap](UIGestureRecognizer&) { onTap(); });
    parts.mask->addGestureRecognizer(tap);

    parts.panel = std::make_shared<UIView>();
    parts.panel->setBackgroundColor(UIColor::colorWithRed(kPanelGrey, kPanelGrey, kPanelGrey, 1));
    sheet.addSubview(parts.mask);
    sheet.addSubview(parts.panel);
    return parts;
}

}  // namespace detail
