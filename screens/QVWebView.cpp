/*
 * Reads the title, viewport size and scroll position by running scripts in the page; the numeric
 * reads share one helper.
 */
#include "screens/QVWebView.h"

#include "platform/foundation/NSString.h"
#include "ui/JSUtils.h"

namespace {

// Scripts answer in text, so "320" has to be parsed before it becomes the coordinate 320.
CGFloat webViewInteger(QVWebView& view, const char* script) {
    return static_cast<CGFloat>(
        NSString::intValue(view.stringByEvaluatingJavaScriptFromString(script)));
}

}  // namespace

std::string QVWebView::getTitle() {
    return stringByEvaluatingJavaScriptFromString(JSUtils::jsForFetchingTitle());
}

CGSize QVWebView::windowSize() {
    return {webViewInteger(*this, "window.innerWidth"),
            webViewInteger(*this, "window.innerHeight")};
}

CGPoint QVWebView::scrollOffset() {
    return {webViewInteger(*this, "window.pageXOffset"),
            webViewInteger(*this, "window.pageYOffset")};
}
