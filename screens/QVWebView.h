#pragma once

#include <string>

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIWebView.h"

// The in-app page's web view: a UIWebView that reads a few values of the page shown
// through scripts. Each read asks the page synchronously; before a page is shown, or when
// the page gives no answer, a read is empty (0 for the numbers).
// Thread: main thread only.
class QVWebView : public UIWebView {
public:
    using UIWebView::UIWebView;

    // The page's document.title.
    std::string getTitle();
    // window.innerWidth and window.innerHeight, each read as an integer: the page's viewport
    // in its own pixels (wider than the view when the page is zoomed out).
    CGSize windowSize();
    // window.pageXOffset and window.pageYOffset, each read as an integer.
    CGPoint scrollOffset();
};
