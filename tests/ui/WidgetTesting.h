#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"

// For the suites of the toolkit's widgets: a white key window as large as the main screen
// (375 x 667 at scale 2), pictures drawn for the tests, and presentation values.
class WidgetTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        window_.reset();
        UIKitTest::TearDown();
    }

    // What the view shows now.
    static double shownAlpha(const UIView& view) {
        return view.layer()->presentationLayer()->opacity();
    }
    static CGRect shownFrame(const UIView& view) {
        return view.layer()->presentationLayer()->frame();
    }

    std::shared_ptr<UIWindow> window_;
};

// A picture of size points at scale, drawn by draw into a transparent image context.
inline std::shared_ptr<UIImage> drawnImage(CGSize size, CGFloat scale,
                                           const std::function<void(CGContext&)>& draw) {
    UIGraphics::beginImageContextWithOptions(size, false, scale);
    if (auto context = UIGraphics::getCurrentContext()) draw(*context);
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return image;
}

// A round icon of one colour with a white dot in the middle, side points across.
inline std::shared_ptr<UIImage> roundIcon(CGFloat side, double r, double g, double b) {
    return drawnImage(CGSize{side, side}, 2, [&](CGContext& c) {
        c.setRGBFillColor(r, g, b, 1);
        c.fillEllipseInRect(CGRect::make(0, 0, side, side));
        c.setRGBFillColor(1, 1, 1, 1);
        c.fillEllipseInRect(CGRect::make(side * 0.35, side * 0.35, side * 0.3, side * 0.3));
    });
}

// A label on a picture's page: text in the project's song face at size points, in grey
// (0 black, 1 white), on as many lines as it takes.
inline std::shared_ptr<UILabel> pageLabel(const CGRect& frame, const std::string& text, double size,
                                          double grey) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(UIFont::fontWithName("FZSYJW--GB1-0", size));
    label->setTextColor(UIColor::colorWithWhite(grey, 1));
    label->setNumberOfLines(0);
    return label;
}
