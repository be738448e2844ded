#pragma once

#include <memory>

#include "platform/uikit/UIView.h"

class QVCircleLoadingView;
class UIWindow;

// The shared busy overlay: a translucent black layer over a window or a view that swallows
// every touch, with a breathing grey disc in it. One overlay exists per process, made on
// the first show (a once-only guard) and kept for ever.
//
// The overlay is made as large as the main screen, with the disc (28 points, grey 74/255)
// at its centre; showing it in a view makes it as large as that view but leaves the disc
// where it was placed. Showing it again moves it to the new container and restarts the
// breathing; one hide takes it off screen whatever the number of shows.
// Thread: main thread only.
class QVCircleLoadFullScreenView : public UIView {
public:
    explicit QVCircleLoadFullScreenView(const CGRect& frame);

    // Makes the shared overlay unless it exists.
    static void initSharedView();
    // The shared overlay, or nullptr before the first show.
    static std::shared_ptr<QVCircleLoadFullScreenView> sharedView();

    // Shows the overlay in front of the window's subviews, its background black at alpha
    // opacity (0 swallows touches without darkening); the overlay keeps its frame.
    static void showInWindow(const std::shared_ptr<UIWindow>& window, CGFloat opacity);
    // The same over a view, the overlay first taking the view's bounds.
    static void showInView(const std::shared_ptr<UIView>& view, CGFloat opacity);
    // Stops the breathing and takes the overlay off screen; nothing when it is not shown.
    static void hide();

    const std::shared_ptr<QVCircleLoadingView>& loadingView() const { return loadingView_; }
    void setLoadingView(std::shared_ptr<QVCircleLoadingView> view) {
        loadingView_ = std::move(view);
    }

private:
    static void showIn(UIView& container, CGFloat opacity);

    std::shared_ptr<QVCircleLoadingView> loadingView_;
};
