#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "platform/device/ALAssetsLibrary.h"
#include "platform/uikit/UIApplication.h"
#include "screens/AppScreenMakers.h"
#include "shell/HeadlessRunner.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/DevServerProxy.h"

// The real app with its real screens, launched as the headless shell launches it, talking to
// the local server behind the recording proxy on a free port, and driven by the headless
// runner's script lines. A test prepares the device in its own SetUp (after this one's), then
// calls launchApp with the folder its pictures go to. Reports the runner makes (a line that
// failed) collect in reports_.
class AppOnDevServerTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        server_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(server_->started()) << server_->startError();
        device_.restart();  // a run whose client is made for the proxy
    }
    void TearDown() override {
        clock_.advanceBy(10);
        runner_.reset();
        delegate_.reset();
        app_.reset();
        UIKitTest::TearDown();
        server_.reset();
    }

    // Puts a JPEG photo into the phone's album; before launchApp.
    void saveToAlbum(const Data& jpeg) {
        bool saved = false;
        ALAssetsLibrary().writeImageDataToSavedPhotosAlbum(
            jpeg, [&](const auto& url, const auto&) { saved = url.has_value(); });
        settle();
        ASSERT_TRUE(saved);
    }

    void launchApp(const std::filesystem::path& pictures) {
        installAppScreenMakers();
        runner_ = std::make_unique<HeadlessRunner>(
            clock_, pictures.string(), [this](const std::string& text) { reports_ += text; });
        delegate_ = std::make_shared<AppDelegate>();
        app_ = UIApplication::launchApplication(delegate_, {});
        settle();
    }

    // Runs script lines in order; a failed line ends the test, named with `context`.
    void perform(std::initializer_list<std::string> lines, const std::string& context = {}) {
        for (const std::string& line : lines) {
            std::string failure;
            ASSERT_TRUE(runner_->perform(line, &failure)) << context << line << ": " << failure;
        }
    }

    // Runs the lines in order, then writes the screen as picture NN-name, the steps numbered
    // from 01 in the test.
    void step(const std::string& name, std::initializer_list<std::string> lines) {
        perform(lines, name + ": ");
        if (::testing::Test::HasFatalFailure()) return;
        ++steps_;
        const std::string number = (steps_ < 10 ? "0" : "") + std::to_string(steps_) + "-";
        std::string failure;
        ASSERT_TRUE(runner_->screenshot(number + name, &failure)) << failure;
    }

    std::unique_ptr<DevServerProxy> server_;
    std::shared_ptr<AppDelegate> delegate_;
    std::shared_ptr<UIApplication> app_;
    std::unique_ptr<HeadlessRunner> runner_;
    std::string reports_;
    int steps_ = 0;
};
