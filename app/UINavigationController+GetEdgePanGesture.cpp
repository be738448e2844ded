/*
 * Walks the recognizers of the controller's view in order and picks the first whose runtime type
 * is a screen-edge pan, so subclasses match too.
 */
#include "app/UINavigationController+GetEdgePanGesture.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIView.h"

std::shared_ptr<UIScreenEdgePanGestureRecognizer> edgePanGesture(
    UINavigationController& navigationController) {
    for (const auto& recognizer : navigationController.view()->gestureRecognizers())
        if (auto edgePan = std::dynamic_pointer_cast<UIScreenEdgePanGestureRecognizer>(recognizer))
            return edgePan;
    return nullptr;
}
