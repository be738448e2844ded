#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIWindow.h"

class UIColor;
class UIImage;
class UIView;

// What a peer app (the Lumechat or the Vozo app) shows of a share it received, the way a
// phone switches to the other app: a window of its own over everything the app on the
// phone shows, with the peer's bar in its colour ("取消" at the left, the action in the
// middle, "发送" at the right), the name of the app that shared ("来自「Vesk」"), and the
// shared card: its picture fitted to the screen's width, with the texts that came with it
// under it.
//
// Showing it sends the app on the phone to the background (UIApplication, when it is
// active), as the phone does when another app comes to the front. A tap on 发送 or 取消
// hides the window and calls the answer with whether the user sent: the peer then answers
// through its channel (a URL opened into the app), which brings the app to the front
// again. An answer that cannot go out (false) brings the app back at once, so the user is
// never left on an empty screen.
//
// Lifetime: the peer app keeps the screen while it shows; the buttons hold it weakly.
// dismiss() hides it without an answer (the peer app quits). Main thread.
class PeerShareScreen : public std::enable_shared_from_this<PeerShareScreen> {
public:
    // Above every window of the app on the phone (its alerts and the keyboard).
    static constexpr UIWindowLevel kWindowLevel = UIWindowLevelAlert + 500;
    static constexpr const char* kSendTitle = "发送";
    static constexpr const char* kCancelTitle = "取消";

    struct Content {
        std::string appName;               // the peer's own name, in its bar ("Lumechat")
        std::shared_ptr<UIColor> tint;     // the peer's colour
        std::string action;                // the bar's title ("分享到动态")
        std::string sender;                // the display name of the app that shared
        std::shared_ptr<UIImage> picture;  // none for a share without one
        std::vector<std::string> texts;    // shown in order under the picture; empty ones skipped
    };
    // Whether the answer went out.
    using Answer = std::function<bool(bool sent)>;

    // Makes the screen and shows it at once.
    static std::shared_ptr<PeerShareScreen> show(Content content, Answer answer);
    ~PeerShareScreen();
    PeerShareScreen(const PeerShareScreen&) = delete;
    PeerShareScreen& operator=(const PeerShareScreen&) = delete;

    bool isShowing() const { return window_ && !window_->isHidden(); }
    const Content& content() const { return content_; }
    // The screen's window (hidden once answered).
    const std::shared_ptr<UIWindow>& window() const { return window_; }
    // The user's choices (what the buttons do).
    void send() { finish(true); }
    void cancel() { finish(false); }
    // Hides the screen without an answer.
    void dismiss();

    // For make_shared; use show().
    PeerShareScreen(Content content, Answer answer);

private:
    void build();
    void finish(bool sent);

    Content content_;
    Answer answer_;
    std::shared_ptr<UIWindow> window_;
};
