#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/ServerAPI.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "platform/device/ALAssetsLibrary.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "screens/NewTextCardViewController.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/DevServerProxy.h"
#include "ui/QVTextNotificationView.h"

// A test of the composer's three screens against the local application server behind the
// recording proxy: a white key window as large as the main screen (375 x 667 unless the test
// gave the device another) whose root screen presents the composer in
// its own navigation controller, as the main screen and the card pager do; a finger, the
// keyboard and the device's photo album to work the screens with.
class ComposeScreenTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        server_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(server_->started()) << server_->startError();
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        host_ = std::make_shared<UIViewController>();
        window_->setRootViewController(host_);
        settle();
    }
    void TearDown() override {
        if (server_) server_->holdReplies(false);
        composer_.reset();
        host_.reset();
        window_.reset();
        UIKitTest::TearDown();
        server_.reset();
    }

    // Signs in as a seeded user ("lin", who may use the commercial tag 5, or "kestrel") and
    // takes the server's switches, so the categories are the server's; nothing of it is left
    // among the sent requests.
    void signInAs(const std::string& who) {
        ASSERT_TRUE(server_->signInAs(who)) << "signed in as " << who;
        takeServerSwitches();
    }
    // Registers a new mail account (which has no books) and signs in as it.
    void signInAsNewUser() {
        bool done = false;
        std::shared_ptr<User> user;
        ServerAPI::veskregister(
            "reader@vesk.test", "reading-2015", "读者",
            [&](const Value& reply) {
                done = true;
                if (const Value* object = reply.find("user")) {
                    user = std::make_shared<User>();
                    user->acType = User::kAccountOwn;
                    user->mail = "reader@vesk.test";
                    user->initWithDictionary(*object);
                }
            },
            [&](const ServerAPI::Failure&) { done = true; });
        ASSERT_TRUE(clock_.runUntil([&] { return done; }));
        ASSERT_TRUE(user);
        auto account = AccountManager::sharedAccountManager();
        account->setMySelf(user);
        account->saveCookies();
        account->setMyBooks({});
        takeServerSwitches();
    }
    void takeServerSwitches() {
        CMDManager::sharedManager()->refreshFromServer();
        ASSERT_TRUE(clock_.runUntil([] {
            return TextCategoryManager::sharedTextCategoryManager()->categories().size() == 5;
        }));
        server_->clearSent();
    }

    // Presents the composer as its openers do: the root of a new navigation controller,
    // presented with animation; for an edit given the card and the edit flag first.
    std::shared_ptr<NewTextCardViewController> openComposer(std::shared_ptr<TextCard> card = {},
                                                            bool edit = false) {
        composer_ = std::make_shared<NewTextCardViewController>();
        if (card) composer_->setTextCard(std::move(card));
        composer_->setIsEditMode(edit);
        navigation_ = std::make_shared<UINavigationController>(composer_);
        host_->presentViewController(navigation_, true);
        clock_.advanceBy(1);
        return composer_;
    }
    // The screen on top of the composer's navigation stack.
    template <class T>
    std::shared_ptr<T> top() const {
        return navigation_ ? std::dynamic_pointer_cast<T>(navigation_->topViewController())
                           : nullptr;
    }

    // A finger's tap at the middle of view, as far as it shows in the window.
    void tap(const std::shared_ptr<UIView>& view) {
        ASSERT_TRUE(view);
        const CGRect box = view->convertRectToView(view->bounds(), nullptr);
        touch_.tap(CGPoint::make(box.midX(), box.midY()));
        settle();
    }
    void tapItem(const std::shared_ptr<UIBarButtonItem>& item) {
        ASSERT_TRUE(item);
        tap(item->view());
    }
    // The right bar item of the screen on top, tapped, and the push or request it starts
    // given time.
    void tapDone() {
        auto screen = navigation_->topViewController();
        tapItem(screen->navigationItem()->rightBarButtonItem());
        clock_.advanceBy(1);
    }
    // Types into input through the keyboard, then puts the keyboard away.
    void typeInto(const std::shared_ptr<UIResponder>& input, const std::string& text) {
        ASSERT_TRUE(input && input->becomeFirstResponder());
        clock_.advanceBy(0.5);
        ASSERT_TRUE(KeyboardDriver::typeText(text));
        input->resignFirstResponder();
        clock_.advanceBy(0.5);
    }

    // The messages of the toasts shown in the window now.
    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& view : window_->subviews()) {
            auto toast = std::dynamic_pointer_cast<QVTextNotificationView>(view);
            if (!toast) continue;
            if (auto label = toast->messageLabel.lock()) texts.push_back(label->text());
        }
        return texts;
    }

    // Saves the pictures to the device's photo album, oldest first.
    void saveToAlbum(const std::vector<std::shared_ptr<UIImage>>& photos) {
        ALAssetsLibrary library;
        size_t saved = 0;
        for (const auto& photo : photos) {
            library.writeImageDataToSavedPhotosAlbum(
                *photo->PNGRepresentation(),
                [&](const std::optional<NSURL>& url, const std::optional<NSError>&) {
                    if (url) ++saved;
                });
        }
        settle();
        ASSERT_EQ(saved, photos.size());
    }
    // The picker the composer presented when its picture was tapped.
    std::shared_ptr<UIImagePickerController> openPicker() {
        tap(composer_->topImageView.lock());
        clock_.advanceBy(1);
        return std::dynamic_pointer_cast<UIImagePickerController>(
            composer_->presentedViewController());
    }
    // Picks the album's photo at index in the composer's picker, with its square cut.
    void pickPhoto(size_t index) {
        auto picker = openPicker();
        ASSERT_TRUE(picker);
        picker->selectPhotoAtIndex(index);
        clock_.advanceBy(1);
        picker->choosePhoto();
        clock_.advanceBy(1);
    }

    std::unique_ptr<DevServerProxy> server_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> host_;
    std::shared_ptr<NewTextCardViewController> composer_;
    std::shared_ptr<UINavigationController> navigation_;
    TouchDriver touch_;
};
