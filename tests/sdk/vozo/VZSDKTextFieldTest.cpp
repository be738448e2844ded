// The library's text field. Groups: the coloured placeholder's place (centred from system
// 7 on, not added to the rectangle's y; the rectangle's top before 7) and the platform's
// drawing without a colour; the forbidden edit menu.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/DeviceFacts.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIMenuController.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/vozo/ui/VZSDKTextField.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

constexpr CGRect kPlaceholderBox{{6, 20}, {180, 30}};

// A field whose placeholder rectangle stands 20 points down, so that a drawing that adds
// the rectangle's y shows.
class LoweredPlaceholderField : public VZSDKTextField {
public:
    using VZSDKTextField::VZSDKTextField;
    CGRect placeholderRectForBounds(const CGRect&) const override { return kPlaceholderBox; }
};

// The first row (in points, at the image's scale) holding a reddish pixel, or -1.
double firstRedRow(const UIImage& image, CGFloat width, CGFloat height) {
    for (CGFloat y = 0; y < height; y += 0.5)
        for (CGFloat x = 0; x < width; x += 0.5) {
            const uint32_t p = pixelAt(image, x, y);
            if (((p >> 24) & 0xFF) > 40 && ((p >> 16) & 0xFF) > 120 && ((p >> 8) & 0xFF) < 90)
                return y;
        }
    return -1;
}

class VZSDKTextFieldTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 200, 60));
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        window_.reset();
        UIKitTest::TearDown();
    }
    // Where the placeholder's ink starts when the text itself is drawn at y in the box.
    static double referenceInkTop(CGFloat y, const std::shared_ptr<UIFont>& font) {
        UIGraphics::beginImageContextWithOptions({200, 60}, false, 2);
        drawInRect(
            "请输入验证码", CGRect::make(kPlaceholderBox.origin.x, y, 180, 30),
            {{NSFontAttributeName, font}, {NSForegroundColorAttributeName, UIColor::redColor()}});
        auto image = UIGraphics::getImageFromCurrentImageContext();
        UIGraphics::endImageContext();
        return firstRedRow(*image, 200, 60);
    }
    std::shared_ptr<UIWindow> window_;
};

}  // namespace

TEST_F(VZSDKTextFieldTest, AColouredPlaceholderIsCentredInItsBoxFromSystemSevenOn) {
    auto font = UIFont::systemFontOfSize(16);
    const CGFloat h =
        boundingRectWithSize("请输入验证码", kPlaceholderBox.size,
                             NSStringDrawingUsesLineFragmentOrigin, {{NSFontAttributeName, font}})
            .size.height;
    struct Case {
        const char* system;
        CGFloat y;  // where the text is drawn
    };
    // (30 - h) / 2 rounded up, taken as it is: not 20 below it.
    const Case cases[] = {{"8.1", std::ceil((30 - h) / 2)},
                          {"7.0", std::ceil((30 - h) / 2)},
                          {"6.1", kPlaceholderBox.origin.y}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.systemVersion = c.system; }));
        auto field = std::make_shared<LoweredPlaceholderField>(CGRect::make(0, 0, 200, 60));
        field->setFont(font);
        field->setPlaceholder("请输入验证码");
        field->setPlaceholderColor(UIColor::redColor());
        window_->addSubview(field);
        const double top = firstRedRow(*window_->renderImage(), 200, 60);
        EXPECT_GE(top, 0);
        EXPECT_EQ(top, referenceInkTop(c.y, font));
        field->removeFromSuperview();
    }
}

TEST_F(VZSDKTextFieldTest, WithoutAColourThePlaceholderLooksAsThePlatformDrawsIt) {
    auto render = [&](std::shared_ptr<UITextField> field) {
        field->setPlaceholder("请输入你的手机号");
        field->setFont(UIFont::systemFontOfSize(16));
        window_->addSubview(field);
        auto png = window_->renderImage()->PNGRepresentation();
        field->removeFromSuperview();
        return png;
    };
    const auto plain = render(std::make_shared<UITextField>(CGRect::make(0, 10, 200, 40)));
    const auto ours = render(std::make_shared<VZSDKTextField>(CGRect::make(0, 10, 200, 40)));
    ASSERT_TRUE(plain && ours);
    EXPECT_TRUE(*plain == *ours);
}

TEST_F(VZSDKTextFieldTest, AForbiddenFieldHidesTheMenuAndRefusesEveryAction) {
    auto other = std::make_shared<UITextField>(CGRect::make(0, 0, 200, 30));
    other->setText("13700005821");
    auto field = std::make_shared<VZSDKTextField>(CGRect::make(0, 30, 200, 30));
    field->setText("123456");
    window_->addSubview(other);
    window_->addSubview(field);
    auto& menu = UIMenuController::sharedMenuController();

    // Allowed: the platform's answers, and a long press shows the menu.
    EXPECT_TRUE(field->canPerformAction("selectAll:", nullptr));
    TouchDriver(window_).longPress({100, 45}, 0.8);
    EXPECT_TRUE(menu.isMenuVisible());
    field->resignFirstResponder();

    field->setForbiddenCopy(true);
    TouchDriver(window_).longPress({100, 45}, 0.8);
    EXPECT_TRUE(field->isEditing());
    EXPECT_FALSE(menu.isMenuVisible());

    // A menu shown for another field goes as soon as the forbidden field is asked anything.
    TouchDriver(window_).longPress({100, 15}, 0.8);
    ASSERT_TRUE(menu.isMenuVisible());
    for (const char* action :
         {"copy:", "paste:", "cut:", "select:", "selectAll:", "delete:", "anything:"}) {
        SCOPED_TRACE(action);
        EXPECT_FALSE(field->canPerformAction(action, &menu));
        EXPECT_FALSE(menu.isMenuVisible());
        menu.setMenuVisible(true);
    }
}
