/*
 * Builds a full-screen panel on the shared sheet backdrop and keeps its mask and panel.
 */
#include "ui/QVGridPanel.h"

#include "platform/uikit/UIScreen.h"
#include "ui/detail/SheetBackdrop.h"

QVGridPanel::QVGridPanel() : UIView(UIScreen::mainScreen()->bounds()) {
    // The callback goes through this reference and does nothing once it yields null.
    ResponderRef<QVGridPanel> self(this);
    auto parts = detail::SheetBackdrop::addToSheet(*this, [self] {
        if (auto* panel = self.get()) panel->onTapCancel();
    });
    blackMaskView = std::move(parts.mask);
    panelView = std::move(parts.panel);
}

void QVGridPanel::showInView(const std::shared_ptr<UIView>&) {}

void QVGridPanel::onTapCancel() {}
