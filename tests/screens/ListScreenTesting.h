#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/User.h"
#include "images/WIWebImageDownloader.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/DevServerProxy.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/QVTextNotificationView.h"

// For the suites of the list screens (card list, square, follower lists): a white key window
// as large as the main screen (375 x 667 at scale 2 unless the test gave the device another)
// with a navigation controller, the seeded devserver behind the
// recording proxy, and lin (uid 1, an editor; books 1 "山水之间" and 2 "夜读") signed in.
class ListScreenTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        proxy_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(proxy_->started()) << proxy_->startError();
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        me_ = proxy_->signInAs("lin");
        ASSERT_NE(me_, nullptr);
    }
    void TearDown() override {
        window_.reset();
        navigation_.reset();
        // Calls and picture loads still on their way end while the server is there, and the
        // blocks their replies queued run.
        if (proxy_) proxy_->holdReplies(false);
        EXPECT_TRUE(waitFor([] {
            auto calls = QVHttpJsonOperationManager::sharedManager()->operationQueue();
            auto pictures = WIWebImageDownloader::sharedDownloader();
            return calls->operationCount() == 0 && pictures->currentDownloadCount() == 0;
        }));
        settle();
        proxy_.reset();
        UIKitTest::TearDown();
    }

    // Runs the main run loop (time standing) until predicate holds, for at most limit real
    // seconds. A stop asked of the main loop ends one run early; the wait then runs again.
    bool waitFor(const std::function<bool()>& predicate, double limit = 10.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!clock_.runUntil(predicate, limit)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) return false;
            limit = std::chrono::duration<double>(end - now).count();
        }
        return true;
    }
    // Moves time on in small steps, so animations and delayed calls run.
    void advance(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) clock_.advanceBy(0.05);
    }

    // Shows root in a navigation controller as the window's root.
    std::shared_ptr<UINavigationController> showRoot(std::shared_ptr<UIViewController> root) {
        navigation_ = std::make_shared<UINavigationController>(std::move(root));
        window_->setRootViewController(navigation_);
        settle();
        return navigation_;
    }
    // Pushes screen over a plain root and lets the push end.
    void push(std::shared_ptr<UIViewController> screen) {
        if (!navigation_) showRoot(std::make_shared<UIViewController>());
        navigation_->pushViewController(std::move(screen), true);
        advance(1);
    }

    // The texts of the notifications standing in the window, oldest first.
    std::vector<std::string> notices() const {
        std::vector<std::string> texts;
        for (const auto& view : window_->subviews())
            if (auto notice = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = notice->messageLabel.lock()) texts.push_back(label->text());
        return texts;
    }

    // The book of the signed-in user with that id.
    std::shared_ptr<Book> ownBook(const std::string& bookId) const {
        for (const auto& book : AccountManager::sharedAccountManager()->myBooks())
            if (book->bookId == bookId) return book;
        return nullptr;
    }

    std::unique_ptr<DevServerProxy> proxy_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> navigation_;
    std::shared_ptr<User> me_;
};
