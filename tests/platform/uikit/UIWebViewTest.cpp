// Groups: schemes (web pages load, the app's own go to the app, everything else is refused
// before anything is read); the delegate's calls for a load (start, redirects, finish,
// failure, stop, a load replacing another); pages (scripts, HTML with a base URL, history,
// cookies, the HTTP status); touches (a tap follows a link, a pan scrolls, no scrollbar
// but a thin indicator while a finger scrolls); two web views; the web process pages share
// (kept warm between pages, ended when not needed); no display;
// the engine's library (loaded with the first page; missing);
// the picture of a page. Pages come from a server on 127.0.0.1 and run in the browser
// engine, in real time.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/SourceTree.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWebView.h"
#include "platform/uikit/detail/ScrollIndicatorView.h"
#include "platform/uikit/detail/WebEngine.h"
#include "platform/urlloading/NSHTTPCookie.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/platform/uikit/ControlTestSupport.h"
#include "tests/platform/uikit/WebPageTesting.h"
#include "tests/support/LoadedLibraries.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestHTTPServer.h"

namespace {

using Log = std::vector<std::string>;

const char* webNavigationName(UIWebViewNavigationType type) {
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
    Log log;
    std::vector<std::string> refused;  // URLs (absolute) to refuse
    bool webViewShouldStartLoadWithRequest(UIWebView&, const NSURLRequest& request,
                                           UIWebViewNavigationType type) override {
        const std::string url = request.URL()->absoluteString();
        log.push_back(std::string("should ") + webNavigationName(type) + " " + url);
        return std::find(refused.begin(), refused.end(), url) == refused.end();
    }
    void webViewDidStartLoad(UIWebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { log.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const NSError& error) override {
        log.push_back("fail " + error.domain + " " + std::to_string(error.code));
        lastError = error;
    }
    NSError lastError;
};

// The app under test, noting the URLs handed to it.
class WebAppRecorder : public UIApplicationDelegate {
public:
    std::vector<std::string> urls;
    bool applicationOpenURL(const App&, const NSURL& url, const std::string&,
                            const Value&) override {
        urls.push_back(url.absoluteString());
        return true;
    }
};

// The engine's web processes this process runs (living children named so; the kernel
// keeps 15 characters of a name), in pid order.
std::vector<int> webProcessIds() {
    std::vector<int> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size())
            continue;
        char state = 0;
        int parent = 0;
        std::istringstream rest(text.substr(close + 2));
        rest >> state >> parent;
        if (parent == int(::getpid()) && state != 'Z' &&
            text.substr(open + 1, close - open - 1) == "WebKitWebProces")
            out.push_back(pid);
    }
    ::closedir(proc);
    std::sort(out.begin(), out.end());
    return out;
}

std::string webFailureEntry(const char* domain, int64_t code) {
    return std::string("fail ") + domain + " " + std::to_string(code);
}

// What the app's page script gives a page: the element at a point of the viewport, as
// "img:" and the picture's address for a picture, else the element's tag.
constexpr const char* kElementAtPointScript =
    "<script>function QVGetHTMLElementsAtPoint(x,y){var e=document.elementFromPoint(x,y);"
    "if(!e)return '';if(e.tagName==='IMG')return 'img:'+e.src;"
    "return e.tagName.toLowerCase();}</script>";

class UIWebViewTest : public ControlTest {
protected:
    static constexpr NSTimeInterval kEngineWaitLimit = 90;

    void SetUp() override {
        ControlTest::SetUp();
        openWebView();
        server_.setReply("/red.png", webPagePNG(80, 60, 0xFFE02020));
    }
    void TearDown() override {
        server_.releaseHeldReplies();
        web_.reset();
        ControlTest::TearDown();
    }
    // Runs the main run loop until predicate holds, for at most kEngineWaitLimit real
    // seconds: the engine and the server work in real time, and the first load of a process
    // starts the engine's web processes, which takes long on a busy machine.
    bool runEngineUntil(const std::function<bool()>& predicate) {
        return clock_.runUntil(predicate, kEngineWaitLimit);
    }
    // Runs the main run loop until the log holds entry.
    ::testing::AssertionResult waitFor(const std::string& entry,
                                       const std::shared_ptr<WebRecorder>& recorder = {}) {
        const auto& r = recorder ? recorder : recorder_;
        if (runEngineUntil(
                [&] { return std::find(r->log.begin(), r->log.end(), entry) != r->log.end(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no \"" << entry << "\" in the log: " << ::testing::PrintToString(r->log);
    }
    // Lets the engine work for a short real while, for checks that nothing more comes.
    void idle(NSTimeInterval seconds = 0.3) {
        clock_.runUntil([] { return false; }, seconds);
    }
    // web_ becomes a new web view in the window, reporting to recorder_.
    void openWebView() {
        web_ = std::make_shared<UIWebView>(CGRect::make(0, 0, 320, 480));
        window_->addSubview(web_);
        web_->setDelegate(recorder_);
    }
    void load(const std::string& path) {
        web_->loadRequest(NSURLRequest(NSURL::URLWithString(server_.url(path))));
    }
    // Loads the page at path and waits for its end; false when it did not finish.
    ::testing::AssertionResult loadAndFinish(const std::string& path) {
        recorder_->log.clear();
        load(path);
        return waitFor("finish");
    }
    size_t requestsFor(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : server_.requests()) n += r.path == path;
        return n;
    }
    std::string script(const std::string& text) {
        return web_->stringByEvaluatingJavaScriptFromString(text);
    }

    TemporaryDevice bundle_{
        SourceTree::path("tests/platform/uikit/data/Bundle")};  // the app's scheme: veskuikit
    TestHTTPServer server_;
    std::shared_ptr<UIWebView> web_;
    std::shared_ptr<WebRecorder> recorder_ = std::make_shared<WebRecorder>();
};

TEST_F(UIWebViewTest, RunsThePageAndItsScripts) {
    server_.setReply("/page",
                     webPageHTML(std::string("<html><head><title>Caf&#xe9; &amp; Tea</title>") +
                                 kElementAtPointScript +
                                 "<style>body{margin:0}</style></head><body>"
                                 "<p style='margin:0;height:40px'>Text</p>"
                                 "<img src='/red.png' width=80 height=60 style='display:block'>"
                                 "</body></html>"));
    load("/page");
    EXPECT_TRUE(web_->isLoading());
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/page"), "start", "finish"}));
    EXPECT_FALSE(web_->isLoading());
    EXPECT_EQ(web_->pageTitle(), "Café & Tea");
    EXPECT_EQ(web_->request()->URL()->absoluteString(), server_.url("/page"));

    const struct {
        const char* script;
        std::string answer;
    } cases[] = {
        {" document.title; ", "Café & Tea"},
        {"window.innerWidth", "320"},
        {"QVGetHTMLElementsAtPoint(30,70);", "img:" + server_.url("/red.png")},
        {"QVGetHTMLElementsAtPoint(10,10);", "p"},
        {"QVGetHTMLElementsAtPoint(10,300);", "body"},
        {"undefined", ""},
        {"null", ""},
        {"throw new Error('no')", ""},
        {"this is not a script", ""},
        {"[1,2].join('+')", "1+2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(script(c.script), c.answer);
    }
}

TEST_F(UIWebViewTest, RefusedNavigationsLoadNothing) {
    TemporaryDirectory folder;
    const std::string path = folder.path() + "/secret.html";
    std::ofstream(path) << "<title>Secret</title>";
    const std::string refusedURLs[] = {
        NSURL::fileURLWithPath(path).absoluteString(), "data:text/html,%3Ctitle%3EData%3C/title%3E",
        "javascript:document.title='x'", "ftp://127.0.0.1/x", "rezazorer://browser/close?code=0"};
    for (const std::string& url : refusedURLs) {
        SCOPED_TRACE(url);
        recorder_->log.clear();
        web_->loadRequest(NSURLRequest(NSURL::URLWithString(url)));
        idle(0.1);
        EXPECT_EQ(recorder_->log,
                  (Log{"should other " + url,
                       webFailureEntry(NSURLErrorDomain, NSURLErrorUnsupportedURL)}));
        EXPECT_FALSE(web_->isLoading());
        EXPECT_EQ(web_->pageTitle(), "");
        EXPECT_FALSE(web_->request().has_value());
    }

    // The delegate says no: nothing is asked of the server.
    recorder_->log.clear();
    recorder_->refused = {server_.url("/page")};
    load("/page");
    idle();
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/page")}));
    EXPECT_EQ(server_.requestCount(), 0u);

    // A page's own moves to those schemes, and one the delegate refuses: nothing loads, and
    // the page stays. The delegate sees each one the engine would make; a web page's move to
    // a local file the engine refuses by itself, before anyone is asked.
    server_.setReply("/here", webPageHTML("<title>Here</title>"));
    ASSERT_TRUE(loadAndFinish("/here"));
    const struct {
        std::string link;
        bool asked;
    } moves[] = {
        {NSURL::fileURLWithPath(path).absoluteString(), false},
        {"rezazorer://browser/close?code=0", true},
        {server_.url("/page"), true},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.link);
        recorder_->log.clear();
        script("location.href='" + move.link + "'");
        if (move.asked) {
            ASSERT_TRUE(runEngineUntil([&] { return !recorder_->log.empty(); }));
            EXPECT_EQ(recorder_->log.front(), "should other " + move.link);
        }
        idle();
        EXPECT_EQ(std::count(recorder_->log.begin(), recorder_->log.end(), "start"), 0);
        EXPECT_EQ(web_->pageTitle(), "Here");
        EXPECT_EQ(web_->request()->URL()->absoluteString(), server_.url("/here"));
    }
    EXPECT_EQ(requestsFor("/page"), 0u);
}

TEST_F(UIWebViewTest, TheAppsOwnSchemeGoesToTheApp) {
    auto app = std::make_shared<WebAppRecorder>();
    UIApplication::launchApplication(app);
    server_.setReply("/login", TestHTTPServer::Reply::redirect("veskuikit://oauth?code=7"));
    load("/login");
    const std::string interrupted =
        webFailureEntry(WebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange);
    ASSERT_TRUE(waitFor(interrupted));
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/login"), "start",
                                   "should other veskuikit://oauth?code=7", interrupted}));
    ASSERT_TRUE(runEngineUntil([&] { return !app->urls.empty(); }));
    EXPECT_EQ(app->urls, (std::vector<std::string>{"veskuikit://oauth?code=7"}));

    // A link straight to it: nothing loads in the web view.
    recorder_->log.clear();
    EXPECT_TRUE(web_->followLink("veskuikit://back"));
    EXPECT_EQ(recorder_->log, (Log{"should link veskuikit://back"}));
    ASSERT_TRUE(runEngineUntil([&] { return app->urls.size() == 2; }));
    EXPECT_EQ(app->urls.back(), "veskuikit://back");
}

TEST_F(UIWebViewTest, RedirectsAskTheDelegate) {
    server_.setReply("/start", TestHTTPServer::Reply::redirect("/middle"));
    server_.setReply("/middle", TestHTTPServer::Reply::redirect(server_.url("/final")));
    server_.setReply("/final", webPageHTML("<title>Final</title>"));
    ASSERT_TRUE(loadAndFinish("/start"));
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/start"), "start",
                                   "should other " + server_.url("/middle"),
                                   "should other " + server_.url("/final"), "finish"}));
    EXPECT_EQ(web_->request()->URL()->absoluteString(), server_.url("/final"));
    EXPECT_EQ(web_->pageTitle(), "Final");

    // A refused redirect stops the load there: the page it leads to is never asked for.
    recorder_->log.clear();
    recorder_->refused = {server_.url("/final")};
    const size_t finals = requestsFor("/final");
    load("/start");
    const std::string interrupted =
        webFailureEntry(WebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange);
    ASSERT_TRUE(waitFor(interrupted));
    idle();
    EXPECT_EQ(recorder_->log.back(), interrupted);
    EXPECT_EQ(std::count(recorder_->log.begin(), recorder_->log.end(), "start"), 1);
    EXPECT_FALSE(web_->isLoading());
    EXPECT_EQ(requestsFor("/final"), finals);
    EXPECT_EQ(web_->pageTitle(), "Final");  // the page shown stays
}

TEST_F(UIWebViewTest, EachLoadStartsOnceAndEndsOnce) {
    server_.setReply("/missing", webPageHTML("<title>Not here</title>", 404));
    ASSERT_TRUE(loadAndFinish("/missing"));
    idle();
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/missing"), "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "Not here");  // an error page is a page

    recorder_->log.clear();
    const std::string gone = server_.url("/any");
    server_.stop();
    web_->loadRequest(NSURLRequest(NSURL::URLWithString(gone)));
    const std::string refused = webFailureEntry(NSURLErrorDomain, NSURLErrorCannotConnectToHost);
    ASSERT_TRUE(waitFor(refused));
    idle();
    EXPECT_EQ(recorder_->log, (Log{"should other " + gone, "start", refused}));
    EXPECT_EQ(recorder_->lastError.stringForKey(NSURLErrorFailingURLStringErrorKey), gone);
    EXPECT_EQ(web_->pageTitle(), "Not here");  // a failed load leaves the page shown
}

TEST_F(UIWebViewTest, StoppingOrReplacingALoadReportsItCancelled) {
    TestHTTPServer::Reply held = webPageHTML("<title>Slow</title>");
    held.holdHead = true;
    server_.setReply("/slow", held);
    server_.setReply("/fast", webPageHTML("<title>Fast</title>"));
    const std::string cancelled = webFailureEntry(NSURLErrorDomain, NSURLErrorCancelled);

    load("/slow");
    ASSERT_TRUE(runEngineUntil([&] { return server_.requestCount() == 1; }));
    web_->stopLoading();
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/slow"), "start", cancelled}));
    EXPECT_FALSE(web_->isLoading());
    server_.releaseHeldReplies();
    idle();
    EXPECT_EQ(recorder_->log.size(), 3u);  // the late reply shows nothing
    EXPECT_EQ(web_->pageTitle(), "");

    recorder_->log.clear();
    load("/slow");
    ASSERT_TRUE(runEngineUntil([&] { return server_.requestCount() == 2; }));
    load("/fast");
    ASSERT_TRUE(waitFor("finish"));
    server_.releaseHeldReplies();
    idle();
    EXPECT_EQ(recorder_->log,
              (Log{"should other " + server_.url("/slow"), "start",
                   "should other " + server_.url("/fast"), cancelled, "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "Fast");
}

TEST_F(UIWebViewTest, AStartThatComesAfterTheNextLoadBelongsToTheLoadItReplaced) {
    // The page moves itself to a held page; the engine starts that navigation, but its report
    // of the start reaches the web view only after the app has loaded another page. The late
    // start and the cancellation after it are the replaced navigation's: the app's load still
    // starts once and finishes.
    TestHTTPServer::Reply held = webPageHTML("<title>Slow</title>");
    held.holdHead = true;
    server_.setReply("/slow", held);
    server_.setReply("/here", webPageHTML("<title>Here</title>"));
    server_.setReply("/fast", webPageHTML("<title>Fast</title>"));
    ASSERT_TRUE(loadAndFinish("/here"));
    recorder_->log.clear();
    const size_t asked = server_.requestCount();
    script("location.href='/slow'");
    ASSERT_TRUE(waitFor("should other " + server_.url("/slow")));
    // Waiting here without running the main loop: the server sees the request, while the
    // engine's report of the start waits in the main loop until after the next load.
    ASSERT_TRUE(server_.waitForRequestCount(asked + 1));
    load("/fast");
    ASSERT_TRUE(waitFor("finish"));
    server_.releaseHeldReplies();
    idle();
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/slow"),
                                   "should other " + server_.url("/fast"), "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "Fast");
}

TEST_F(UIWebViewTest, HTMLWithABase) {
    server_.setReply("/docs/next.html", webPageHTML("<title>Next</title>"));
    const auto base = NSURL::URLWithString(server_.url("/docs/"));
    web_->loadHTMLString("<title>Local</title><a href=\"next.html\">next</a>", base);
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/docs/"), "start"}));
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(web_->pageTitle(), "Local");
    EXPECT_EQ(web_->request()->URL()->absoluteString(), server_.url("/docs/"));
    EXPECT_EQ(script("document.querySelector('a').href"), server_.url("/docs/next.html"));
    EXPECT_EQ(script("location.origin"), server_.url(""));

    // Its links resolve against the base; the page itself has no address to go back to.
    recorder_->log.clear();
    ASSERT_TRUE(web_->followLink("next.html"));
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(recorder_->log,
              (Log{"should link " + server_.url("/docs/next.html"), "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "Next");
    EXPECT_FALSE(web_->canGoBack());

    // Without a base, or with one that is not a web address, the page is "about:blank".
    const std::optional<NSURL> bases[] = {std::nullopt, NSURL::fileURLWithPath("/etc/")};
    for (const auto& other : bases) {
        SCOPED_TRACE(other ? other->absoluteString() : "none");
        recorder_->log.clear();
        web_->loadHTMLString("<p>no title</p>", other);
        ASSERT_TRUE(waitFor("finish"));
        EXPECT_EQ(web_->pageTitle(), "");
        EXPECT_EQ(script("location.href"), "about:blank");
    }
}

TEST_F(UIWebViewTest, BackForwardAndReload) {
    server_.setReply("/docs/", webPageHTML("<title>Docs</title><a href=\"next.html\">next</a>"));
    server_.setReply("/docs/next.html", webPageHTML("<title>Next</title>"));
    ASSERT_TRUE(loadAndFinish("/docs/"));
    EXPECT_FALSE(web_->canGoBack());
    recorder_->log.clear();
    ASSERT_TRUE(web_->followLink("next.html"));
    ASSERT_TRUE(waitFor("finish"));
    ASSERT_TRUE(web_->canGoBack());
    EXPECT_FALSE(web_->canGoForward());

    recorder_->log.clear();
    web_->goBack();
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(recorder_->log, (Log{"should history " + server_.url("/docs/"), "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "Docs");
    EXPECT_EQ(web_->request()->URL()->absoluteString(), server_.url("/docs/"));
    EXPECT_FALSE(web_->canGoBack());
    ASSERT_TRUE(web_->canGoForward());

    recorder_->log.clear();
    web_->goForward();
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(recorder_->log,
              (Log{"should history " + server_.url("/docs/next.html"), "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "Next");

    // A refused move in history stays where it is; a reload asks the server again.
    recorder_->log.clear();
    recorder_->refused = {server_.url("/docs/")};
    web_->goBack();
    EXPECT_EQ(recorder_->log, (Log{"should history " + server_.url("/docs/")}));
    idle();
    EXPECT_EQ(web_->pageTitle(), "Next");
    const size_t nexts = requestsFor("/docs/next.html");
    recorder_->log.clear();
    web_->reload();
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(recorder_->log.front(), "should reload " + server_.url("/docs/next.html"));
    EXPECT_EQ(requestsFor("/docs/next.html"), nexts + 1);
}

TEST_F(UIWebViewTest, TheAppsServerCookiesGoWithThePage) {
    auto& storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    for (const auto& [name, value] : {std::pair{"session", "s3cr3t"}, {"lang", "zh"}}) {
        auto cookie =
            NSHTTPCookie::cookieWithProperties(Value::dictionary({{NSHTTPCookieName, name},
                                                                  {NSHTTPCookieValue, value},
                                                                  {NSHTTPCookieDomain, "127.0.0.1"},
                                                                  {NSHTTPCookiePath, "/"}}));
        ASSERT_TRUE(cookie);
        storage.setCookie(cookie);
    }
    server_.setReply("/me", webPageHTML("<title>Me</title>"));
    ASSERT_TRUE(loadAndFinish("/me"));
    ASSERT_EQ(requestsFor("/me"), 1u);
    const auto sent = server_.requests().back().header("Cookie");
    ASSERT_TRUE(sent.has_value());
    EXPECT_NE(sent->find("session=s3cr3t"), std::string::npos) << *sent;
    EXPECT_NE(sent->find("lang=zh"), std::string::npos) << *sent;
    for (const auto& cookie : storage.cookies()) storage.deleteCookie(cookie);
}

// The kit tells the status of the reply the page shown came in, so that an app can tell a
// server's page about an error from the page it asked for; a page given as HTML has none.
TEST_F(UIWebViewTest, TellsTheHTTPStatusOfThePageShown) {
    server_.setReply("/fine", webPageHTML("<title>Fine</title>"));
    server_.setReply("/gone", webPageHTML("<title>Gone</title><p>No such page</p>", 404));
    server_.setReply("/broken", webPageHTML("<title>Broken</title>", 500));
    EXPECT_EQ(web_->pageStatusCode(), 0);
    const struct {
        const char* path;
        int64_t status;
        const char* title;
    } pages[] = {{"/fine", 200, "Fine"},
                 {"/gone", 404, "Gone"},
                 {"/broken", 500, "Broken"},
                 {"/fine", 200, "Fine"}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.path);
        ASSERT_TRUE(loadAndFinish(page.path));
        EXPECT_EQ(web_->pageStatusCode(), page.status);
        EXPECT_EQ(web_->pageTitle(), page.title);  // the server's page shows all the same
    }
    // A link followed in the page to a missing one.
    recorder_->log.clear();
    ASSERT_TRUE(web_->followLink("/gone"));
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(web_->pageStatusCode(), 404);

    recorder_->log.clear();
    web_->loadHTMLString("<title>Given</title>", NSURL::URLWithString(server_.url("/given")));
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(web_->pageTitle(), "Given");
    EXPECT_EQ(web_->pageStatusCode(), 0);
}

TEST_F(UIWebViewTest, ATapFollowsALinkAndAPanScrolls) {
    server_.setReply("/links",
                     webPageHTML("<title>Links</title><style>body{margin:0}</style>"
                                 "<a href='/target' style='display:block;height:100px;"
                                 "background:#8cf'>go</a><div style='height:3000px'></div>"));
    server_.setReply("/target", webPageHTML("<title>Target</title>"));
    ASSERT_TRUE(loadAndFinish("/links"));

    // A pan upward scrolls the page down by about as far as the finger went.
    TouchDriver touches(window_);
    touches.drag(CGPoint::make(160, 400), CGPoint::make(160, 200), 0.3, 10);
    ASSERT_TRUE(runEngineUntil([&] { return script("window.pageYOffset") != "0"; }));
    const int offset = std::atoi(script("window.pageYOffset").c_str());
    EXPECT_GT(offset, 150);
    EXPECT_LT(offset, 250);
    EXPECT_EQ(web_->pageTitle(), "Links");
    script("window.scrollTo(0,0)");

    recorder_->log.clear();
    touches.tap(CGPoint::make(40, 50));
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(recorder_->log.front(), "should link " + server_.url("/target"));
    EXPECT_EQ(web_->pageTitle(), "Target");
}

// As on a phone, a page shows no scrollbar at rest (the engine's desktop one showed at the
// right edge once a page had loaded); while a finger scrolls it, a thin bar at the right edge
// shows where the visible part lies in the page, and it fades once the finger lifts.
TEST_F(UIWebViewTest, NoScrollbarAtRestAndAThinIndicatorWhileAFingerScrolls) {
    server_.setReply("/long", webPageHTML("<style>body{margin:0;background:#fff}</style>"
                                          "<div style='height:40px;background:#2050e0'></div>"
                                          "<div style='height:3000px'></div>"));
    ASSERT_TRUE(loadAndFinish("/long"));
    std::shared_ptr<UIImage> shot;
    ASSERT_TRUE(runEngineUntil([&] {
        shot = window_->renderImage();
        return colorsNear(pixelAt(*shot, 160, 20), 0xFF2050E0, 6);
    }));
    writePicture(*shot, "UIWebView-long-page.png");
    size_t marked = 0;  // points of the right edge that are not the page's white
    for (double y = 44; y < 478; y += 2)
        for (double x = 306; x < 320; x += 1)
            marked += !colorsNear(pixelAt(*shot, x, y), 0xFFFFFFFF, 4);
    EXPECT_EQ(marked, 0u) << "a scrollbar at the right edge";

    auto verticalIndicator = [&]() -> std::shared_ptr<UIView> {
        for (const auto& view : web_->subviews())
            if (std::dynamic_pointer_cast<detail::ScrollIndicatorView>(view) &&
                view->frame().size.height > view->frame().size.width)
                return view;
        return nullptr;
    };
    TouchDriver touches(window_);
    touches.touchDown(CGPoint::make(160, 400));
    for (int step = 1; step <= 10; ++step) touches.touchMove(CGPoint::make(160, 400 - 25.0 * step));
    // The bar spans the page's viewport (480 of 3040 pixels) on a track inset 2.5 points at
    // both ends, as far along as the page has scrolled; it follows the page's scrolls.
    const double track = 480 - 5, length = track * 480 / 3040;
    auto expectedTop = [&] {
        const double offset = std::atof(script("window.pageYOffset").c_str());
        return 2.5 + offset / (3040 - 480) * (track - length);
    };
    ASSERT_TRUE(runEngineUntil([&] {
        auto bar = verticalIndicator();
        return bar && bar->alpha() == 1 && script("window.pageYOffset") != "0" &&
               std::fabs(bar->frame().origin.y - expectedTop()) < 1;
    })) << (verticalIndicator() ? verticalIndicator()->frame().origin.y : -1)
        << " for " << expectedTop();
    const CGRect bar = verticalIndicator()->frame();
    EXPECT_EQ(bar.origin.x, 320 - 2.5 - 2.5);
    EXPECT_EQ(bar.size.width, 2.5);
    EXPECT_NEAR(bar.size.height, length, 1);
    EXPECT_GT(bar.origin.y, 20);
    shot = window_->renderImage();
    writePicture(*shot, "UIWebView-long-page-scrolling.png");
    EXPECT_FALSE(colorsNear(pixelAt(*shot, bar.midX(), bar.midY()), 0xFFFFFFFF, 40));
    EXPECT_TRUE(colorsNear(pixelAt(*shot, bar.minX() - 2, bar.midY()), 0xFFFFFFFF, 4));

    // The finger lifts: the bar stays a moment, then fades.
    touches.touchUp();
    clock_.advanceBy(0.05);
    EXPECT_FALSE(
        colorsNear(pixelAt(*window_->renderImage(), bar.midX(), bar.midY()), 0xFFFFFFFF, 40));
    clock_.advanceBy(0.5);
    EXPECT_TRUE(
        colorsNear(pixelAt(*window_->renderImage(), bar.midX(), bar.midY()), 0xFFFFFFFF, 4));
    // The page scrolled by a script, with no finger on it: no bar.
    script("window.scrollTo(0, 1200)");
    idle();
    EXPECT_TRUE(
        colorsNear(pixelAt(*window_->renderImage(), bar.midX(), bar.midY()), 0xFFFFFFFF, 4));
}

TEST_F(UIWebViewTest, TheKeyboardTypesIntoTheFocusedField) {
    // The page focuses its field itself as it loads: that brings no keyboard, a tap does.
    server_.setReply("/form", webPageHTML("<title>Form</title><style>body{margin:0}</style>"
                                          "<input style='width:300px;height:40px'>"
                                          "<p style='height:200px'>text</p><script>"
                                          "document.querySelector('input').focus()</script>"));
    ASSERT_TRUE(loadAndFinish("/form"));
    idle();
    EXPECT_EQ(script("document.activeElement.tagName"), "INPUT");
    EXPECT_FALSE(web_->isFirstResponder());
    TouchDriver touches(window_);
    touches.tap(CGPoint::make(100, 20));
    ASSERT_TRUE(runEngineUntil([&] { return web_->isFirstResponder(); }));
    web_->insertText("你好 ok");
    web_->deleteBackward();
    EXPECT_EQ(script("document.querySelector('input').value"), "你好 o");

    // A tap outside the field ends the typing.
    touches.tap(CGPoint::make(100, 150));
    ASSERT_TRUE(runEngineUntil([&] { return !web_->isFirstResponder(); }));
    web_->insertText("x");
    EXPECT_EQ(script("document.querySelector('input').value"), "你好 o");
}

TEST_F(UIWebViewTest, TwoWebViewsAtOnce) {
    server_.setReply("/one", webPageHTML("<title>One</title>"));
    server_.setReply("/two", webPageHTML("<title>Two</title>"));
    auto other = std::make_shared<UIWebView>(CGRect::make(0, 240, 320, 240));
    auto otherRecorder = std::make_shared<WebRecorder>();
    other->setDelegate(otherRecorder);
    window_->addSubview(other);
    load("/one");
    other->loadRequest(NSURLRequest(NSURL::URLWithString(server_.url("/two"))));
    ASSERT_TRUE(waitFor("finish"));
    ASSERT_TRUE(waitFor("finish", otherRecorder));
    EXPECT_EQ(web_->pageTitle(), "One");
    EXPECT_EQ(other->pageTitle(), "Two");
    EXPECT_EQ(other->stringByEvaluatingJavaScriptFromString("location.pathname"), "/two");
    EXPECT_EQ(recorder_->log, (Log{"should other " + server_.url("/one"), "start", "finish"}));
    EXPECT_EQ(otherRecorder->log, (Log{"should other " + server_.url("/two"), "start", "finish"}));
}

// A screen that opens a page after another closed does not wait for a new web process:
// every page runs in the one process, which stays once the last page has gone.
TEST_F(UIWebViewTest, PagesShareOneWebProcessThatStaysBetweenThem) {
    server_.setReply("/one", webPageHTML("<title>One</title>"));
    server_.setReply("/two", webPageHTML("<title>Two</title>"));
    ASSERT_TRUE(loadAndFinish("/one"));
    const std::vector<int> first = webProcessIds();
    ASSERT_EQ(first.size(), 1u);
    web_->removeFromSuperview();
    web_.reset();
    idle(1);  // long enough for a process of a closed page to end
    EXPECT_EQ(webProcessIds(), first);

    openWebView();
    auto other = std::make_shared<UIWebView>(CGRect::make(0, 240, 320, 240));
    auto otherRecorder = std::make_shared<WebRecorder>();
    other->setDelegate(otherRecorder);
    window_->addSubview(other);
    ASSERT_TRUE(loadAndFinish("/two"));
    other->loadRequest(NSURLRequest(NSURL::URLWithString(server_.url("/one"))));
    ASSERT_TRUE(waitFor("finish", otherRecorder));
    EXPECT_EQ(webProcessIds(), first);
    EXPECT_EQ(web_->pageTitle(), "Two");
    EXPECT_EQ(other->pageTitle(), "One");
}

// A page opened after another closed asks the server again, as a page in a process of its
// own did, even when the reply it had may be kept (the server's page changed since).
TEST_F(UIWebViewTest, ALaterPageAsksTheServerAgain) {
    auto page = [](const char* title) {
        TestHTTPServer::Reply reply = webPageHTML(std::string("<title>") + title + "</title>");
        reply.headers.push_back({"Cache-Control", "max-age=3600"});
        return reply;
    };
    server_.setReply("/news", page("Monday"));
    ASSERT_TRUE(loadAndFinish("/news"));
    EXPECT_EQ(web_->pageTitle(), "Monday");
    web_->removeFromSuperview();
    openWebView();
    server_.setReply("/news", page("Tuesday"));
    ASSERT_TRUE(loadAndFinish("/news"));
    EXPECT_EQ(web_->pageTitle(), "Tuesday");
    EXPECT_EQ(requestsFor("/news"), 2u);
}

// The warm process ends when the app does not need it: once no page has been open for the
// idle limit, when memory runs short, when the app goes to the background. A warning while
// a page is open ends it as soon as that page goes.
TEST_F(UIWebViewTest, TheWarmWebProcessEndsWhenNotNeeded) {
    server_.setReply("/page", webPageHTML("<title>Page</title>"));
    struct Case {
        const char* name;
        std::function<void(VirtualClock&)> endWhileOpen, endOnceClosed;
    };
    auto post = [](const char* name) {
        return [name](VirtualClock&) {
            NSNotificationCenter::defaultCenter()->postNotificationName(name);
        };
    };
    const std::vector<Case> cases = {
        {"idle limit",
         {},
         [](VirtualClock& clock) {
             clock.advanceBy(detail::WebPage::kWarmProcessIdleLimit - 1);
             EXPECT_FALSE(webProcessIds().empty()) << "before the limit";
             clock.advanceBy(1);
         }},
        {"memory warning", {}, post(UIApplicationDidReceiveMemoryWarningNotification)},
        {"background", {}, post(UIApplicationDidEnterBackgroundNotification)},
        {"memory warning with a page open",
         post(UIApplicationDidReceiveMemoryWarningNotification),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!web_) openWebView();
        ASSERT_TRUE(loadAndFinish("/page"));
        ASSERT_EQ(webProcessIds().size(), 1u);
        if (c.endWhileOpen) c.endWhileOpen(clock_);
        EXPECT_EQ(webProcessIds().size(), 1u) << "the open page keeps it";
        web_->removeFromSuperview();
        web_.reset();
        if (c.endOnceClosed) c.endOnceClosed(clock_);
        EXPECT_TRUE(runEngineUntil([] { return webProcessIds().empty(); }));
    }
}

// A screen whose rows open pages starts the engine ahead: its web process starts with no
// page, ends as the warm process does when unused (memory short, the idle limit), and the
// page made next loads in it.
TEST_F(UIWebViewTest, TheEngineStartedAheadWaitsForThePage) {
    server_.setReply("/page", webPageHTML("<title>Page</title>"));
    auto startAhead = [&] {
        UIWebView::startEngineAhead();
        return runEngineUntil([] { return webProcessIds().size() == 1; });
    };
    ASSERT_TRUE(startAhead());
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIApplicationDidReceiveMemoryWarningNotification);
    EXPECT_TRUE(runEngineUntil([] { return webProcessIds().empty(); })) << "memory warning";

    ASSERT_TRUE(startAhead());
    clock_.advanceBy(detail::WebPage::kWarmProcessIdleLimit - 1);
    idle();
    EXPECT_EQ(webProcessIds().size(), 1u) << "before the idle limit";
    clock_.advanceBy(1);
    EXPECT_TRUE(runEngineUntil([] { return webProcessIds().empty(); })) << "idle limit";

    ASSERT_TRUE(startAhead());
    const std::vector<int> ahead = webProcessIds();
    ASSERT_TRUE(loadAndFinish("/page"));
    EXPECT_EQ(web_->pageTitle(), "Page");
    EXPECT_EQ(webProcessIds(), ahead) << "the page loads in the process started ahead";
}

// A page made in the warm process navigates once it has painted (a draw before then could
// wait on the web process): its load still comes, and a stop before it starts drops it.
TEST_F(UIWebViewTest, TheFirstLoadInTheWarmProcessWaitsForThePagesFirstPaint) {
    server_.setReply("/page", webPageHTML("<title>Page</title>"));
    server_.setReply("/stopped", webPageHTML("<title>Stopped</title>"));
    UIWebView::startEngineAhead();
    ASSERT_TRUE(runEngineUntil([] { return webProcessIds().size() == 1; }));
    load("/stopped");
    web_->stopLoading();
    idle();
    EXPECT_EQ(requestsFor("/stopped"), 0u);
    ASSERT_TRUE(loadAndFinish("/page"));
    EXPECT_EQ(web_->pageTitle(), "Page");
    EXPECT_EQ(requestsFor("/stopped"), 0u);
}

TEST_F(UIWebViewTest, WithoutADisplayLoadsFailNamingTheCause) {
    // In a process of its own: there the engine has not started, and no display can be had.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            ::setenv("PATH", "/nonexistent", 1);
            web_->loadRequest(NSURLRequest(NSURL::URLWithString(server_.url("/page"))));
            const bool failed = runEngineUntil(
                [&] { return !recorder_->log.empty() && recorder_->log.back() != "start"; });
            std::fprintf(stderr, "%s | %s\n", failed ? recorder_->log.back().c_str() : "none",
                         recorder_->lastError.localizedDescription().c_str());
            std::exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "fail WebKitErrorDomain 300 \\| .*DISPLAY is not set and Xvfb is not installed");
}

// The engine's library comes with the first page: until then (a window, a web view with
// nothing loaded) the process has not loaded it.
TEST_F(UIWebViewTest, TheEngineIsLoadedWithTheFirstPage) {
    // In a process of its own, where no page has been made yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            server_.setReply("/page",
                             webPageHTML("<html><head><title>First</title></head></html>"));
            window_->renderImage();
            const bool before = isLibraryLoaded("libwebkit2gtk-4.1.so");
            const bool finished = loadAndFinish("/page");
            std::fprintf(stderr, "before: %s | finished: %s | title: %s | after: %s\n",
                         before ? "loaded" : "not loaded", finished ? "yes" : "no",
                         web_->pageTitle().c_str(),
                         isLibraryLoaded("libwebkit2gtk-4.1.so") ? "loaded" : "not loaded");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "before: not loaded \\| finished: yes \\| title: First \\| after: loaded");
}

TEST_F(UIWebViewTest, WithoutTheEngineLibraryLoadsFailNamingIt) {
    // In a process of its own: there the engine has not started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("VESK_WEBKIT_LIBRARY", "libvesk-no-such-engine.so.0", 1);
            auto ended = [](const Log& log) {
                return !log.empty() && log.back().rfind("fail ", 0) == 0;
            };
            web_->loadRequest(NSURLRequest(NSURL::URLWithString(server_.url("/page"))));
            const bool failed = runEngineUntil([&] { return ended(recorder_->log); });
            std::fprintf(stderr, "%s | %s\n", failed ? recorder_->log.back().c_str() : "none",
                         recorder_->lastError.localizedDescription().c_str());
            // Another web view's page fails alike.
            auto other = std::make_shared<UIWebView>(CGRect::make(0, 0, 100, 100));
            auto otherRecorder = std::make_shared<WebRecorder>();
            other->setDelegate(otherRecorder);
            other->loadHTMLString("<p>two</p>", std::nullopt);
            const bool otherFailed = runEngineUntil([&] { return ended(otherRecorder->log); });
            std::fprintf(stderr, "then %s\n",
                         otherFailed ? otherRecorder->log.back().c_str() : "none");
            std::exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "fail WebKitErrorDomain 300 \\| The web view's browser engine cannot run: cannot load "
        "libvesk-no-such-engine.so.0: .*\nthen fail WebKitErrorDomain 300");
}

TEST_F(UIWebViewTest, PictureOfAPageWithChineseTextAndAnImage) {
    server_.setReply("/article",
                     webPageHTML("<html><head><title>文章</title><style>"
                                 "body{margin:0;padding:16px;font:17px sans-serif;color:#222}"
                                 "h1{font-size:22px;margin:0 0 12px}"
                                 "img{position:absolute;left:120px;top:260px}</style></head><body>"
                                 "<h1>在应用里读一篇文章</h1>"
                                 "<p>这是一张文字卡片的说明：每张卡片有一段短文，读者可以收藏、"
                                 "评论和分享。Pages lay out, wrap and run their scripts.</p>"
                                 "<img src='/red.png' width=80 height=60>"
                                 "</body></html>"));
    ASSERT_TRUE(loadAndFinish("/article"));
    ASSERT_TRUE(runEngineUntil([&] { return script("document.images[0].complete") == "true"; }));

    // The image's colour where the page places it (its centre), once the page is drawn.
    std::shared_ptr<UIImage> shot;
    const bool drawn = runEngineUntil([&] {
        shot = window_->renderImage();
        return colorsNear(pixelAt(*shot, 160, 290), 0xFFE02020, 8);
    });
    ASSERT_TRUE(shot);
    writePicture(*shot, "UIWebView-article.png");
    EXPECT_TRUE(drawn) << std::hex << pixelAt(*shot, 160, 290);
    EXPECT_TRUE(colorsNear(pixelAt(*shot, 300, 460), 0xFFFFFFFF));  // below the text: page
    // The heading's strokes are dark somewhere along its line.
    bool ink = false;
    for (double x = 16; x < 200 && !ink; x += 1)
        ink = !colorsNear(pixelAt(*shot, x, 30), 0xFFFFFFFF, 60);
    EXPECT_TRUE(ink);
    EXPECT_GT(web_->pageDrawCount(), 0u);
}

}  // namespace
