// Groups: the line each helper writes while the log is on; nothing at all while it is off
// (the default), in the app's debug lines too.
#include <gtest/gtest.h>

#include "app/QVImageKit.h"
#include "app/QVLog.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/graphics/CGImage.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/app/AppLogOn.h"
#include "tests/platform/uikit/UIKitTest.h"

// Runs the QVLog helpers under a LogCapture and compares the captured lines with the expected
// ones, first with the log forced on, then under a series of values for the app's log setting. The
// capture must exist before the helpers are called, and the setting must be in place while they
// run. The alert test uses the UIKitTest fixture instead, because its text goes to an alert on
// screen and not to the log.
TEST(QVLogTest, WritesOneLineInEachForm) {
    VirtualClock clock;  // 2015-01-01 00:00:00 UTC
    AppLogOn appLog;
    LogCapture log;
    QVLog::log("plain text");
    QVLog::log(Value("a value"));
    QVLog::log(Value::dictionary({{"k", 1}}));
    QVLog::logPoint(CGPoint{1.5, -2}, "ignored prefix");
    QVLog::logCGRect(CGRect{{1, 2}, {3, 4}});
    QVLog::logCGRect(CGRect{{1, 2}, {3, 4}}, "frame");
    QVLog::logEdgeInsets(UIEdgeInsets{1, 2, 3, 4});
    QVLog::logBreakLine();
    QVLog::logTime();
    // Insets are given as top, left, bottom, right but written as top, bottom, left, right, so {1,
    // 2, 3, 4} reads bottom 3 and left 2. The prefix given to logPoint leaves no trace, while the
    // one given to logCGRect is written.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "plain text",
                               "a value",
                               R"({"k": 1})",
                               "(1.500000 , -2.000000)",
                               "(x:1.000000 y:2.000000 w:3.000000 h:4.000000)",
                               "(【frame】 x:1.000000 y:2.000000 w:3.000000 h:4.000000)",
                               "top:1.000000, bottom:3.000000, left:2.000000, right:4.000000",
                               "\n",
                               "2015-01-01 00:00:00 +0000",
                           }));
}

// A user's run prints no debug lines: the dumps of frames and the picture helper's
// lengths stay out of standard error unless the setting turns the log on.
TEST(QVLogTest, IsOffUnlessTheSettingTurnsItOn) {
    for (const char* setting : {"", "0", "NO", "1", "YES", "true"}) {
        SCOPED_TRACE(setting);
        const bool on = std::string(setting) == "1" || std::string(setting) == "YES" ||
                        std::string(setting) == "true";
        // The empty entry is passed as nullopt, which tests the default. The value returned is put
        // back at the end of the pass.
        auto previous =
            AppSettings::setString(AppSettings::kLogEnabled,
                                   *setting ? std::optional<std::string>(setting) : std::nullopt);
        LogCapture log;
        QVLog::log("plain text");
        QVLog::logCGRect(CGRect{{1, 2}, {3, 4}});
        QVLog::logTime();
        auto picture = UIImage::imageWithCGImage(CGImage::createWithPixels(
            8, 8, std::vector<uint8_t>(8 * 8 * 4, 0x7F), kCGImageAlphaNoneSkipFirst));
        ASSERT_TRUE(QVImageKit::getCompressedImageData(*picture, 81920));
        EXPECT_EQ(QVLog::isEnabled(), on);
        // Three lines come from the direct calls and the fourth from the picture helper.
        EXPECT_EQ(log.lines().size(), on ? 4u : 0u);
        AppSettings::setString(AppSettings::kLogEnabled, previous);
    }
}

namespace {

// A suite name of its own is needed: gtest does not let TEST and TEST_F share one.
class QVLogAlertTest : public UIKitTest {};

}  // namespace

TEST_F(QVLogAlertTest, ShowsAnAlertWithOneConfirmButtonAndWritesNoLine) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();
    LogCapture log;
    QVLog::showAlertView("提示", "网络不给力");
    auto alert = UIAlertView::visibleAlertView();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "网络不给力");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定") << "no table entry: the key itself";
    EXPECT_EQ(alert->delegate(), nullptr);
    EXPECT_TRUE(log.lines().empty());
}
