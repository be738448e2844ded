#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

// A twin of the action sheet (QVActionSheet) that is made with the same mask and panel but
// never shows: showInView and onTapCancel do nothing. Kept as part of the toolkit with
// its picture buttons (QVGridPanelItem).
// Thread: main thread only.
class QVGridPanel : public UIView {
public:
    // As the action sheet's init: the main screen's bounds, cancel title "取消", no items, a
    // black mask at alpha 0 whose pan and tap call onTapCancel, and the grey panel above it.
    QVGridPanel();

    void showInView(const std::shared_ptr<UIView>& view);  // does nothing
    void onTapCancel();                                    // does nothing

    std::string cancelString = "取消";
    std::vector<std::shared_ptr<UIView>> items;
    std::shared_ptr<UIView> blackMaskView;
    std::shared_ptr<UIView> panelView;
};
