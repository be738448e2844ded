// The app driven by the headless runner against the local server, through the places where
// input was lost or hidden: collecting and commenting from a card's page (the first rows
// below the bar, the page's count after the collect), the template switches (the chosen
// preview stays bright), the new-book panel and the profile panel (a tap in the name field
// keeps the panel, a cancelled photo picker keeps the avatar through a rename). Each step
// leaves a picture (pictures/end-to-end-panels/NN-step.png); what a script cannot see (a
// row's reach, a preview's brightness, an avatar shown) is read from the screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLRequest.h"
#include "shell/ScreenQuery.h"
#include "tests/shell/AppOnDevServerTest.h"

namespace {

// A 600 x 600 photo of a red field, as JPEG: a picture the profile panel could take.
Data panelsPhoto() {
    UIGraphics::beginImageContextWithOptions(CGSize{600, 600}, true, 1);
    auto context = UIGraphics::getCurrentContext();
    context->setFillColorWithColor(UIColor::colorWithRed(0.8, 0.2, 0.2, 1)->CGColor());
    context->fillRect(CGRect::make(0, 0, 600, 600));
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return *image->JPEGRepresentation(0.9);
}

// The colour of the screen at a point (points), as 0xRRGGBB.
uint32_t panelsScreenColour(CGPoint point) {
    auto screen = UIScreen::mainScreen()->snapshotImage();
    const double scale = screen->scale();
    return screen->CGImage()->pixelAt(size_t(point.x * scale), size_t(point.y * scale)) & 0xFFFFFF;
}

bool panelsNearlyWhite(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) > 240 && ((rgb >> 8) & 0xFF) > 240 && (rgb & 0xFF) > 240;
}

}  // namespace

class ShellPanelsEndToEndTest : public AppOnDevServerTest {
protected:
    void SetUp() override {
        AppOnDevServerTest::SetUp();
        if (HasFatalFailure()) return;
        saveToAlbum(panelsPhoto());
        if (HasFatalFailure()) return;
        launchApp(pictureFolder() / "end-to-end-panels");
    }

    // The user page of uid as the server gives it to anyone.
    Value serverUser(const std::string& uid) {
        auto url =
            NSURL::URLWithString(server_->devServerURL() + "getuserinfoandbooklist?v=2&uid=" + uid);
        NSError error;
        auto body = url ? NSURLConnection::sendSynchronousRequest(
                              NSURLRequest::requestWithURL(*url), nullptr, &error)
                        : std::nullopt;
        EXPECT_TRUE(body) << error.localizedDescription();
        auto json = body ? NSJSONSerialization::JSONObjectWithData(*body) : std::nullopt;
        const Value* user = json ? json->find("user") : nullptr;
        return user ? *user : Value();
    }
    // Whether a tap on the text lands on its view rather than on something over it (the bar).
    static bool reachable(const std::string& text) {
        auto found = ScreenQuery::viewToTap(text);
        return found && found->reachable;
    }
};

TEST_F(ShellPanelsEndToEndTest, PanelsTemplatesAndTheScreensOverACard) {
    ASSERT_NO_FATAL_FAILURE(
        step("logged-in", {"wait-for \"邮箱登录 / 注册\" 5", "tap \"邮箱登录 / 注册\"",
                           "wait-for 1", "tap 邮箱", "type lin@vesk.test", "tap 密码",
                           "type linjian-2015", "tap 登录", "wait-for \"「右划刷新」\" 10"}));
    ASSERT_NO_FATAL_FAILURE(
        step("pulled", {"drag 40 360 340 360 0.4",
                        "wait-for \"落霞与孤鹜齐飞，秋水共长天一色。\" 10", "wait-for 2"}));

    // Collecting from the card's page: the pager hid the status bar, so the bar is 44 high;
    // the corner of the second tile, just below it, takes a tap.
    ASSERT_NO_FATAL_FAILURE(
        step("card", {"tap 187 360", "wait-for 2", "tap 知道了", "wait-for 1", "expect 收藏(1)"}));
    ASSERT_NO_FATAL_FAILURE(
        step("collect", {"tap 收藏(1)", "wait-for 2", "expect \"收藏到 「山水之间」\"",
                         "tap 352 54", "wait-for 1", "expect \"收藏到 「夜读」\""}));
    // Lin has this card in "夜读" already: into the other book.
    ASSERT_NO_FATAL_FAILURE(
        step("collected", {"tap 山水之间", "wait-for 1", "tap \"收藏到 「山水之间」\"",
                           "wait-for 已收藏 5", "wait-for 2", "expect 收藏(2)"}));
    ASSERT_EQ(server_->sentTo("collectcard").size(), 1u);
    EXPECT_EQ(server_->sentTo("collectcard")[0].fields["collectbookid"], "1");

    // Commenting: the new comment, at the top, shows whole below the bar and takes a tap.
    ASSERT_NO_FATAL_FAILURE(step(
        "comments", {"tap 感悟(0)", "wait-for 2", "tap 写下感悟", "wait-for 1", "type 好一个落霞。",
                     "wait-for 1", "tap 发送", "wait-for \"林间 说：\" 5", "wait-for 1"}));
    EXPECT_TRUE(reachable("林间 说：")) << "the top comment is under the bar";
    ASSERT_NO_FATAL_FAILURE(
        step("comment-sheet", {"tap \"林间 说：\"", "wait-for 1", "expect 取消", "tap 取消",
                               "wait-for 1", "tap 18 22", "wait-for 2", "expect 感悟(1)"}));

    // The template step: the font and alignment switches leave the chosen preview bright.
    ASSERT_NO_FATAL_FAILURE(
        step("template", {"tap 18 645", "wait-for 2", "tap 337 642", "wait-for 2", "tap 187 290",
                          "wait-for 1", "type 落霞与孤鹜齐飞。", "tap 345 430", "wait-for 1",
                          "tap 352 43", "wait-for 2", "tap 352 43", "wait-for 2", "expect 字体"}));
    const CGPoint previewCorner{90, 500};  // inside the centred preview, away from its text
    ASSERT_TRUE(panelsNearlyWhite(panelsScreenColour(previewCorner)));
    for (const char* button : {"字体", "对齐"}) {
        for (int taps = 1; taps <= 2; ++taps) {
            SCOPED_TRACE(std::string(button) + " " + std::to_string(taps));
            ASSERT_NO_FATAL_FAILURE(perform({std::string("tap ") + button, "wait-for 1"}));
            EXPECT_TRUE(panelsNearlyWhite(panelsScreenColour(previewCorner)))
                << "the chosen template dimmed";
        }
    }
    ASSERT_NO_FATAL_FAILURE(step("template-switched", {}));
    ASSERT_NO_FATAL_FAILURE(step("published", {"tap 352 43", "wait-for 3", "tap 262 642",
                                               "wait-for 2", "expect \"+ 新建文集\""}));

    // The new-book panel: a tap on the name field's placeholder focuses it; the panel stays.
    ASSERT_NO_FATAL_FAILURE(
        step("new-book",
             {"tap \"+ 新建文集\"", "wait-for 1", "tap 187 316", "wait-for 1", "expect 文集名",
              "type 行旅", "tap 187 316", "wait-for 1", "expect 行旅", "expect 完成"}));
    ASSERT_NO_FATAL_FAILURE(
        step("book-made", {"tap 完成", "wait-for 3", "expect-not 文集名", "expect 行旅"}));
    ASSERT_EQ(server_->sentTo("newbook_np").size(), 1u);
    EXPECT_EQ(server_->sentTo("newbook_np")[0].fields["bookname"], "行旅");

    // The profile panel: a tap in the name field keeps it; a cancelled picker keeps the avatar,
    // on the panel and on the server through a rename.
    const std::string avatar = serverUser("1")["smallavatar"].stringValue();
    ASSERT_FALSE(avatar.empty());
    ASSERT_NO_FATAL_FAILURE(
        step("profile", {"tap 355 43", "wait-for 2", "tap 编辑", "wait-for 1", "tap 187 260",
                         "wait-for 1", "expect 点击头像更换，按完成保存"}));
    const CGPoint avatarMiddle{187, 160};
    const uint32_t shown = panelsScreenColour(avatarMiddle);
    ASSERT_NO_FATAL_FAILURE(
        step("picker-cancelled", {"tap 187 160", "wait-for 1", "tap 340 43", "wait-for 1",
                                  "expect 点击头像更换，按完成保存"}));
    EXPECT_EQ(panelsScreenColour(avatarMiddle), shown) << "the avatar is still shown";
    ASSERT_NO_FATAL_FAILURE(
        step("renamed", {"tap 187 260", "type 小舍", "return", "wait-for 2",
                         "expect-not 点击头像更换，按完成保存", "expect 林间小舍"}));
    const Value user = serverUser("1");
    EXPECT_EQ(user["username"].stringValue(), "林间小舍");
    EXPECT_EQ(user["smallavatar"].stringValue(), avatar) << "the avatar was wiped";
    EXPECT_TRUE(server_->sentTo("updateuserinfo").empty());
    ASSERT_EQ(server_->sentTo("updateuserinfo_np").size(), 1u);
    EXPECT_FALSE(server_->sentTo("updateuserinfo_np")[0].fields.contains("sin"));
    EXPECT_TRUE(reports_.empty()) << reports_;
}
