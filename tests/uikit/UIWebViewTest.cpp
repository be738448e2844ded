// Groups: schemes (web pages load, the app's own go to the app, everything else is refused
// before anything is read); the delegate's calls for a load (start, redirects, finish,
// failure, stop, a load replacing another); pages (titles, character sets, HTML with a
// base URL, links, history); scripts. Pages come from a server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/detail/SourceTree.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWebView.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/uikit/ControlTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Checks a web view through the order of its delegate calls. A recording delegate turns each call
// into a line of text, and the tests compare the log or wait for a line in it. Pages come from
// server_, which counts its requests, so a page read again can be told from a kept one. Loads from
// the server need waitFor or runUntil, because it answers in real time; refusals, local HTML and
// history need just a turn of clock_. Clear the log between loads, or waitFor finds the earlier
// load's entry at once.
const char* typeName(UIWebViewNavigationType type) {
    switch (type) {
        case UIWebViewNavigationTypeLinkClicked:
            return "link";
        case UIWebViewNavigationTypeBackForward:
            return "history";
        case UIWebViewNavigationTypeReload:
            return "reload";
        case UIWebViewNavigationTypeOther:
            return "other";
        default:
            return "form";
    }
}

// Writes what the web view tells it; refuses the URLs it is told to.
class WebRecorder : public UIWebViewDelegate {
public:
    // One line a call, in order: "should <type> <url>", "start", "finish" or "fail <domain>
    // <code>".
    Log log;
    // Compared as whole strings, so an entry has to be spelled just as absoluteString() gives the
    // URL.
    std::vector<std::string> refused;  // URLs (absolute) to refuse
    bool webViewShouldStartLoadWithRequest(UIWebView&, const NSURLRequest& request,
                                           UIWebViewNavigationType type) override {
        const std::string url = request.URL()->absoluteString();
        // Logged before the answer is worked out, so a refused request leaves its line too.
        log.push_back(std::string("should ") + typeName(type) + " " + url);
        return std::find(refused.begin(), refused.end(), url) == refused.end();
    }
    void webViewDidStartLoad(UIWebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { log.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const NSError& error) override {
        log.push_back("fail " + error.domain + " " + std::to_string(error.code));
    }
};

// The app under test, noting the URLs handed to it.
class AppRecorder : public UIApplicationDelegate {
public:
    // Kept over the whole test, so counts include URLs from earlier steps.
    std::vector<std::string> urls;
    bool applicationOpenURL(const App&, const NSURL& url, const std::string&,
                            const Value&) override {
        urls.push_back(url.absoluteString());
        // Tells the caller that the app has taken the URL.
        return true;
    }
};

// Builds the line webViewDidFailLoadWithError logs. The two must keep the same format, since tests
// compare them as strings.
std::string failure(const char* domain, int64_t code) {
    return std::string("fail ") + domain + " " + std::to_string(code);
}

class UIWebViewTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        web_ = std::make_shared<UIWebView>(CGRect::make(0, 0, 320, 480));
        window_->addSubview(web_);
        // The fixture holds the recorder itself, so it is there for as long as the web view may
        // call it.
        web_->setDelegate(recorder_);
    }
    void TearDown() override {
        // Gives up the fixture's hold on the web view before the base class takes its own things
        // down, and while the server and the recorder still exist.
        web_.reset();
        ControlTest::TearDown();
    }
    // Runs the main run loop until the log holds entry (a real server answers in real time).
    bool waitFor(const std::string& entry) {
        // Looks through the whole log, not just its end, and returns false if the entry has not
        // come when runUntil gives up.
        return clock_.runUntil([&] {
            return std::find(recorder_->log.begin(), recorder_->log.end(), entry) !=
                   recorder_->log.end();
        });
    }
    void load(const std::string& path) {
        web_->loadRequest(NSURLRequest(NSURL::URLWithString(server_.url(path))));
    }
    static TestHTTPServer::Reply html(std::string body,
                                      std::string type = "text/html; charset=utf-8",
                                      int status = 200) {
        // text() makes the reply first; its content type is then replaced, so a test can name any
        // character set.
        TestHTTPServer::Reply reply = TestHTTPServer::Reply::text(std::move(body), status);
        reply.contentType = std::move(type);
        return reply;
    }
    size_t requestsFor(const std::string& path) const {
        size_t n = 0;
        // Each exact match of the path adds 1, so a page fetched twice counts twice.
        for (const auto& r : server_.requests()) n += r.path == path;
        return n;
    }

    // Declared first, so the bundle is in place before the server and the web view are made and
    // goes away after them.
    TemporaryDevice bundle_{
        SourceTree::path("tests/uikit/data/Bundle")};  // the app's scheme: veskuikit
    TestHTTPServer server_;
    std::shared_ptr<UIWebView> web_;
    std::shared_ptr<WebRecorder> recorder_ = std::make_shared<WebRecorder>();
};

TEST_F(UIWebViewTest, RefusesOtherSchemesBeforeReadingAnything) {
    TemporaryDirectory folder;
    const std::string path = folder.path() + "/secret.html";
    // The temporary stream closes at the end of the statement, so the page is complete on disk
    // before the load. The file really exists: an empty title then means it was refused, not that
    // it was missing.
    std::ofstream(path) << "<title>Secret</title>";
    const std::string refusedURLs[] = {NSURL::fileURLWithPath(path).absoluteString(),
                                       "data:text/html,%3Ctitle%3EData%3C/title%3E",
                                       "javascript:document.title", "ftp://127.0.0.1/x"};
    for (const std::string& url : refusedURLs) {
        SCOPED_TRACE(url);
        recorder_->log.clear();
        web_->loadRequest(NSURLRequest(NSURL::URLWithString(url)));
        clock_.advanceBy(1);
        // The delegate is still asked, but no "start" follows: the load fails before it begins,
        // and the web view has no request to show for it.
        EXPECT_EQ(recorder_->log, (Log{"should other " + url,
                                       failure(NSURLErrorDomain, NSURLErrorUnsupportedURL)}));
        EXPECT_FALSE(web_->isLoading());
        EXPECT_EQ(web_->pageTitle(), "");
        EXPECT_FALSE(web_->request().has_value());
    }
    // Another app's link from a page: the delegate sees it (and may act on it); nothing
    // loads, and the page stays.
    web_->loadHTMLString("<title>Here</title>", std::nullopt);
    // Lets the local page finish, so there is a title that must survive the refused link.
    clock_.advanceBy(1);
    recorder_->log.clear();
    recorder_->refused = {"rezazorer://browser/close?code=0"};
    // followLink returns true although the delegate refuses the URL. A refused link adds neither
    // "start" nor "fail" to the log.
    EXPECT_TRUE(web_->followLink("rezazorer://browser/close?code=0"));
    clock_.advanceBy(1);
    EXPECT_EQ(recorder_->log, (Log{"should link rezazorer://browser/close?code=0"}));
    EXPECT_EQ(web_->pageTitle(), "Here");
    // Holds for the whole test: the one page that did load came from a string.
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(UIWebViewTest, ReadsTheTitleOfAPageServedOnTheLoopback) {
    // Capital letters and an attribute in the tag, a line break, a tab and two character
    // references: the title comes out trimmed, with each run of white space as one space.
    server_.setReply("/page", html("<html><head><TITLE lang=en>\n  Caf&#xe9; &amp;\t Tea "
                                   "</TITLE></head><body>x</body></html>"));
    // Byte E9 is é in ISO 8859-1 but not valid UTF-8 on its own, so the right title shows that the
    // character set in the header was used. The escape ends at "<", which is no hex digit.
    server_.setReply("/latin", html("<title>Caf\xe9</title>", "text/html; charset=iso-8859-1"));
    load("/page");
    EXPECT_TRUE(web_->isLoading());
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/page"), "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "Café & Tea");
    // The spaces and the semicolon around document.title do not keep the script from being
    // recognised.
    EXPECT_EQ(web_->stringByEvaluatingJavaScriptFromString(" document.title; "), "Café & Tea");
    EXPECT_EQ(web_->request()->URL()->absoluteString(), server_.url("/page"));
    EXPECT_FALSE(web_->isLoading());

    recorder_->log.clear();
    load("/latin");
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(web_->pageTitle(), "Café");
    EXPECT_TRUE(web_->canGoBack());
}

TEST_F(UIWebViewTest, ReportsEachRedirectThroughShouldStartLoad) {
    server_.setReply("/start", TestHTTPServer::Reply::redirect("/middle"));
    // The first redirect gives a path and this one a whole URL; both must reach the delegate as
    // absolute URLs.
    server_.setReply("/middle", TestHTTPServer::Reply::redirect(server_.url("/final")));
    server_.setReply("/final", html("<title>Final</title>"));
    load("/start");
    ASSERT_TRUE(waitFor("finish"));
    // Three requests are asked about, but the chain is one load, with one "start" and one
    // "finish".
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/start"), "start",
                                   "should other " + server_.url("/middle"),
                                   "should other " + server_.url("/final"), "finish"}));
    EXPECT_EQ(web_->request()->URL()->absoluteString(), server_.url("/final"));
    EXPECT_EQ(web_->pageTitle(), "Final");

    // A refused redirect stops the load there: the page it leads to is never asked for.
    recorder_->log.clear();
    recorder_->refused = {server_.url("/final")};
    // The first run has already fetched /final once, so the check below compares with this count
    // rather than with 0.
    const size_t finals = requestsFor("/final");
    load("/start");
    ASSERT_TRUE(waitFor(failure(WebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange)));
    EXPECT_EQ(recorder_->log.back(),
              failure(WebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange));
    EXPECT_FALSE(web_->isLoading());
    // The condition never holds, so the loop runs for the full 0.2 seconds. That gives a stray
    // request for /final time to reach the server before it is counted.
    clock_.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(requestsFor("/final"), finals);
    EXPECT_EQ(web_->pageTitle(), "Final");  // the page shown stays
}

TEST_F(UIWebViewTest, TheAppsOwnSchemeGoesToTheApp) {
    auto app = std::make_shared<AppRecorder>();
    // The app has to be launched before the load, or there is no delegate to take the URL.
    UIApplication::launchApplication(app);
    server_.setReply("/login", TestHTTPServer::Reply::redirect("veskuikit://oauth?code=7"));
    load("/login");
    ASSERT_TRUE(waitFor(failure(WebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange)));
    // The page's load had begun when the redirect left for the app, so it ends with a failure, and
    // the server's "start" gets no "finish".
    EXPECT_EQ(recorder_->log,
              (Log{"should other " + server_.url("/login"), "start",
                   "should other veskuikit://oauth?code=7",
                   failure(WebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange)}));
    // The app may get the URL later than the web view reports its failure, so this waits for it
    // separately.
    ASSERT_TRUE(clock_.runUntil([&] { return !app->urls.empty(); }));
    EXPECT_EQ(app->urls, (std::vector<std::string>{"veskuikit://oauth?code=7"}));

    // A link straight to it: nothing loads in the web view.
    recorder_->log.clear();
    web_->followLink("veskuikit://back");
    clock_.advanceBy(1);
    // Unlike the redirect, a link starts no load, so there is nothing to report as interrupted.
    EXPECT_EQ(recorder_->log, (Log{"should link veskuikit://back"}));
    // Two, because the URL from the redirect is still in the list.
    ASSERT_TRUE(clock_.runUntil([&] { return app->urls.size() == 2; }));
    EXPECT_EQ(app->urls.back(), "veskuikit://back");
}

TEST_F(UIWebViewTest, HTMLResolvesLinksAgainstItsBaseAndHistoryShowsKeptPages) {
    server_.setReply("/docs/next.html", html("<title>Next</title>"));
    // The slash at the end matters: "next.html" then resolves to /docs/next.html. Without it
    // "docs" would be replaced and the link would lead to /next.html.
    const auto base = NSURL::URLWithString(server_.url("/docs/"));
    web_->loadHTMLString("<title>Local</title><a href=\"next.html\">next</a>", base);
    // The question and the start come during the call itself; the finish waits for the next turn
    // of the loop.
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/docs/"), "start"}));
    // Runs what is due without moving the time on.
    clock_.advanceBy(0);
    EXPECT_EQ(recorder_->log.back(), "finish");  // on the next turn, nothing read
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(web_->pageTitle(), "Local");
    EXPECT_FALSE(web_->canGoBack());

    recorder_->log.clear();
    ASSERT_TRUE(web_->followLink("next.html"));
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(recorder_->log.front(), "should link " + server_.url("/docs/next.html"));
    EXPECT_EQ(web_->pageTitle(), "Next");
    ASSERT_TRUE(web_->canGoBack());
    EXPECT_FALSE(web_->canGoForward());

    recorder_->log.clear();
    web_->goBack();
    clock_.advanceBy(0);
    // Going back makes the same calls as a load, with the type "history", though nothing is read
    // from the server.
    EXPECT_EQ(recorder_->log, (Log{"should history " + server_.url("/docs/"), "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "Local");
    EXPECT_FALSE(web_->canGoBack());
    ASSERT_TRUE(web_->canGoForward());
    web_->goForward();
    clock_.advanceBy(0);
    EXPECT_EQ(web_->pageTitle(), "Next");
    // The one request is the link's first load of /docs/next.html; going back and forward added
    // none.
    EXPECT_EQ(server_.requestCount(), 1u);  // history shows the kept page

    // A reload reads a fetched page again; a new page drops the forward list.
    web_->goBack();
    clock_.advanceBy(0);
    // The page shown here is the local one, given as a string, so reloading it asks the server for
    // nothing and the count stays at 1.
    web_->reload();
    clock_.advanceBy(0);
    EXPECT_EQ(server_.requestCount(), 1u);
    // "Next" is still ahead in the history at this point, and loading a new page must drop it.
    // With no base URL the page goes by about:blank.
    web_->loadHTMLString("<p>no title</p>", std::nullopt);
    clock_.advanceBy(0);
    EXPECT_FALSE(web_->canGoForward());
    EXPECT_EQ(web_->pageTitle(), "");
    EXPECT_EQ(web_->request()->URL()->absoluteString(), "about:blank");
}

TEST_F(UIWebViewTest, StoppingOrReplacingALoadReportsItCancelled) {
    TestHTTPServer::Reply held = html("<title>Slow</title>");
    // The server keeps this reply back until releaseHeldReplies(), so the load is surely
    // unfinished when it is stopped or replaced.
    held.holdHead = true;
    server_.setReply("/slow", held);
    server_.setReply("/fast", html("<title>Fast</title>"));
    load("/slow");
    // Waits until the request has reached the server, so the stop hits a load under way and not
    // one still to be sent.
    ASSERT_TRUE(clock_.runUntil([&] { return server_.requestCount() == 1; }));
    web_->stopLoading();
    const std::string cancelled = failure(NSURLErrorDomain, NSURLErrorCancelled);
    // The cancellation is in the log as soon as stopLoading() returns, with no turn of the loop
    // between.
    EXPECT_EQ(recorder_->log.back(), cancelled);
    EXPECT_FALSE(web_->isLoading());
    server_.releaseHeldReplies();  // the server answers one request at a time

    recorder_->log.clear();
    load("/slow");
    // Two, since the count goes on from the load stopped above.
    ASSERT_TRUE(clock_.runUntil([&] { return server_.requestCount() == 2; }));
    load("/fast");
    server_.releaseHeldReplies();  // the late reply must not show
    ASSERT_TRUE(waitFor("finish"));
    // Gives the late reply from /slow 0.3 seconds to show itself; a second "finish" or "fail"
    // would spoil the log compared below.
    clock_.runUntil([] { return false; }, 0.3);
    // The old load is cancelled after the delegate has allowed the new one and before the new one
    // starts.
    EXPECT_EQ(recorder_->log,
              (Log{"should other " + server_.url("/slow"), "start",
                   "should other " + server_.url("/fast"), cancelled, "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "Fast");
}

TEST_F(UIWebViewTest, AnErrorPageFinishesAndAnUnreachableServerFails) {
    server_.setReply("/missing", html("<title>Not here</title>", "text/html", 404));
    load("/missing");
    // A 404 that brings a page is a finished load: the status does not turn it into a failure, and
    // the page's title is shown.
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(web_->pageTitle(), "Not here");

    recorder_->log.clear();
    // Built while the server still runs; once it has stopped, nothing answers there.
    const std::string gone = server_.url("/any");
    server_.stop();
    web_->loadRequest(NSURLRequest(NSURL::URLWithString(gone)));
    // The three lines are "should", "start" and the failure. Waiting for the number rather than
    // for the text lets a wrong error show up as a plain mismatch below.
    ASSERT_TRUE(clock_.runUntil([&] { return recorder_->log.size() == 3; }));
    EXPECT_EQ(recorder_->log[2], failure(NSURLErrorDomain, NSURLErrorCannotConnectToHost));
    EXPECT_EQ(web_->pageTitle(), "Not here");
}

TEST_F(UIWebViewTest, ScriptsAreAnsweredByThePluggableEvaluator) {
    web_->loadHTMLString("<title>T</title>", std::nullopt);
    clock_.advanceBy(0);
    EXPECT_EQ(web_->stringByEvaluatingJavaScriptFromString("document.title"), "T");
    // With no evaluator set, document.title is answered from the page and this script gets an
    // empty string.
    EXPECT_EQ(web_->stringByEvaluatingJavaScriptFromString("window.innerWidth"), "");
    std::vector<std::string> asked;
    // Gets the web view as well as the script, so an answer can be made from the page shown: "T"
    // and "!" give the "T!" below.
    web_->setJavaScriptEvaluator([&](UIWebView& view, const std::string& script) {
        asked.push_back(script);
        return script == "window.innerWidth" ? std::string("980") : view.pageTitle() + "!";
    });
    EXPECT_EQ(web_->stringByEvaluatingJavaScriptFromString("window.innerWidth"), "980");
    EXPECT_EQ(web_->stringByEvaluatingJavaScriptFromString("QVGetHTMLElementsAtPoint(1,2);"), "T!");
    // The evaluator sees each script as it was passed, semicolon included, and none of those run
    // before it was set.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"window.innerWidth", "QVGetHTMLElementsAtPoint(1,2);"}));
}

}  // namespace
