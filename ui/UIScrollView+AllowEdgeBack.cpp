/*
 * Answers the gesture delegate's question from the dynamic types of the two recognizers alone. The
 * object holds no state, so one shared instance can serve many lists at once.
 */
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "ui/UIScrollView+AllowEdgeBack.h"

const std::shared_ptr<AllowEdgeBack>& AllowEdgeBack::shared() {
    static const auto instance = std::make_shared<AllowEdgeBack>();
    return instance;
}

bool AllowEdgeBack::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    UIGestureRecognizer& recognizer, UIGestureRecognizer& other) {
    // The roles are not symmetric: an edge pan asking about a plain list pan gets no.
    return dynamic_cast<UIPanGestureRecognizer*>(&recognizer) != nullptr &&
           dynamic_cast<UIScreenEdgePanGestureRecognizer*>(&other) != nullptr;
}
