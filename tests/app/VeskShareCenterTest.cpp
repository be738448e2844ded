// Groups: the entries over Lumechat installed x share type; no data source leaves the sheet
// up; picture and link shares as the Lumechat and Vozo app doubles read them, and the Vozo
// library's web share screen without the Vozo app; a data source with nothing to share only
// hides; the album on the device's album with its notice after the album's answer; pictures
// of the sheet.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/User.h"
#include "app/VeskShareCenter.h"
#include "platform/device/ALAssetsLibrary.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/lumechat/LMMediaMessage.h"
#include "sdk/lumechat/stats/LMStat.h"
#include "sdk/lumechat/stats/LMStatDispatcher.h"
#include "sdk/lumechat/stats/LMStatSession.h"
#include "sdk/lumechat/stats/LMStatStore.h"
#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"
#include "sdk/vozo/VozovAVA.h"
#include "shell/peers/LumechatPeerApp.h"
#include "shell/peers/VozoPeerApp.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/QVActioinSheetImageItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVActionSheetGroupItem.h"
#include "ui/QVScreenShootKit.h"
#include "ui/QVTextNotificationView.h"

namespace {

constexpr const char* kShareCenterVozoKey = "4719305862";
// Used both as the text on the shared card and as the page beneath the sheet in the rendered
// pictures.
constexpr const char* kShareCenterCardText = "人生若只如初见，何事秋风悲画扇。";

// The card page's part: a picture of the card (a label) with the watermark where the pager
// puts it, bottom left for Vozo and bottom right for the others. Each picture given is kept
// by target, so a test can compare what the apps received.
class ShareCenterCardSource : public ShareViewDataSource {
public:
    std::shared_ptr<UIImage> sharedImage(int64_t target) override {
        // Noted before the noPicture check, so a request that gets no picture is still recorded.
        asked.push_back(target);
        if (noPicture) return nullptr;
        auto label = std::make_shared<UILabel>(CGRect::make(0, 0, 300, 180));
        label->setBackgroundColor(UIColor::whiteColor());
        label->setFont(UIFont::systemFontOfSize(20));
        label->setNumberOfLines(0);
        label->setText(kShareCenterCardText);
        const NSAttributedString mark("Vesk",
                                      {{NSFontAttributeName, UIFont::systemFontOfSize(10)}});
        auto picture = QVScreenShootKit::cropImageFrom(
            *label, mark,
            target == kTargetVozo ? QVScreenShootKit::kWaterMarkBottomLeft
                                  : QVScreenShootKit::kWaterMarkBottomRight);
        // The map keeps the very picture handed out, so a test can encode it again and compare
        // bytes with what the app received. A second request for the same target replaces the
        // first picture.
        pictures[target] = picture;
        return picture;
    }
    std::vector<int64_t> asked;
    std::map<int64_t, std::shared_ptr<UIImage>> pictures;
    // Makes the source answer with no picture, as a card page that could not draw one would.
    bool noPicture = false;
};

// The web page's part: its address and title (none, or as given).
class ShareCenterPageSource : public ShareViewDataSource {
public:
    ShareCenterPageSource(std::optional<std::string> address, std::optional<std::string> name)
        : url(std::move(address)), title(std::move(name)) {}
    // Either value may be absent or empty; the tests use both to reach the fallback title and the
    // case with nothing to share.
    std::optional<std::string> sharedUrl() override { return url; }
    std::optional<std::string> sharedLinkTitle() override { return title; }
    std::optional<std::string> url, title;
};

// The Vozo library's screens, asked for by name; a plain controller stands in for each.
struct ShareCenterVozoScreen {
    std::string name;
    // Null when the library asked for a screen with another kind of request, so tests check it
    // before use.
    std::shared_ptr<VZSendMessageToVozoRequest> request;
};

// The app as the share sheet finds it: both libraries registered, the apps' doubles
// installed or not, a key window whose root screen shows a page, the network down so the
// Lumechat statistics only store.
class VeskShareCenterTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        // Zero flags simulate a network that cannot be reached. That differs from nullopt, which
        // ends the simulation in TearDown.
        SCNetworkReachability::setSimulatedFlags(SCNetworkReachabilityFlags(0));
    }
    void TearDown() override {
        // Statistics work still queued is finished first, while the device and the objects it may
        // use exist. The sheet, window and app doubles go next, and the base fixture comes last.
        drainStatistics();
        center_.reset();
        window_.reset();
        lumechat_.reset();
        vozo_.reset();
        // The screen hook captures this fixture, so it must not stay in the library's shared hooks
        // after the test.
        VozovAVA::hooks() = {};
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        UIKitTest::TearDown();
    }
    static void drainStatistics() {
        // Each empty block run with sync waits for the work queued before it. One pass goes
        // through the three queues in order; the repeats pick up work that a later queue hands
        // back to an earlier one. The LMStat queue is touched only when a session has started.
        for (int pass = 0; pass < 3; ++pass) {
            if (LMStatSession::isStarted()) LMStat::getInstance()->getTaskQueue()->sync([] {});
            LMStatStore::getInstance()->taskQueue()->sync([] {});
            LMStatDispatcher::getInstance()->taskQueue()->sync([] {});
        }
    }

    // A fresh run of the app on the device, with the doubles installed as asked.
    void startApp(bool lumechatInstalled, bool vozoInstalled) {
        // Tears down the previous run in the same order as TearDown and then restarts the device,
        // so a test can call this once per case. The recorded Vozo screens are kept across calls.
        drainStatistics();
        center_.reset();
        window_.reset();
        lumechat_.reset();
        vozo_.reset();
        device_.restart();
        UIApplication::resetSharedApplication();
        // A double that exists stands for an installed app, and a null pointer for a missing one.
        // They are made after the restart, so they belong to the new run, and before the libraries
        // register.
        if (lumechatInstalled) lumechat_ = std::make_unique<LumechatPeerApp>();
        if (vozoInstalled) vozo_ = std::make_unique<VozoPeerApp>();
        // The hooks are shared by all runs in the process, so each run sets them again and no
        // value from an earlier one carries over.
        VozovAVA::hooks().vozoAid = nullptr;
        VozovAVA::hooks().fetchAidIfNeeded = nullptr;
        VozovAVA::hooks().statisticsStartApp = nullptr;
        // Notes the screen's name and request and returns an empty controller, so a test can see
        // what the library would show without its web page. It captures this, which TearDown
        // undoes by clearing the hooks.
        VozovAVA::hooks().makeScreen = [this](const char* name,
                                              const std::shared_ptr<VZBaseRequest>& request) {
            vozoScreens_.push_back(
                {name, std::dynamic_pointer_cast<VZSendMessageToVozoRequest>(request)});
            return std::make_shared<UIViewController>();
        };
        // Both libraries register whether or not their apps are installed, so the entries depend
        // on the doubles alone.
        LMApi::registerApp(lumechatAppID());
        ASSERT_TRUE(VozovAVA::registerApp(std::string(kShareCenterVozoKey)));

        root_ = std::make_shared<UIViewController>();
        root_->view()->setBackgroundColor(UIColor::whiteColor());
        // The sheet's notices appear in the key window and taps go through it, so it must be key
        // and visible before a sheet is shown.
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        settle();
    }
    static std::string lumechatAppID() {
        // An unset app id becomes an empty text, so callers can build addresses and look up
        // messages without a check.
        return AppSettings::stringForKey(AppSettings::kLumechatAppId).value_or("");
    }

    // Makes a center and shows its sheet over the root screen; the slide-in has ended.
    void showSheet(int64_t shareType, const std::shared_ptr<ShareViewDataSource>& source) {
        // The center does not keep the data source alive: once a test drops its pointer, the
        // entries do nothing. Callers must therefore hold the source for as long as they tap
        // entries.
        center_ = VeskShareCenter::initWithShareType(shareType);
        center_->showInViwe(root_->view(), source);
        // The small extra of 0.05 s puts the clock past the end of the slide and not exactly on
        // it.
        clock_.advanceBy(QVActionSheet::kAnimationDuration + 0.05);
    }
    std::shared_ptr<QVActionSheetGroupItem> group() const {
        // The share entries are the sheet's first item. The cast gives null if that item is of
        // another kind, which the entries test checks before it reads the group.
        return std::dynamic_pointer_cast<QVActionSheetGroupItem>(
            center_->actionSheet()->items.at(0));
    }
    std::vector<std::shared_ptr<QVActioinSheetImageItem>> entries() const {
        std::vector<std::shared_ptr<QVActioinSheetImageItem>> out;
        // Keeps the order of the subviews, which is the order the title lists expect, and skips
        // subviews that are not entries.
        for (const auto& view : group()->subviews())
            if (auto entry = std::dynamic_pointer_cast<QVActioinSheetImageItem>(view))
                out.push_back(entry);
        return out;
    }
    std::vector<std::string> entryTitles() const {
        std::vector<std::string> titles;
        for (const auto& entry : entries()) titles.push_back(entry->mainLabel->text());
        return titles;
    }
    // Taps the entry with the title as a finger would, then lets URLs reach the apps.
    void tapEntry(const std::string& title) {
        for (const auto& entry : entries())
            if (entry->mainLabel->text() == title) {
                const CGRect b = entry->bounds();
                // The middle of the entry is converted to window coordinates, which a null target
                // view stands for, so the touch goes through the window as a real one would. An
                // entry covered by another view would not get it.
                TouchDriver(window_).tap(entry->convertPointToView(
                    CGPoint{b.size.width / 2, b.size.height / 2}, nullptr));
                // Lets the opened address, the app's reading of it and other queued work finish. A
                // test that must look before an answer arrives cannot use this helper.
                settle();
                return;
            }
        // Reached only when no title matched; the failure is recorded and the test goes on.
        ADD_FAILURE() << "no entry " << title;
    }
    bool sheetUp() const { return center_->actionSheet()->superview() != nullptr; }
    // Whether the sheet has gone once its slide-out had time to end.
    bool sheetGoneAfterSlide() {
        // Moves the clock past the slide-out before looking, so the same call serves for a sheet
        // that should stay: it had the time to go and did not.
        clock_.advanceBy(QVActionSheet::kAnimationDuration + 0.05);
        return !sheetUp();
    }

    // The notices shown in the key window, by their text.
    std::vector<std::string> notices() const {
        std::vector<std::string> texts;
        // Only direct subviews of the window are searched. The label is held weakly by its notice,
        // so one whose label is gone is left out.
        for (const auto& view : window_->subviews())
            if (auto notice = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = notice->messageLabel.lock()) texts.push_back(label->text());
        return texts;
    }

    // What the Lumechat double holds for the app, and the bytes of its media object.
    static std::optional<LumechatPeerApp::Message> lumechatMessage() {
        // Looked up by app id; empty when nothing was shared, which the test with nothing to share
        // relies on.
        return LumechatPeerApp::peekMessage(lumechatAppID());
    }
    static std::optional<Data> lumechatFile(const LumechatPeerApp::Message& message) {
        // The media bytes may come beside the dictionary or inside it under "fileData"; the first
        // place wins, and neither gives nullopt.
        if (message.fileBytes) return message.fileBytes;
        const Value& bytes = message.dictionary["fileData"];
        return bytes.isData() ? std::optional(bytes.asData()) : std::nullopt;
    }
    // The message dictionary of the last share the Vozo double read.
    Value vozoMessage() const {
        // Answers a null value when there is no double, no request or no transfer object, so a
        // check on a field fails plainly instead of reading past the end.
        if (!vozo_ || vozo_->requests().empty()) return Value();
        const auto& transfer = vozo_->requests().back().transferObject;
        return transfer ? (*transfer)["message"] : Value();
    }

    std::unique_ptr<LumechatPeerApp> lumechat_;
    std::unique_ptr<VozoPeerApp> vozo_;
    // Grows over all runs within a test; a test that counts screens per case has to clear it
    // itself.
    std::vector<ShareCenterVozoScreen> vozoScreens_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<VeskShareCenter> center_;
};

}  // namespace

TEST_F(VeskShareCenterTest, EntriesFollowLumechatAndTheShareType) {
    struct Case {
        const char* name;
        bool lumechat;
        int64_t shareType;
        std::vector<std::string> titles;
    };
    // Lumechat adds its two entries at the front, and the album entry belongs to the card type
    // only. Vozo is offered in all four cases although its app is not installed in any of them,
    // since its library can share without it.
    const Case cases[] = {
        {.name = "card, Lumechat installed",
         .lumechat = true,
         .shareType = VeskShareCenter::kShareTypeCard,
         .titles = {"Lumechat动态", "Lumechat好友", "Vozo", "存入相册"}},
        {.name = "card, no Lumechat",
         .lumechat = false,
         .shareType = VeskShareCenter::kShareTypeCard,
         .titles = {"Vozo", "存入相册"}},
        {.name = "web page, Lumechat installed",
         .lumechat = true,
         .shareType = VeskShareCenter::kShareTypeWebPage,
         .titles = {"Lumechat动态", "Lumechat好友", "Vozo"}},
        {.name = "web page, no Lumechat",
         .lumechat = false,
         .shareType = VeskShareCenter::kShareTypeWebPage,
         .titles = {"Vozo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startApp(c.lumechat, false);
        // The center is made but not shown: the entries exist from its creation on.
        center_ = VeskShareCenter::initWithShareType(c.shareType);
        ASSERT_EQ(center_->actionSheet()->items.size(), 1u);  // what screens append below
        ASSERT_TRUE(group());
        ASSERT_TRUE(group()->titleLabel);
        EXPECT_EQ(group()->titleLabel->text(), "分享");
        EXPECT_EQ(entryTitles(), c.titles);
        for (const auto& entry : entries()) EXPECT_TRUE(entry->mainImageView->image());
    }
}

TEST_F(VeskShareCenterTest, WithoutADataSourceTheEntriesLeaveTheSheetUp) {
    // Both apps are installed, so only the lack of a data source can keep a share from reaching
    // them.
    startApp(true, true);
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "data source gone" : "no data source");
        auto source = std::make_shared<ShareCenterCardSource>();
        showSheet(VeskShareCenter::kShareTypeCard, gone ? source : nullptr);
        // Drops the last pointer the test holds. In the second round the center was given this
        // source, and with its owner gone it must act as if it never had one.
        source.reset();
        for (const char* title : {"Lumechat动态", "Lumechat好友", "Vozo", "存入相册"}) {
            tapEntry(title);
            // The sheet stays up after each tap, which is what lets the loop tap the next entry on
            // the same sheet.
            EXPECT_FALSE(sheetGoneAfterSlide()) << title;
        }
        EXPECT_TRUE(lumechat_->openedURLs().empty());
        EXPECT_TRUE(vozo_->requests().empty());
        EXPECT_TRUE(ALAssetsLibrary::savedPhotoPaths().empty());
        EXPECT_TRUE(notices().empty());
        // Nothing has hidden the sheet, so it is taken away by hand before the next round shows
        // its own.
        center_->actionSheet()->removeFromSuperview();
    }
}

TEST_F(VeskShareCenterTest, PictureReachesLumechatAsJPEG) {
    startApp(true, false);
    struct Case {
        const char* entry;
        int64_t target;
        const char* scene;
        const char* tag;
        std::optional<std::string> title;
    };
    // The two entries differ in target, scene, tag and title: moments use scene "1" and send no
    // title, a friend gets scene "0" and the title "Vesk".
    const Case cases[] = {
        {"Lumechat动态", ShareViewDataSource::kTargetLumechatMoments, "1", "SHARE_FRIENDCIRCLE",
         std::nullopt},
        {"Lumechat好友", ShareViewDataSource::kTargetLumechatFriend, "0", "SHARE_LUMECHAT", "Vesk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        auto source = std::make_shared<ShareCenterCardSource>();
        showSheet(VeskShareCenter::kShareTypeCard, source);
        // The double keeps its addresses across the cases, so each one is measured against the
        // count before its tap.
        const size_t opened = lumechat_->openedURLs().size();
        tapEntry(c.entry);
        ASSERT_EQ(lumechat_->openedURLs().size(), opened + 1);
        EXPECT_EQ(lumechat_->openedURLs().back(),
                  "lumechat://app/" + lumechatAppID() + "/sendreq/?");
        // Exactly one request with this target: the picture is drawn for the chosen entry only,
        // and only once.
        EXPECT_EQ(source->asked, std::vector<int64_t>{c.target});

        const auto message = lumechatMessage();
        ASSERT_TRUE(message);
        const Value& d = message->dictionary;
        EXPECT_EQ(d["command"], Value("1010"));  // a media message, not text
        EXPECT_EQ(d["scene"], Value(c.scene));
        EXPECT_EQ(d["objectType"], Value("2"));  // a picture
        EXPECT_EQ(d["mediaTagName"], Value(c.tag));
        // A title that was not sent must be missing altogether, which compares equal to a null
        // value and not to an empty text.
        EXPECT_EQ(d["title"], c.title ? Value(*c.title) : Value());
        EXPECT_EQ(d["description"], Value());
        EXPECT_EQ(d["thumbData"], Value());
        // Encoding the same picture at the same quality gives the same bytes, so this shows that
        // the picture arrived whole and at full quality.
        EXPECT_EQ(lumechatFile(*message), source->pictures.at(c.target)->JPEGRepresentation(1.0));
        EXPECT_TRUE(sheetGoneAfterSlide());
    }
}

TEST_F(VeskShareCenterTest, LinkReachesLumechatWithTitleDescriptionAndThumbnail) {
    startApp(true, false);
    // The query is part of the address, so the check on "mediaUrl" also shows that it is not cut
    // off or altered on the way.
    const std::string url = "https://vesk.example/events/3?from=share";
    struct Case {
        const char* name;
        std::optional<std::string> title;
        const char* shared;
    };
    // A missing title and an empty one both give the fallback "Vesk".
    const Case cases[] = {
        {"the page's title", "秋天的诗会", "秋天的诗会"},
        {"no title", std::nullopt, "Vesk"},
        {"an empty title", "", "Vesk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* entry : {"Lumechat动态", "Lumechat好友"}) {
            SCOPED_TRACE(entry);
            auto source = std::make_shared<ShareCenterPageSource>(url, c.title);
            showSheet(VeskShareCenter::kShareTypeWebPage, source);
            const size_t opened = lumechat_->openedURLs().size();
            tapEntry(entry);
            ASSERT_EQ(lumechat_->openedURLs().size(), opened + 1);
            const auto message = lumechatMessage();
            ASSERT_TRUE(message);
            const Value& d = message->dictionary;
            EXPECT_EQ(d["command"], Value("1010"));
            EXPECT_EQ(d["scene"], Value(std::string(entry) == "Lumechat动态" ? "1" : "0"));
            EXPECT_EQ(d["objectType"], Value("5"));  // a web page
            EXPECT_EQ(d["mediaUrl"], Value(url));
            EXPECT_EQ(d["title"], Value(c.shared));
            EXPECT_EQ(d["description"], Value("记录字句，发现Brindel。"));
            EXPECT_EQ(d["mediaTagName"], Value("LUMECHAT_TAG_JUMP_SHOWRANK"));
            ASSERT_TRUE(d["thumbData"].isData());
            // The expected bytes are made from the app's picture at quality 0.6, the setting the
            // thumbnail must be encoded with.
            EXPECT_EQ(d["thumbData"].asData(),
                      *UIImage::imageNamed("app-vk-400.png")->JPEGRepresentation(0.6));
            EXPECT_TRUE(sheetGoneAfterSlide());
        }
    }
}

// The library refuses a message whose thumbnail is above its limit: then no link would ever
// be shared. The thumbnail is the app's own picture, encoded as the library encodes it.
TEST_F(VeskShareCenterTest, LinkThumbnailStaysWithinLumechatsLimit) {
    startApp(false, false);
    auto thumbnail = UIImage::imageNamed(VeskShareCenter::kLinkThumbnail);
    ASSERT_TRUE(thumbnail);
    // Size in points times scale gives pixels, so the check holds at whatever scale the picture
    // was loaded.
    EXPECT_EQ(thumbnail->size().width * thumbnail->scale(), 400);
    auto message = LMMediaMessage::message();
    // Setting the picture is what fills thumbData, the bytes that the limit applies to.
    message->setThumbImage(thumbnail);
    ASSERT_TRUE(message->thumbData);
    EXPECT_LE(message->thumbData->length(), LMMediaMessage::kMaxThumbDataBytes);
    // The bytes must also still decode to a picture; being small is not enough.
    EXPECT_TRUE(UIImage::imageWithData(*message->thumbData));
}

TEST_F(VeskShareCenterTest, VozoAppReadsPictureAndLinkShares) {
    startApp(false, true);
    const std::string url = "https://vesk.example/p/9";
    struct Case {
        const char* name;
        std::shared_ptr<ShareViewDataSource> source;
        int64_t shareType;
        const char* text;  // nullptr: a picture
    };
    // Kept outside the table as its own type, because the check below needs its list of requests
    // and its pictures, which the base class does not offer.
    auto card = std::make_shared<ShareCenterCardSource>();
    const Case cases[] = {
        {"picture", card, VeskShareCenter::kShareTypeCard, nullptr},
        {"link with title", std::make_shared<ShareCenterPageSource>(url, "一页"),
         VeskShareCenter::kShareTypeWebPage, "一页：https://vesk.example/p/9"},
        {"link without title", std::make_shared<ShareCenterPageSource>(url, std::nullopt),
         VeskShareCenter::kShareTypeWebPage, "VeskApp：https://vesk.example/p/9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showSheet(c.shareType, c.source);
        const size_t before = vozo_->requests().size();
        tapEntry("Vozo");
        ASSERT_EQ(vozo_->requests().size(), before + 1);
        const auto& transfer = vozo_->requests().back().transferObject;
        ASSERT_TRUE(transfer);
        EXPECT_EQ((*transfer)["__class"], Value("VZSendMessageToVozoRequest"));
        const Value message = vozoMessage();
        // A share carries either text or a picture, so each branch also checks that the other
        // field is missing.
        if (c.text) {
            EXPECT_EQ(message["text"], Value(c.text));
            EXPECT_EQ(message["imageObject"], Value());
        } else {
            EXPECT_EQ(card->asked, std::vector<int64_t>{ShareViewDataSource::kTargetVozo});
            EXPECT_EQ(message["text"], Value());
            EXPECT_EQ(
                message["imageObject"]["imageData"],
                Value(
                    *card->pictures.at(ShareViewDataSource::kTargetVozo)->JPEGRepresentation(1.0)));
        }
        // With the app installed, the library must not open its own web screen as well.
        EXPECT_TRUE(vozoScreens_.empty());
        EXPECT_TRUE(sheetGoneAfterSlide());
    }
}

// Without the Vozo app the library's web share screen takes the share, with the login that
// travels with it and the signed-in user's token when that user signed in with Vozo.
TEST_F(VeskShareCenterTest, WithoutVozoTheShareReachesTheLibrarysShareScreen) {
    struct Case {
        const char* name;
        int32_t acType;
        const char* token;
    };
    // Each user below carries the same token, so the empty token expected for the other two
    // account types comes from the type alone.
    const Case cases[] = {
        {"Vozo user", User::kAccountVozo, "2.00vozoToken"},
        {"Lumechat user", User::kAccountLumechat, ""},
        {"own account", User::kAccountOwn, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the user is set, because a restart begins a new run and the user has to
        // belong to that run.
        startApp(false, false);
        // startApp keeps the recorded screens, and the check below expects exactly one per case.
        vozoScreens_.clear();
        auto me = std::make_shared<User>();
        me->uid = "71";
        me->acType = c.acType;
        me->accessToken = "2.00vozoToken";
        AccountManager::sharedAccountManager()->setMySelf(me);

        auto source = std::make_shared<ShareCenterPageSource>("http://vesk.example/a", "A");
        showSheet(VeskShareCenter::kShareTypeWebPage, source);
        tapEntry("Vozo");
        ASSERT_EQ(vozoScreens_.size(), 1u);
        EXPECT_EQ(vozoScreens_[0].name, "VZSDKComposerWebViewController");
        const auto& request = vozoScreens_[0].request;
        ASSERT_TRUE(request);
        ASSERT_TRUE(request->message);
        EXPECT_EQ(request->message->text, "A：http://vesk.example/a");
        ASSERT_TRUE(request->authRequest);
        EXPECT_EQ(request->authRequest->redirectURI, "https://api.vozo.com/oauth2/default.html");
        EXPECT_EQ(request->authRequest->scope, "all");
        EXPECT_EQ(request->access_token, std::optional<std::string>(c.token));
        // The screen is shown over the app's screen.
        EXPECT_TRUE(
            std::dynamic_pointer_cast<UINavigationController>(root_->presentedViewController()));
        EXPECT_TRUE(sheetGoneAfterSlide());
        // The screen is dismissed only after its slide-in has ended, and the queued work then
        // settles, so the next case starts with nothing presented.
        clock_.advanceBy(1);  // the presentation's slide has ended
        root_->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(VeskShareCenterTest, NothingToShareOnlyHidesTheSheet) {
    // Both apps are installed, so nothing but the missing address can stop a share.
    startApp(true, true);
    for (const char* entry : {"Lumechat动态", "Lumechat好友", "Vozo"}) {
        SCOPED_TRACE(entry);
        // A missing address and an empty one count the same, and the title that is present does
        // not make up for either.
        for (auto source : {std::make_shared<ShareCenterPageSource>(std::nullopt, "T"),
                            std::make_shared<ShareCenterPageSource>("", "T")}) {
            showSheet(VeskShareCenter::kShareTypeWebPage, source);
            tapEntry(entry);
            // In contrast to a missing data source, a source with nothing to offer does close the
            // sheet.
            EXPECT_TRUE(sheetGoneAfterSlide());
        }
    }
    EXPECT_TRUE(lumechat_->openedURLs().empty());
    EXPECT_FALSE(lumechatMessage());
    EXPECT_TRUE(vozo_->requests().empty());
    EXPECT_TRUE(vozoScreens_.empty());
}

TEST_F(VeskShareCenterTest, AlbumSavesThePictureAndSaysSoOnlyOnceTheAlbumAnswered) {
    startApp(false, false);
    auto source = std::make_shared<ShareCenterCardSource>();
    showSheet(VeskShareCenter::kShareTypeCard, source);
    // Called directly and not through tapEntry, which would settle the queue and let the album
    // answer before the first check. The notice must not claim a save that has not been confirmed.
    center_->onSaveToPhotoAlbum();  // the album answers on a later turn of the main queue
    EXPECT_TRUE(notices().empty());
    settle();
    EXPECT_EQ(notices(), std::vector<std::string>{"已存入相册"});
    EXPECT_EQ(source->asked, std::vector<int64_t>{ShareViewDataSource::kTargetPhotoAlbum});
    const auto saved = ALAssetsLibrary::savedPhotoPaths();
    // The count is checked first because the next step reads the first path.
    ASSERT_EQ(saved.size(), 1u);
    auto photo = UIImage::imageWithData(*dataWithContentsOfFile(saved[0]));
    ASSERT_TRUE(photo);
    const auto& picture = source->pictures.at(ShareViewDataSource::kTargetPhotoAlbum);
    // Both pictures are compared as PNG, which loses nothing, so the check is about the pixels and
    // not about the file the album chose to write.
    EXPECT_EQ(photo->PNGRepresentation(), picture->PNGRepresentation());
    EXPECT_TRUE(sheetGoneAfterSlide());
    auto shown = window_->renderImage();
    ASSERT_TRUE(shown);
    writePicture(*shown, "VeskShareCenter-album-saved.png");
    // The notice goes after its time.
    clock_.advanceBy(VeskShareCenter::kNoticeDuration + QVTextNotificationView::kFadeDuration +
                     0.1);
    EXPECT_TRUE(notices().empty());
}

TEST_F(VeskShareCenterTest, AlbumFailuresSaveNothingAndSaySo) {
    struct Case {
        const char* name;
        DeviceFacts::PhotoLibraryAccess access;
        bool picture;
    };
    // The first two cases have a picture but no right to the album. The third has the right and no
    // picture, so each failure has a single cause.
    const Case cases[] = {
        {"access denied", DeviceFacts::PhotoLibraryAccess::Denied, true},
        {"album restricted", DeviceFacts::PhotoLibraryAccess::Restricted, true},
        {"no picture", DeviceFacts::PhotoLibraryAccess::Authorized, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set ahead of startApp, so the run that follows starts with this access.
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.photoLibraryAccess = c.access; }));
        startApp(false, false);
        auto source = std::make_shared<ShareCenterCardSource>();
        source->noPicture = !c.picture;
        showSheet(VeskShareCenter::kShareTypeCard, source);
        tapEntry("存入相册");
        EXPECT_TRUE(ALAssetsLibrary::savedPhotoPaths().empty());
        // All three failures show the same notice, and exactly one of it.
        EXPECT_EQ(notices(), std::vector<std::string>{"sorry,请重试 :("});
        EXPECT_TRUE(sheetGoneAfterSlide());
    }
}

TEST_F(VeskShareCenterTest, ShowsAgainAfterItWasHidden) {
    startApp(false, true);
    auto center = VeskShareCenter::initWithShareType(VeskShareCenter::kShareTypeWebPage);
    // The same center is shown twice, which showSheet cannot do because it makes a new one each
    // time. Storing it in the fixture lets the helpers find its sheet.
    center_ = center;
    auto source = std::make_shared<ShareCenterPageSource>("https://vesk.example/", "V");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        center->showInViwe(root_->view(), source);
        clock_.advanceBy(QVActionSheet::kAnimationDuration + 0.05);
        ASSERT_TRUE(sheetUp());
        // A second showing must not add the entries again.
        EXPECT_EQ(entryTitles(), std::vector<std::string>{"Vozo"});
        tapEntry("Vozo");
        EXPECT_TRUE(sheetGoneAfterSlide());
        // One more request after each round, 1 and then 2, shows that the entry still works after
        // the sheet was hidden once.
        EXPECT_EQ(vozo_->requests().size(), size_t(round + 1));
    }
}

TEST_F(VeskShareCenterTest, PicturesOfTheSheet) {
    struct Case {
        const char* file;
        bool lumechat;
        int64_t shareType;
    };
    const Case cases[] = {
        {"VeskShareCenter-card-lumechat.png", true, VeskShareCenter::kShareTypeCard},
        {"VeskShareCenter-webpage-no-lumechat.png", false, VeskShareCenter::kShareTypeWebPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        startApp(c.lumechat, false);
        // Something of the screen beneath, to see the mask over it.
        auto text = std::make_shared<UILabel>(CGRect::make(24, 80, 327, 200));
        text->setFont(UIFont::systemFontOfSize(22));
        text->setNumberOfLines(0);
        text->setText(kShareCenterCardText);
        root_->view()->addSubview(text);
        std::shared_ptr<ShareViewDataSource> source;
        // The source fits the share type, as it would on a real screen, and this local pointer
        // keeps it alive while the sheet is up.
        if (c.shareType == VeskShareCenter::kShareTypeCard)
            source = std::make_shared<ShareCenterCardSource>();
        else
            source = std::make_shared<ShareCenterPageSource>("https://vesk.example/", "V");
        showSheet(c.shareType, source);
        settle();
        auto picture = window_->renderImage();
        ASSERT_TRUE(picture);
        // The picture measures 375 by 667 points at scale 2, which makes 750 by 1334 pixels.
        EXPECT_EQ(picture->size().width, 375);
        EXPECT_EQ(picture->size().height, 667);
        EXPECT_EQ(picture->scale(), 2);
        writePicture(*picture, c.file);
        // The panel sits on the bottom edge: group (144), gap (6), cancel row (44).
        const CGRect panel = center_->actionSheet()->panelView->frame();
        // The parts add up to 144 + 6 + 44 = 194, so on a screen 667 high the panel starts at 473.
        EXPECT_EQ(panel.origin.y + panel.size.height, 667);
        EXPECT_EQ(panel.size.height, 194);
    }
}
