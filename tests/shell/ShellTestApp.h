#pragma once

#include <memory>
#include <string>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

// A small app for the shell's tests, in place of the real one: one screen-sized window with
// a title, a button that counts its presses into a label, a text field, and a scrolling list
// of twenty rows ("Row 0" to "Row 19", 60 points apart). Also a hidden label ("Secret") and a
// faded one ("Faded"), which the screen does not show, and a picture-only mark named
// "Settings" by its accessibility label.
class ShellTestScreen {
public:
    ShellTestScreen() {
        const CGRect screen = UIScreen::mainScreen()->bounds();
        window = std::make_shared<UIWindow>(screen);
        window->setBackgroundColor(UIColor::whiteColor());
        title = label(CGRect::make(20, 30, 335, 40), "Hello Vesk", 24);
        window->addSubview(title);
        button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setFrame(CGRect::make(20, 80, 120, 44));
        button->setTitle("Press", 0);
        button->addTarget(
            [this](UIControl&, const UIEvent*) {
                ++presses;
                count->setText("Pressed " + std::to_string(presses));
            },
            UIControlEventTouchUpInside);
        window->addSubview(button);
        count = label(CGRect::make(160, 80, 195, 44), "Pressed 0", 17);
        window->addSubview(count);
        field = std::make_shared<UITextField>(CGRect::make(20, 134, 335, 36));
        field->setPlaceholder("Name");
        field->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
        window->addSubview(field);
        list = std::make_shared<UIScrollView>(CGRect::make(0, 180, screen.size.width, 300));
        list->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
        list->setContentSize(CGSize{screen.size.width, 20 * 60});
        for (int i = 0; i < 20; ++i)
            list->addSubview(
                label(CGRect::make(20, i * 60 + 10, 300, 40), "Row " + std::to_string(i), 20));
        window->addSubview(list);
        auto secret = label(CGRect::make(20, 500, 200, 30), "Secret", 17);
        secret->setHidden(true);
        window->addSubview(secret);
        auto faded = label(CGRect::make(20, 540, 200, 30), "Faded", 17);
        faded->setAlpha(0);
        window->addSubview(faded);
        auto mark = std::make_shared<UIView>(CGRect::make(300, 500, 44, 44));
        mark->setBackgroundColor(UIColor::colorWithWhite(0.3, 1));
        mark->setAccessibilityLabel("Settings");
        window->addSubview(mark);
        window->makeKeyAndVisible();
    }

    static std::shared_ptr<UILabel> label(const CGRect& frame, const std::string& text,
                                          double size) {
        auto l = std::make_shared<UILabel>(frame);
        l->setText(text);
        l->setFont(UIFont::systemFontOfSize(size));
        return l;
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UILabel> title, count;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<UITextField> field;
    std::shared_ptr<UIScrollView> list;
    int presses = 0;
};

// The test app's delegate: shows a ShellTestScreen at launch; launched() hears of it.
class ShellTestDelegate : public UIApplicationDelegate {
public:
    explicit ShellTestDelegate(std::function<void(ShellTestScreen&)> launched = {})
        : launched_(std::move(launched)) {}
    std::shared_ptr<UIWindow> window() const override {
        return screen_ ? screen_->window : nullptr;
    }
    bool applicationDidFinishLaunchingWithOptions(const App&, const Value&) override {
        screen_ = std::make_unique<ShellTestScreen>();
        if (launched_) launched_(*screen_);
        return true;
    }
    ShellTestScreen* screen() const { return screen_.get(); }

private:
    std::function<void(ShellTestScreen&)> launched_;
    std::unique_ptr<ShellTestScreen> screen_;
};
