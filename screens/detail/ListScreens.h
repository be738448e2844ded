#pragma once

#include <memory>
#include <string>

#include "net/HNHTTPRequestOperation.h"
#include "platform/foundation/NSError.h"

class UIColor;
class UINavigationBar;
class UIWindow;

namespace detail {

// What the list screens (card list, square, follower lists) share in how they look and how
// they report. Thread: main thread only.
class ListScreens {
public:
    // How long a failure or a confirmation stays.
    static constexpr double kNoticeDuration = 2.0;

    // Grey 74/255 on every channel, opaque: bar buttons, titles, refresh controls.
    static std::shared_ptr<UIColor> darkGrey();
    // Titles of the bar in darkGrey in "FZQKBYSJW--GB1-0" at 17 points.
    static void styleTitle(UINavigationBar& bar);

    // The message in the dark text notification (theme 0, with shadow) at the position
    // (0 centred, 1 near the top) for kNoticeDuration in the window; nothing without one.
    static void showNotice(const std::shared_ptr<UIWindow>& window, const std::string& message,
                           int64_t position = 1);
    // The text of a failed request: the reply's "errormsg" of a 400 reply, else
    // "sorry,请重试 :(".
    static std::string failureText(const std::shared_ptr<HNHTTPRequestOperation>& operation,
                                   const NSError& error);
};

}  // namespace detail
