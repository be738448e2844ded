#pragma once

#include <memory>

#include "platform/uikit/UIGestureRecognizer.h"

// UIScrollView(AllowEdgeBack), UITableView(AllowEdgeBack), UICollectionView(AllowEdgeBack):
// the lists let a screen's edge-swipe-back gesture recognise together with their own drag,
// so that the back swipe works over a list.
//
// On the platform the lists answer the gesture delegate's question themselves. In this kit
// the answer is a delegate object: give it to a list's drag recognizer,
//     list->panGestureRecognizer()->setDelegate(AllowEdgeBack::shared());
// (the recognizer holds it weakly; the shared one lives for the whole run).
// Thread: main thread only.
class AllowEdgeBack : public UIGestureRecognizerDelegate {
public:
    static const std::shared_ptr<AllowEdgeBack>& shared();

    // Yes exactly when recognizer is a pan (UIPanGestureRecognizer or a subclass) and other
    // a screen-edge pan (UIScreenEdgePanGestureRecognizer or a subclass); no in every other
    // case.
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        UIGestureRecognizer& recognizer, UIGestureRecognizer& other) override;
};
