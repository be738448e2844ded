// Groups: a share to each target (Lumechat moments, a Lumechat friend, Vozo) takes over the
// phone's screen with what the peer received while the app goes to the background
// (pictures of each); 发送 and 取消 answer through the app's URL with the results the
// libraries read, which brings the app back; an answer that cannot go out brings the app
// back all the same; with shares off nothing shows.
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIScreen.h"
#include "shell/peers/LumechatPeerApp.h"
#include "shell/peers/VozoPeerApp.h"
#include "shell/peers/detail/PeerShareScreen.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// The app's registrations with both services, as its settings and URL schemes have them.
constexpr const char* kShareAppID = "lm5a17c03e9b42d6f8";
constexpr const char* kShareAppKey = "4719305862";
constexpr const char* kShareCardText = "落霞与孤鹜齐飞";

// The app's side: the URLs opened into it.
class ShareAnswers : public UIApplicationDelegate {
public:
    bool applicationOpenURL(const App&, const NSURL& url, const std::string& source,
                            const Value&) override {
        urls.push_back(url.absoluteString());
        sources.push_back(source);
        return true;
    }
    std::vector<std::string> urls, sources;
};

// A card's picture as the card page gives it: 300 x 400 points of paper with a verse.
Data shareCardJPEG() {
    UIGraphics::beginImageContextWithOptions(CGSize{300, 400}, true, 2);
    auto context = UIGraphics::getCurrentContext();
    context->setFillColorWithColor(UIColor::colorWithRed(0.98, 0.96, 0.9, 1)->CGColor());
    context->fillRect(CGRect::make(0, 0, 300, 400));
    drawAtPoint(kShareCardText, CGPoint{50, 180},
                {{NSFontAttributeName, UIFont::fontWithName("FZSYJW--GB1-0", 28)}});
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return *image->JPEGRepresentation(0.9);
}

enum class Target { Moments, Friend, Vozo };

class PeerShareScreenTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        answers_ = std::make_shared<ShareAnswers>();
        app_ = UIApplication::launchApplication(answers_);
        settle();
        ASSERT_EQ(app_->applicationState(), UIApplicationStateActive);
    }
    void TearDown() override {
        app_.reset();
        UIKitTest::TearDown();
    }

    // The share as the Lumechat library writes it (a picture to moments or to a friend), then
    // its request URL opened from the app.
    void shareToLumechat(bool moments) {
        Value message = Value::dictionary({{"command", "1010"},
                                           {"returnFromApp", "0"},
                                           {"result", "1"},
                                           {"sdkver", "1.5"},
                                           {"scene", moments ? "1" : "0"},
                                           {"objectType", "2"},
                                           {"mediaTagName", "SHARE_LUMECHAT"}});
        if (!moments) message.set("title", "Vesk");
        ASSERT_TRUE(LumechatPeerApp::leaveMessage(kShareAppID, message, shareCardJPEG()));
        ASSERT_TRUE(app_->openURL(
            *NSURL::URLWithString(std::string("lumechat://app/") + kShareAppID + "/sendreq/?")));
        settle();
    }
    // The share as the Vozo library writes it (a picture), from an app with the key given.
    void shareToVozo(const std::string& id, const std::string& appKey = kShareAppKey) {
        const Value request = Value::dictionary(
            {{"__class", "VZSendMessageToVozoRequest"},
             {"requestID", id},
             {"message",
              Value::dictionary(
                  {{"__class", "VZMessageObject"},
                   {"imageObject", Value::dictionary({{"imageData", shareCardJPEG()}})}})}});
        ASSERT_TRUE(VozoPeerApp::writeItems(
            "request", id,
            VozoPeerApp::itemsFor(
                request, std::nullopt,
                Value::dictionary({{"appKey", appKey}, {"bundleID", "com.vesk.app"}}))));
        ASSERT_TRUE(app_->openURL(*NSURL::URLWithString(
            "vozovava://request?id=" + id + "&sdkversion=" + VozoPeerApp::kSDKVersion)));
        settle();
    }

    // Taps the screen's button with the title as a finger would, and lets the answer arrive.
    void tapOn(PeerShareScreen& screen, const std::string& title) {
        std::shared_ptr<UIButton> found;
        std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const auto& view) {
            if (auto button = std::dynamic_pointer_cast<UIButton>(view))
                if (button->titleForState(UIControlStateNormal).value_or("") == title)
                    found = button;
            for (const auto& child : view->subviews()) walk(child);
        };
        walk(screen.window());
        ASSERT_TRUE(found) << title;
        const CGRect box = found->convertRectToView(found->bounds(), nullptr);
        TouchDriver(screen.window()).tap(CGPoint{box.midX(), box.midY()});
        settle();
    }

    // The transfer dictionary of the Vozo app's response announced by the URL.
    static Value vozoResponse(const std::string& url) {
        const std::string prefix = std::string("vz") + kShareAppKey + "://response?id=";
        if (!url.starts_with(prefix)) return Value();
        const std::string id = url.substr(prefix.size(), url.find('&') - prefix.size());
        for (const Value& item : VozoPeerApp::itemsOnPasteboard("response", id))
            if (const Value* object = item.find("transferObject"))
                return NSKeyedUnarchiver::unarchiveObjectWithData(object->asData())
                    .value_or(Value());
        return Value();
    }

    std::shared_ptr<ShareAnswers> answers_;
    std::shared_ptr<UIApplication> app_;
};

}  // namespace

TEST_F(PeerShareScreenTest, EachTargetShowsTheCardAndAnswersAsTheUserChose) {
    struct Case {
        const char* name;
        Target target;
        bool send;
        const char* action;
        const char* firstText;  // the first text under the picture, "" for none
    };
    const Case cases[] = {
        {"moments-sent", Target::Moments, true, "分享到动态", ""},
        {"friend-cancelled", Target::Friend, false, "发送给朋友", "Vesk"},
        {"vozo-sent", Target::Vozo, true, "分享到Vozo", ""},
        {"vozo-cancelled", Target::Vozo, false, "分享到Vozo", ""},
    };
    LumechatPeerApp lumechat;
    VozoPeerApp vozo;
    lumechat.showSharesOnScreen();
    vozo.showSharesOnScreen();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t answered = answers_->urls.size();
        const std::string id = "S" + std::to_string(++round);
        if (c.target == Target::Vozo)
            shareToVozo(id);
        else
            shareToLumechat(c.target == Target::Moments);
        if (HasFatalFailure()) return;

        // The peer is in front, the app behind it.
        const auto screen = c.target == Target::Vozo ? vozo.shareScreen() : lumechat.shareScreen();
        ASSERT_TRUE(screen);
        EXPECT_EQ(app_->applicationState(), UIApplicationStateBackground);
        EXPECT_EQ(screen->content().action, c.action);
        EXPECT_EQ(screen->content().sender, "Vesk");
        ASSERT_TRUE(screen->content().picture);
        EXPECT_EQ(screen->content().picture->size(), (CGSize{600, 800}));  // the JPEG's pixels
        std::string firstText;
        for (const std::string& text : screen->content().texts)
            if (!text.empty()) {
                firstText = text;
                break;
            }
        EXPECT_EQ(firstText, c.firstText);
        writePicture(*UIScreen::mainScreen()->snapshotImage(),
                     "peer-share-" + std::string(c.name) + ".png");
        EXPECT_TRUE(answers_->urls.size() == answered);

        tapOn(*screen, c.send ? PeerShareScreen::kSendTitle : PeerShareScreen::kCancelTitle);
        EXPECT_FALSE(screen->isShowing());
        EXPECT_EQ(app_->applicationState(), UIApplicationStateActive);
        ASSERT_EQ(answers_->urls.size(), answered + 1);
        const std::string& url = answers_->urls.back();
        if (c.target == Target::Vozo) {
            EXPECT_EQ(answers_->sources.back(), VozoPeerApp::kBundleIdentifier);
            const Value response = vozoResponse(url);
            EXPECT_EQ(response["__class"].stringValue(), "VZSendMessageToVozoResponse");
            EXPECT_EQ(response["requestID"].stringValue(), id);
            EXPECT_EQ(response["statusCode"].integerValue(),
                      c.send ? 0 : VozoPeerApp::kStatusCancelled);
        } else {
            EXPECT_EQ(answers_->sources.back(), LumechatPeerApp::kBundleIdentifier);
            EXPECT_EQ(url, std::string(kShareAppID) + "://platformId=lumechat");
            const auto answer = LumechatPeerApp::peekMessage(kShareAppID);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->dictionary["command"].stringValue(), "2020");
            EXPECT_EQ(answer->dictionary["returnFromApp"].stringValue(), "1");
            EXPECT_EQ(answer->dictionary["result"].stringValue(), c.send ? "0" : "-2");
        }
    }
}

// A request whose answer has nowhere to go (no app key to name the app's URL): the phone
// returns to the app all the same, rather than leave the user before an empty screen.
TEST_F(PeerShareScreenTest, AnAnswerThatCannotGoOutStillBringsTheAppBack) {
    VozoPeerApp vozo;
    vozo.showSharesOnScreen();
    shareToVozo("S9", "");
    const auto screen = vozo.shareScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(app_->applicationState(), UIApplicationStateBackground);
    tapOn(*screen, PeerShareScreen::kSendTitle);
    EXPECT_FALSE(screen->isShowing());
    EXPECT_EQ(app_->applicationState(), UIApplicationStateActive);
    EXPECT_TRUE(answers_->urls.empty());
}

// Off (as the libraries' own tests run the apps), a share is only noted: nothing covers the
// app and nothing answers.
TEST_F(PeerShareScreenTest, WithSharesOffNothingShows) {
    LumechatPeerApp lumechat;
    VozoPeerApp vozo;
    shareToLumechat(true);
    shareToVozo("S10");
    EXPECT_FALSE(lumechat.shareScreen());
    EXPECT_FALSE(vozo.shareScreen());
    EXPECT_EQ(lumechat.openedURLs().size(), 1u);
    EXPECT_EQ(vozo.requests().size(), 1u);
    EXPECT_EQ(app_->applicationState(), UIApplicationStateActive);
    EXPECT_TRUE(answers_->urls.empty());
}
