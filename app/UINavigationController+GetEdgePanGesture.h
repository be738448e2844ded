#pragma once

#include <memory>

class UINavigationController;
class UIScreenEdgePanGestureRecognizer;

// UINavigationController(GetEdgePanGesture): the recognizer of the swipe-from-the-edge back
// gesture, so that a screen's own pan recognizer can wait for it to fail
// (requireGestureRecognizerToFail).

// The first screen-edge pan recognizer (or subclass) attached to the controller's view;
// nullptr when the view carries none. Loads the view when it is not loaded yet.
// Thread: main thread.
std::shared_ptr<UIScreenEdgePanGestureRecognizer> edgePanGesture(
    UINavigationController& navigationController);
