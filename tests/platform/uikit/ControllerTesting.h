#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"

// What the controllers of a test heard, in order, as "name:call".
using CallLog = std::vector<std::string>;

// A controller that writes its life into a shared log: load, the four appearance calls,
// and parent changes.
class RecordingViewController : public UIViewController {
public:
    RecordingViewController(std::string name, std::shared_ptr<CallLog> log)
        : name_(std::move(name)), log_(std::move(log)) {}
    const std::string& name() const { return name_; }
    void viewDidLoad() override { note("didLoad"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void willMoveToParentViewController(UIViewController* parent) override {
        if (recordParents) note(parent ? "willMoveToParent" : "willMoveToNoParent");
    }
    void didMoveToParentViewController(UIViewController* parent) override {
        if (recordParents) note(parent ? "didMoveToParent" : "didMoveToNoParent");
    }
    bool prefersStatusBarHidden() const override { return hidesStatusBar; }

    bool recordParents = false;
    bool hidesStatusBar = false;

protected:
    void note(const std::string& what) { log_->push_back(name_ + ":" + what); }

private:
    std::string name_;
    std::shared_ptr<CallLog> log_;
};

// A toolkit test with a visible key window and a call log.
class ControllerTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        window_.reset();
        UIKitTest::TearDown();
    }
    std::shared_ptr<RecordingViewController> make(const std::string& name) {
        return std::make_shared<RecordingViewController>(name, log_);
    }
    // The log since the last call, emptied.
    CallLog take() {
        CallLog taken = std::move(*log_);
        log_->clear();
        return taken;
    }

    std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
    std::shared_ptr<UIWindow> window_;
};
