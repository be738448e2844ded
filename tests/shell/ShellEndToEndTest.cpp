// The whole app driven by the headless runner against the local server (behind the recording
// proxy, on a free port), as a person would use it: launch, log in as lin by e-mail, pull the
// feed, open a card and like it, compose a vertical card with a photo from the album, choose
// a template, publish, find it first in the feed and on the own page, look at the messages,
// log out. Each step checks what the server got or holds (through its API) and what the
// screen shows, and leaves a picture (pictures/end-to-end/NN-step.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppSettings.h"
#include "platform/device/ALAssetsLibrary.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLRequest.h"
#include "shell/ScreenQuery.h"
#include "tests/shell/AppOnDevServerTest.h"

namespace {

// A 900 x 600 photo: a sky over hills, as JPEG.
Data endToEndPhoto() {
    UIGraphics::beginImageContextWithOptions(CGSize{900, 600}, true, 1);
    auto context = UIGraphics::getCurrentContext();
    for (int y = 0; y < 600; y += 20) {
        context->setFillColorWithColor(
            UIColor::colorWithRed(0.3 + y / 2000.0, 0.5, 0.8 - y / 1500.0, 1)->CGColor());
        context->fillRect(CGRect::make(0, y, 900, 20));
    }
    context->setFillColorWithColor(UIColor::colorWithRed(0.2, 0.35, 0.25, 1)->CGColor());
    context->fillRect(CGRect::make(0, 420, 900, 180));
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return *image->JPEGRepresentation(0.9);
}

}  // namespace

class ShellEndToEndTest : public AppOnDevServerTest {
protected:
    void SetUp() override {
        AppOnDevServerTest::SetUp();
        if (HasFatalFailure()) return;
        saveToAlbum(endToEndPhoto());
        if (HasFatalFailure()) return;
        folder_ = pictureFolder() / "end-to-end";
        launchApp(folder_);
    }

    // A GET of the server's API as the app's session (its cookies), answered as JSON.
    Value api(const std::string& endpointAndQuery) {
        auto url = NSURL::URLWithString(
            server_->devServerURL() + endpointAndQuery +
            (endpointAndQuery.find('?') == std::string::npos ? "?" : "&") + "v=2");
        EXPECT_TRUE(url);
        NSError error;
        auto body = NSURLConnection::sendSynchronousRequest(NSURLRequest::requestWithURL(*url),
                                                            nullptr, &error);
        EXPECT_TRUE(body) << error.localizedDescription();
        auto json = body ? NSJSONSerialization::JSONObjectWithData(*body) : std::nullopt;
        EXPECT_TRUE(json) << endpointAndQuery;
        return json.value_or(Value());
    }

    std::filesystem::path folder_;
};

TEST_F(ShellEndToEndTest, FromLaunchToLogOut) {
    const std::string verse = "山高月小，水落石出。";
    step("launch", {"wait-for \"邮箱登录 / 注册\" 5", "expect \"Vozo 登录\""});
    EXPECT_TRUE(server_->sentTo("vesklogin").empty());

    step("login-form", {"tap \"邮箱登录 / 注册\"", "wait-for 1", "tap 邮箱", "type lin@vesk.test",
                        "tap 密码", "type linjian-2015", "expect lin@vesk.test",
                        "expect ••••••••••••", "expect-not linjian-2015"});
    step("logged-in", {"tap 登录", "wait-for \"「右划刷新」\" 10"});
    ASSERT_EQ(server_->sentTo("vesklogin").size(), 1u);
    EXPECT_EQ(server_->sentTo("vesklogin")[0].fields["ac"], "lin@vesk.test");

    // The feed fills by a pull to the right.
    step("pulled", {"drag 40 360 340 360 0.4", "wait-for \"落霞与孤鹜齐飞，秋水共长天一色。\" 10",
                    "expect \"林间 收藏到「夜读」\"", "wait-for 2"});
    EXPECT_FALSE(server_->sentTo("getfeeds").empty());

    step("card", {"tap 187 360", "wait-for 2", "expect 收藏(1)", "expect 知道了"});
    step("card-hint-closed", {"tap 知道了", "wait-for 1", "expect-not 知道了"});
    step("liked", {"tap 323 645", "wait-for 已同感 3"});
    ASSERT_EQ(server_->sentTo("newlike").size(), 1u);
    const std::string likedId = server_->sentTo("newlike")[0].fields["cardid"];
    EXPECT_FALSE(likedId.empty());
    EXPECT_EQ(api("checkliked?cardid=" + likedId)["l"].stringValue(), "1");
    step("back-in-feed",
         {"tap 18 645", "wait-for 2", "expect \"落霞与孤鹜齐飞，秋水共长天一色。\""});

    // A card with a photo of the album, laid out vertically.
    step("composer", {"tap 337 642", "wait-for 2", "expect \"+ 添加图片\"", "expect 写下字句……"});
    step("album", {"tap \"+ 添加图片\"", "wait-for 1"});
    step("photo-added", {"pick-photo 0", "wait-for 2", "expect-not \"+ 添加图片\""});
    step("written", {"tap 187 290", "wait-for 1", "type \"" + std::string(verse) + "\"",
                     "wait-for 1", "expect \"" + verse + "\""});
    step("keyboard-down", {"tap 345 430", "wait-for 1", "expect 存入文集"});
    step("books", {"tap 352 43", "wait-for 2", "expect \"+ 新建文集\""});
    step("template", {"tap 352 43", "wait-for 2", "expect 字体", "expect 对齐"});
    EXPECT_TRUE(server_->sentTo("newtextcard").empty());
    step("published", {"tap 352 43", "wait-for 3", "expect 字句"});
    ASSERT_EQ(server_->sentTo("newtextcard").size(), 1u);
    const SentRequest published = server_->sentTo("newtextcard")[0];
    EXPECT_EQ(published.fields.at("content"), verse);
    EXPECT_TRUE(published.fields.at("type").starts_with("v")) << published.fields.at("type");
    ASSERT_TRUE(published.files.contains("pic"));
    EXPECT_GT(published.files.at("pic").bytes.size(), 1000u);
    const Value mine = api("gettextcardbyuser?uid=1");
    ASSERT_GT(mine["textcardlist"].size(), 0u);
    EXPECT_EQ(mine["textcardlist"][0]["content"].stringValue(), verse);

    // First in the feed, and on the own page.
    step("feed-first", {"tap 37 642", "wait-for 2", "drag 40 360 340 360 0.4",
                        "wait-for \"" + verse + "\" 10", "wait-for 2"});
    auto shown = ScreenQuery::viewsShowing(verse);
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.front().visible.midX(), 187);  // the first column of the feed
    step("own-page", {"tap 262 642", "wait-for 2", "expect 订阅者", "expect 6", "expect 山水之间"});

    // The notices come with a pull down.
    server_->clearSent();
    step("messages", {"tap 187 642", "wait-for 2", "drag 187 120 187 420 0.5",
                      "wait-for \"Orion 关注了你\" 10", "expect \"Kestrel 说：\""});
    EXPECT_EQ(server_->sentTo("getnoticelist").size(), 1u);
    EXPECT_GT(api("getnoticelist")["noticelist"].size(), 3u);

    step("settings", {"tap 262 642", "wait-for 2", "tap 355 43", "wait-for 2", "expect 退出登录"});
    step("log-out-asked", {"tap 退出登录", "wait-for 1", "expect 取消"});
    // The launch screen slides in over the home screen and shows the splash picture first
    // (4 s and its fade): the picture is taken when the login choices are uncovered.
    step("logged-out", {"tap 退出登录", "wait-for \"邮箱登录 / 注册\" 10", "wait-for 5",
                        "expect \"Vozo 登录\"", "expect-not 取消"});
    // Uncovered: the launch screen's white, not the splash, the dimmed sheet or the feed's grey.
    auto screen = UIScreen::mainScreen()->snapshotImage();
    ASSERT_TRUE(screen);
    EXPECT_EQ(
        screen->CGImage()->pixelAt(size_t(60 * screen->scale()), size_t(400 * screen->scale())),
        0xFFFFFFFFu);
    EXPECT_TRUE(reports_.empty()) << reports_;
}
