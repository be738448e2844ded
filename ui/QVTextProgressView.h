#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class NSLayoutConstraint;
class UILabel;
class UIWindow;

// A small rounded box with a line of text that pulses (fades down and up) until it is
// removed, such as "登录中..." while a login runs. No timer: it stays until remove().
//
// A progress view comes from the layout file "QVTextProgressView": a root view as large as
// its container (the progress view itself), the outer view centred in it that carries the
// shadow (mainView), the rounded box inside it (roundCornerView) and the message label in
// the box. The box's centre is the first item of centerYCons, so a positive constant moves
// the box down.
//
// Themes: 0 a white box with grey 74/255 text, 1 a grey 74/255 box with white text, any
// other keeps the layout's colours (a nearly black box, white text).
// The shared instance is made once per process (a once-only guard) and kept for ever.
// Thread: main thread only.
class QVTextProgressView : public UIView {
public:
    // The box centre's distance from the container's top at position 1.
    static constexpr CGFloat kTopPositionOffset = 100;

    // A bare view without outlets; the layout file makes the real ones.
    explicit QVTextProgressView(const CGRect& frame = CGRectZero);

    // The shared view: made on first use with the empty text, position 1, theme 1 and a
    // shadow.
    static std::shared_ptr<QVTextProgressView> sharedProgressView();

    // Loads the layout file and readies its view with setMessage. Never null: without a
    // usable layout file the view is bare and shows nothing.
    static std::shared_ptr<QVTextProgressView> initWithMessage(const std::string& message,
                                                               int64_t position, int64_t theme,
                                                               bool withShadow);

    // Keeps the position, rounds the box (radius 3, clipping), sets the text, colours by
    // theme, and with withShadow gives mainView a black shadow (offset 0, opacity 0.5,
    // radius 3); without it, any shadow set before stays.
    void setMessage(const std::string& message, int64_t position, int64_t theme, bool withShadow);

    // Covers the container (frame := its bounds); at position 1 centres the box
    // kTopPositionOffset below the container's top; adds the view unless it is already one
    // of the container's subviews, brings it to the front, and starts the text pulsing
    // (opacity from 1.0 down to 0.2 and back; a pulse already running goes on unchanged).
    void showInWindow(const std::shared_ptr<UIWindow>& window);
    void showInView(const std::shared_ptr<UIView>& view);

    // Stops the pulse and takes the view off its superview, if it has one.
    void remove();

    // Outlets, filled by the layout file (not owned: the view tree holds them).
    std::weak_ptr<UIView> mainView;
    std::weak_ptr<UILabel> messageLabel;
    std::weak_ptr<UIView> roundCornerView;
    std::weak_ptr<NSLayoutConstraint> centerYCons;  // box centre Y = root centre Y + constant
    // 1: the box near the top (see showInView); anything else: centred.
    int64_t position = 0;

private:
    void showIn(UIView& container);
};
