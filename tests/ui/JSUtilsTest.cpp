/*
 * Checks the script that asks a page for its title, first as text and then at work. The text test
 * compares it character by character, blanks included. The page test serves a small page from a
 * local server, waits until the web view has loaded it and only then evaluates the script, since
 * the title has to be there to be answered.
 */
#include <gtest/gtest.h>

#include "platform/uikit/UIWebView.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/TestHTTPServer.h"
#include "ui/JSUtils.h"

// The pieces are joined by runs of twelve blanks, with thirteen before the closing call.
TEST(JSUtilsTest, TheTitleScriptIsExactlyAsTheWebViewIsGivenIt) {
    const std::string blanks12(12, ' ');
    const std::string expected = "function func()" + blanks12 + "{" + blanks12 +
                                 "var s=document.title;" + blanks12 + "return s;" + blanks12 +
                                 "};" + std::string(13, ' ') + "func();";
    EXPECT_EQ(JSUtils::jsForFetchingTitle(), expected);
}

class JSUtilsPageTest : public UIKitTest {};

TEST_F(JSUtilsPageTest, TheTitleScriptAnswersTheTitleOfAPageInTheWebView) {
    TestHTTPServer server;
    TestHTTPServer::Reply page = TestHTTPServer::Reply::text(
        "<html><head><title>关于 Vesk &amp; 我们</title></head><body>x</body></html>");
    page.contentType = "text/html; charset=utf-8";
    server.setReply("/about", page);
    auto web = std::make_shared<UIWebView>(CGRect::make(0, 0, 320, 480));
    web->loadRequest(NSURLRequest(NSURL::URLWithString(server.url("/about"))));
    // In real time: the engine's first page of a process starts its web processes, which
    // is slow on a busy machine.
    ASSERT_TRUE(clock_.runUntil([&] { return !web->isLoading(); }, 90));
    // The markup's &amp; comes back as a plain &, because the script reads the parsed title and
    // not the source.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(JSUtils::jsForFetchingTitle()),
              "关于 Vesk & 我们");
}
