// Pictures (PNG at 2x of 375 x 667 points) of the phone-number login: the empty screen,
// the screen counting down with an error in its message line, and the country picker.
#include <gtest/gtest.h>

#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITableView.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/ui/VZCountryCodeViewController.h"
#include "sdk/vozo/ui/VZMessageRegisterViewController.h"
#include "sdk/vozo/ui/VZSDKPhoneCountryView.h"
#include "sdk/vozo/ui/VZSDKTextField.h"
#include "tests/sdk/vozo/VZLoginTestSupport.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/TrustedTestChain.h"

namespace {

// Renders the phone-number login and the country picker in a window, writes each as a PNG file and
// checks a few facts about it. The login tests open the screen through the public entry point and
// take the controller from what the root controller presents. Pictures are taken after the
// transitions have finished, since an earlier one would catch the animation midway. Some checks
// read pixels and others ask the views, so the files themselves are not compared with stored ones.
class VZLoginPicturesTest : public VZLoginScreenTestBase {
protected:
    void TearDown() override {
        clock_.advanceBy(61);  // lets a countdown run out
        VZLoginScreenTestBase::TearDown();
        VZSDKSettings::setOverride(std::nullopt);
    }
    // Gives null when nothing is presented, or when it is not a navigation controller with the
    // login screen at its bottom, so callers assert on the result first.
    std::shared_ptr<VZMessageRegisterViewController> openLogin() {
        VozovAVA::messageRegister("手机号登录");
        finishTransitions();
        auto navigation =
            std::dynamic_pointer_cast<UINavigationController>(root_->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<VZMessageRegisterViewController>(
                                navigation->viewControllers().front())
                          : nullptr;
    }
};

}  // namespace

TEST_F(VZLoginPicturesTest, EmptyLoginScreen) {
    auto screen = openLogin();
    ASSERT_TRUE(screen);
    auto image = window_->renderImage();
    writePicture(*image, "vozo_login_empty.png");
    // The background grey, the white field panel and the disabled blue button show.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 5, 64 + 20), 0xFFF2F2F2, 2));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 200, 64 + 140), 0xFFFFFFFF, 2));
    // Converting to a null view gives window coordinates, the ones the rendered picture is probed
    // in.
    const CGRect login =
        screen->loginButton()->convertRectToView(screen->loginButton()->bounds(), nullptr);
    EXPECT_TRUE(colorsNear(pixelAt(*image, login.minX() + 30, login.midY() - 12), 0xFFA0C4EE, 6));
}

TEST_F(VZLoginPicturesTest, CountingDownWithAnErrorLine) {
    TestHTTPServer server(systemTrustedChain());
    server.setReply(VZMessageRegisterViewController::kSendPath,
                    TestHTTPServer::Reply::json(R"({"ok":1})"));
    VZSDKSettings settings;
    // Only this host is set, because the request for a code is the one call the test lets through
    // to a server.
    settings.oauth2APIHost = server.baseURL();
    VZSDKSettings::setOverride(settings);
    auto screen = openLogin();
    ASSERT_TRUE(screen);
    screen->phoneNumberTextField()->setText("13700005821");
    screen->getVerifyCode();
    // The stored response is the sign that the request for a code has completed; the countdown is
    // advanced only after that.
    ASSERT_TRUE(clock_.runUntil([] {
        return NSUserDefaults::standardUserDefaults()
            ->objectForKey("verifyCodeResponse")
            .has_value();
    }));
    // Leaves the countdown partly run, so the picture shows it in progress.
    clock_.advanceBy(13);
    // Four digits where six are required, which brings up the error line.
    screen->verifyCodeTextField()->setText("1234");
    screen->SendVerify();
    // Reports the text change directly, and the error must still be in place afterwards.
    screen->textFieldValueDidChanged(*screen->verifyCodeTextField());
    EXPECT_EQ(screen->toastMessageLabel()->text(), "验证码应为6位数字");
    auto image = window_->renderImage();
    writePicture(*image, "vozo_login_countdown_error.png");
    // The error line is drawn in red under the fields.
    const CGRect line = screen->toastMessageLabel()->convertRectToView(
        screen->toastMessageLabel()->bounds(), nullptr);
    int red = 0;
    // Half a point is one pixel at 2x, so the loops visit the line pixel by pixel.
    for (CGFloat y = line.minY(); y < line.maxY(); y += 0.5)
        for (CGFloat x = line.minX(); x < line.maxX(); x += 0.5) {
            const uint32_t p = pixelAt(*image, x, y);
            // Takes red, green and blue out of the 32-bit colour. Grey such as 0xFFF2F2F2 has
            // enough red, but its green of 242 is over the limit, so the background does not
            // count.
            if (((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 140 && (p & 0xFF) < 120) ++red;
        }
    EXPECT_GT(red, 30);
}

TEST_F(VZLoginPicturesTest, CountryPicker) {
    // Never put on screen: it is built for its country list, which feeds the picker.
    VZSDKPhoneCountryView button(CGRect::make(0, 0, 375, 55));
    auto picker = std::make_shared<VZCountryCodeViewController>();
    picker->configData(button.countryArray());
    root_->presentViewController(std::make_shared<UINavigationController>(picker), false);
    finishTransitions();
    // Lays the table out now, so its rows and index are in place when the window is rendered.
    picker->countryCodeTableView()->layoutIfNeeded();
    writePicture(*window_->renderImage(), "vozo_country_picker.png");
    EXPECT_TRUE(picker->countryCodeTableView()->sectionIndexView());
}
