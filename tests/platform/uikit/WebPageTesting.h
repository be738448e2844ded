#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/ControlTestSupport.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/TestHTTPServer.h"

// For the suites of the screens that show web pages: pages from a server on 127.0.0.1, run
// in the browser engine in real time, and a fixture with the server and a white key window
// as large as the main screen, whose plain root the screens are presented over.

// A page of HTML in UTF-8, answered with status.
inline TestHTTPServer::Reply webPageHTML(std::string body, int status = 200) {
    TestHTTPServer::Reply reply = TestHTTPServer::Reply::text(std::move(body), status);
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

// A PNG picture of w x h pixels in one colour.
inline TestHTTPServer::Reply webPagePNG(size_t w, size_t h, uint32_t argb) {
    TestHTTPServer::Reply reply;
    const auto data = solidImage(w, h, argb)->PNGRepresentation();
    reply.body = std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
    reply.contentType = "image/png";
    return reply;
}

class WebPageTest : public UIKitTest {
protected:
    // How long, in real seconds, a wait for the engine may take: the engine and the server
    // work in real time, and a busy machine may take long.
    static constexpr NSTimeInterval kEngineWaitLimit = 90;

    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        root_ = std::make_shared<UIViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        closeScreens(1);
        window_.reset();
        root_.reset();
        UIKitTest::TearDown();
    }

    // Dismisses the screen presented over the root, if any, and moves time on by runOut,
    // so that what the screens started ends before the window goes.
    void closeScreens(NSTimeInterval runOut) {
        if (root_->presentedViewController()) root_->dismissViewControllerAnimated(false);
        clock_.advanceBy(runOut);
    }
    // Runs the main run loop until predicate holds, for at most kEngineWaitLimit.
    bool runEngineUntil(const std::function<bool()>& predicate) {
        return clock_.runUntil(predicate, kEngineWaitLimit);
    }
    // How many requests the server had for path.
    size_t requestsFor(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : pages_.requests()) n += r.path == path;
        return n;
    }

    TestHTTPServer pages_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
    TouchDriver touches_;
};
