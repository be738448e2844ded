// The settings screen against the seeded local server, signed in as lin, on the virtual
// clock, with the switches set through CMDManager as the server's "getcmd" delivers them.
// Groups: the rows over the three switches (texts, gaps, lines, heights) and the sponsor's
// attributed value; each row's action (the feedback screen, the store address through the
// phone: to its browser app, or in the kit's browser when none runs; the pages in the
// in-app web page); clearing the cache (the size measured just
// before, twice); logging out (asked first); the header (the own avatar and name, the panel
// it opens, refreshed after a save that keeps the avatar); the pictures of the screen and of
// the panel.
#include <filesystem>
#include <fstream>

#include "app/AppSettings.h"
#include "app/CMDManager.h"
#include "images/WIImageCache.h"
#include "images/WIWebImageManager.h"
#include "platform/device/SpringBoard.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/SFSafariViewController.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWebView.h"
#include "screens/EditMyInfoView.h"
#include "screens/SettingPageControllerViewController.h"
#include "screens/SingleWebPageViewController.h"
#include "sdk/feedback/FDFeedbackViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVBaseTableViewCell.h"
#include "ui/QVCircleLoadFullScreenView.h"

namespace {

// One row as the table shows it.
struct SettingsRowSeen {
    std::string left;
    // True for a row 64 points high, false for one of 44: the 20 points more are the gap above a
    // group's first row.
    bool topMargin;
    // True when the cell's line is not hidden. In the expected lists below that is so where the
    // next row belongs to the same group, that is, where the next row has no gap.
    bool separator;
    // Lets whole lists of rows be compared with one EXPECT_EQ.
    bool operator==(const SettingsRowSeen&) const = default;
};

// Found by gtest when a comparison fails, so a row prints as "清除缓存 (gap) (line)" and not as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const SettingsRowSeen& row) {
    return out << row.left << (row.topMargin ? " (gap)" : "") << (row.separator ? " (line)" : "");
}

}  // namespace

// Each test calls useSwitches before openSettings, so the table is built from switches already
// merged. openSettings fills screen_ and table_, which the row helpers read, so those helpers must
// come after it.
class SettingPageControllerViewControllerTest : public ListScreenTest {
protected:
    void TearDown() override {
        // The handler is static and may hold a reference to a local of the test that has just
        // ended, so it is cleared before anything else runs.
        SettingPageControllerViewController::setLogOutHandler(nullptr);
        // Puts back what each changed key held before the test; nullopt stands for a key that had
        // no value.
        for (auto& [key, previous] : savedSettings_) AppSettings::setString(key, previous);
        // Three seconds outlast a notice, which shows for 2, and the animations, while the screen
        // still exists.
        advance(3);
        QVCircleLoadFullScreenView::hide();
        screen_.reset();
        ListScreenTest::TearDown();
    }
    // The server's switches, or these in the server's reply, merged by CMDManager.
    void useSwitches(std::optional<Value> veskcmd) {
        // Requests recorded earlier are dropped, so the proxy's record starts afresh with this
        // refresh.
        proxy_->clearSent();
        if (veskcmd) {
            // Within a test each reply carries a higher version, 11, then 12 and so on, so the
            // wait below can tell the new reply from the one before. The argument is a copy, so
            // the caller's table of cases stays as it was.
            veskcmd->set("CMD_CMDVersion", ++switchVersion_);
            // The reply has to be in place before refreshFromServer sends the request it is meant
            // to answer.
            proxy_->answerNext(
                "getcmd", DevServerProxy::Reply::json(Value::dictionary({{"veskcmd", *veskcmd}})));
        }
        auto switches = CMDManager::sharedManager();
        switches->refreshFromServer();
        // With no switches given the server answers by itself, and the wait is for version 1 in
        // its reply.
        const int64_t version = veskcmd ? switchVersion_ : 1;
        ASSERT_TRUE(waitFor(
            [&] { return switches->integerValueForCMD(CMDManager::kCMDVersion, 0) == version; }));
    }
    void openSettings() {
        screen_ = std::make_shared<SettingPageControllerViewController>();
        push(screen_);
        // The screen hands out a weak pointer. Locking it into table_ keeps the table alive for
        // the row helpers until the next openSettings or the end of the fixture.
        table_ = screen_->mainTableView.lock();
        ASSERT_TRUE(table_);
        // Forces the layout now, so that cells and row rectangles can be read without waiting for
        // a frame.
        table_->layoutIfNeeded();
    }
    std::vector<SettingsRowSeen> rowsSeen() {
        std::vector<SettingsRowSeen> rows;
        // Row 0 is the header with the user's avatar and name, so the settings rows start at 1.
        for (NSInteger row = 1; row < table_->numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<QVBaseTableViewCell>(
                table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
            if (!cell) {
                // A row without the expected cell is recorded and not skipped: the comparison then
                // fails at that very row and the rows after it keep their places.
                rows.push_back({"(no row cell)", false, false});
                continue;
            }
            const CGFloat height =
                table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)).size.height;
            // A third height would otherwise pass unnoticed as a row without a gap, since the line
            // below tests for 64 alone.
            EXPECT_TRUE(height == 44 || height == 64) << height;
            rows.push_back(
                {cell->leftLabel()->text(), height == 64, !cell->separatorLine()->isHidden()});
        }
        return rows;
    }
    // Finds a row by its text, because its index moves with the switches: 关于Vesk is row 4 with the
    // server's defaults and row 5 with all three on. Null when no row has the text.
    std::shared_ptr<QVBaseTableViewCell> rowCell(const std::string& left) {
        for (NSInteger row = 1; row < table_->numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<QVBaseTableViewCell>(
                table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
            if (cell && cell->leftLabel()->text() == left) return cell;
        }
        return nullptr;
    }
    void tapView(UIView& view) {
        // Converting to a null view gives window coordinates, which the touch driver works in. The
        // tap goes to whatever lies at the view's centre, so the view must be on screen and
        // uncovered.
        const CGRect frame = view.convertRectToView(view.bounds(), nullptr);
        touches_.tap({frame.midX(), frame.midY()});
    }
    void tapRow(const std::string& left) {
        auto cell = rowCell(left);
        ASSERT_TRUE(cell) << left;
        tapView(*cell);
    }
    void setSetting(const char* key, std::string value) {
        auto previous = AppSettings::setString(key, std::move(value));
        // The first previous value is the one from before the test. Setting the same key again
        // must not replace it, or TearDown would restore a value the test itself had written.
        if (!savedSettings_.count(key)) savedSettings_[key] = previous;
    }
    // Files of these sizes in the image cache's folder.
    static void writeCacheFiles(std::initializer_list<size_t> sizes) {
        const std::string folder =
            WIWebImageManager::sharedManager()->imageCache()->diskCachePath();
        std::filesystem::create_directories(folder);
        // Static, so the numbers go on from call to call and a later batch adds new files instead
        // of writing over earlier ones.
        static int serial = 0;
        for (size_t size : sizes) {
            // The stream is closed at the end of each round, so the files have their full size on
            // disk when the helper returns.
            std::ofstream out(folder + "/cached-" + std::to_string(++serial), std::ios::binary);
            out << std::string(size, 'x');
        }
    }

    std::shared_ptr<SettingPageControllerViewController> screen_;
    std::shared_ptr<UITableView> table_;
    TouchDriver touches_;
    int64_t switchVersion_ = 10;
    std::map<std::string, std::optional<std::string>> savedSettings_;
};

TEST_F(SettingPageControllerViewControllerTest, TheRowsFollowTheThreeSwitches) {
    struct Case {
        const char* name;
        std::optional<Value> veskcmd;  // nullopt: the server's own
        std::vector<SettingsRowSeen> rows;
    };
    const Case cases[] = {
        {"the server's defaults (Lumechat 0, Vozo 1, sponsor 0)",
         std::nullopt,
         {{"给「Vesk」建议", true, true},
          {"给「Vesk」好评", false, false},
          {"Vesk的Vozo号", true, false},
          {"关于Vesk", true, false},
          {"清除缓存", true, true},
          {"退出登录", false, false}}},
        {"all three on",
         Value::dictionary({{"CMD_ShowLumechat", 1}, {"CMD_ShowVozo", 1}, {"CMD_ShowSponsor", 1}}),
         {{"给「Vesk」建议", true, true},
          {"给「Vesk」好评", false, false},
          {"Vesk的Lumechat公众号", true, true},
          {"Vesk的Vozo号", false, false},
          {"关于Vesk", true, true},
          {"赞助Vesk", false, false},
          {"清除缓存", true, true},
          {"退出登录", false, false}}},
        {"Lumechat on, Vozo off (as text)",
         Value::dictionary(
             {{"CMD_ShowLumechat", "1"}, {"CMD_ShowVozo", "0"}, {"CMD_ShowSponsor", 0}}),
         {{"给「Vesk」建议", true, true},
          {"给「Vesk」好评", false, false},
          {"Vesk的Lumechat公众号", true, false},
          {"关于Vesk", true, false},
          {"清除缓存", true, true},
          {"退出登录", false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useSwitches(c.veskcmd);
        openSettings();
        // One more than the rows listed, for the header: six expected rows mean seven in the
        // table.
        EXPECT_EQ(table_->numberOfRowsInSection(0), NSInteger(c.rows.size() + 1));
        EXPECT_EQ(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height,
                  90);
        EXPECT_TRUE(std::dynamic_pointer_cast<UserInfoSettingCell>(
            table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))));
        EXPECT_EQ(rowsSeen(), c.rows);
        // The next round pushes a new screen, so this one is taken off first and the stack does
        // not grow with the cases.
        navigation_->popViewControllerAnimated(false);
        advance(0.5);
    }

    // The sponsor row of the last screen with it: the blue dot, then the line.
    useSwitches(Value::dictionary({{"CMD_ShowSponsor", 1}}));
    openSettings();
    auto sponsor = rowCell("赞助Vesk");
    ASSERT_TRUE(sponsor);
    const NSAttributedString& value = sponsor->rightLabel()->attributedText();
    EXPECT_EQ(value.string(), "●  让Vesk变得更好");
    auto fontAt = [&](NSUInteger i) {
        const AttributeValue* font = value.attributeAtIndex(NSFontAttributeName, i, nullptr);
        // No font at that index gives null, which the assertion below catches before the values
        // are used.
        return font ? font->object<UIFont>() : nullptr;
    };
    auto colourAt = [&](NSUInteger i) {
        const AttributeValue* colour =
            value.attributeAtIndex(NSForegroundColorAttributeName, i, nullptr);
        return colour ? colour->object<UIColor>() : nullptr;
    };
    // Index 0 is the dot, 1 and 2 are the two spaces, and 3 is 让, the first character of the text.
    // One index in each part is enough to see its font and colour.
    ASSERT_TRUE(fontAt(0) && fontAt(3) && colourAt(0) && colourAt(3));
    EXPECT_EQ(fontAt(0)->fontName(), UIFont::systemFontOfSize(14)->fontName());
    EXPECT_EQ(fontAt(0)->pointSize(), 14);
    EXPECT_EQ(fontAt(3)->fontName(), "HelveticaNeue-Light");
    EXPECT_EQ(fontAt(3)->pointSize(), 13);
    CGFloat r, g, b, a;
    ASSERT_TRUE(colourAt(0)->getRed(&r, &g, &b, &a));
    EXPECT_NEAR(r, 0, 1e-6);
    // Components run from 0 to 1, so a byte value of 145 is expected as about 0.569.
    EXPECT_NEAR(g, 145 / 255.0, 1e-6);
    EXPECT_NEAR(b, 201 / 255.0, 1e-6);
    EXPECT_EQ(a, 1);
    ASSERT_TRUE(colourAt(3)->getRed(&r, &g, &b, &a));
    // Black: a sum of zero means that red, green and blue are each zero, as none of them is
    // negative.
    EXPECT_EQ(r + g + b, 0);
}

TEST_F(SettingPageControllerViewControllerTest, EachRowDoesItsAction) {
    // The keys are pointers and are ordered by address, so the pages are not visited in the order
    // written here. The loops below do not depend on it.
    const std::map<const char*, const char*> pages = {
        {AppSettings::kLumechatAccountArticleURL, "Vesk的Lumechat公众号"},
        {AppSettings::kVozoProfileURL, "Vesk的Vozo号"},
        {AppSettings::kAboutArticleURL, "关于Vesk"},
        {AppSettings::kSponsorArticleURL, "赞助Vesk"},
    };
    // Each address ends in its own key, so a row that opened another row's page would be noticed.
    for (const auto& [key, row] : pages) setSetting(key, proxy_->devServerURL() + "page-" + key);
    setSetting(AppSettings::kAppStoreURL, "https://apps.phone.test/cn/app/vesk/id7?mt=8");
    // Declared before the hooks and the browser app, and so destroyed after them, because the hook
    // keeps a reference to it.
    std::vector<std::string> opened;
    SpringBoard::ApplicationHooks hooks;
    hooks.openURL = [&](const NSURL& url, const std::string&) {
        opened.push_back(url.absoluteString());
    };
    // With a browser app running, the store address is handed to that app, and its hook records
    // it.
    auto safari = SpringBoard::launchApplication(SpringBoard::kSafariBundleIdentifier, hooks);
    ASSERT_TRUE(safari);
    useSwitches(
        Value::dictionary({{"CMD_ShowLumechat", 1}, {"CMD_ShowVozo", 1}, {"CMD_ShowSponsor", 1}}));
    openSettings();

    tapRow("给「Vesk」建议");
    advance(1);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<FDFeedbackViewController>(screen_->presentedViewController()));
    // The feedback screen covers the table, so it has to go before the next row can be tapped.
    screen_->dismissViewControllerAnimated(false);
    advance(0.5);

    tapRow("给「Vesk」好评");
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"https://apps.phone.test/cn/app/vesk/id7?mt=8"});
    // The address went to the other app, so nothing may be presented over the settings as well.
    EXPECT_FALSE(screen_->presentedViewController());

    for (const auto& [key, row] : pages) {
        SCOPED_TRACE(row);
        // The row is looked up by its text on each round, so the order of the map does not matter.
        tapRow(row);
        advance(1);
        auto navigation =
            std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
        // A fatal check, since the lines after it use the pointer.
        ASSERT_TRUE(navigation);
        auto page =
            std::dynamic_pointer_cast<SingleWebPageViewController>(navigation->topViewController());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->url(), proxy_->devServerURL() + "page-" + key);
        screen_->dismissViewControllerAnimated(false);
        advance(0.5);
    }
}

// On a phone with no browser app running beside the app (as a user's is), 给「Vesk」好评
// shows the store's page in the phone's browser over the settings (it did nothing: the
// address waited for a browser that never came); 完成 brings the settings back.
TEST_F(SettingPageControllerViewControllerTest, TheRatingRowShowsTheStoresPageInTheBrowser) {
    std::string store = proxy_->devServerURL();  // ".../vesk/": the server's stand-ins lie beside
    // Cuts the 5 characters of "vesk/" off the end, so ".../vesk/" becomes
    // ".../store/cn/app/vesk/id7?mt=8".
    store = store.substr(0, store.size() - 5) + "store/cn/app/vesk/id7?mt=8";
    setSetting(AppSettings::kAppStoreURL, store);
    useSwitches(std::nullopt);
    openSettings();
    tapRow("给「Vesk」好评");
    advance(1);
    auto browser =
        std::dynamic_pointer_cast<SFSafariViewController>(navigation_->presentedViewController());
    ASSERT_TRUE(browser);
    // The address must arrive whole, with its query, and not just open some page of the store.
    EXPECT_EQ(browser->URL().absoluteString(), store);
    ASSERT_TRUE(
        waitFor([&] { return browser->webView()->pageURL() && !browser->webView()->isLoading(); },
                90));  // the browser engine runs in real time
    EXPECT_EQ(browser->webView()->pageStatusCode(), 200);
    EXPECT_EQ(browser->topViewController()->title(), "Vesk - 应用商店");
    // Calls the action of 完成 directly, without a touch on the button.
    browser->onTapDone();
    advance(1);
    EXPECT_FALSE(navigation_->presentedViewController());
    EXPECT_TRUE(screen_->isVisible());
}

TEST_F(SettingPageControllerViewControllerTest, ClearingTheCacheReportsWhatWasThereEachTime) {
    useSwitches(std::nullopt);
    openSettings();
    auto cache = WIWebImageManager::sharedManager()->imageCache();
    // The header's avatar is cached first; then the cache holds the test's files alone.
    auto header = screen_->userInfoCell();
    // An avatar that arrived later could be written into the emptied cache and change the size
    // measured below.
    ASSERT_TRUE(waitFor([&] { return header->avatarImageView.lock()->image() != nullptr; }));
    bool emptied = false;
    // The clearing reports back through the callback, which writes to a local of this test, so the
    // test waits for it before it goes on.
    cache->clearDiskOnCompletion([&] { emptied = true; });
    ASSERT_TRUE(waitFor([&] { return emptied; }));
    writeCacheFiles({4194304, 6291456});  // 10,485,760 bytes
    // 4,194,304 + 6,291,456 = 10,485,760 bytes, which is 10 × 1,048,576 and so reads as 10.0M in
    // the notice.
    ASSERT_EQ(cache->getSize(), 10485760u);
    tapRow("清除缓存");
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_EQ(notices(), std::vector<std::string>{"已清除缓存10.0M"});
    EXPECT_EQ(cache->getSize(), 0u);
    EXPECT_FLOAT_EQ(screen_->cacheSize(), 10.0f);
    // Lets the first notice go, or the wait in the second round would be met by the old text.
    advance(2.5);
    EXPECT_TRUE(notices().empty()) << "shown for 2 s";

    writeCacheFiles({1572864});  // 1.5 MB
    // 1,572,864 / 1,048,576 = 1.5. A size kept from the first round would show 10.0M again, so
    // this round proves that it is measured anew.
    tapRow("清除缓存");
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_EQ(notices(), std::vector<std::string>{"已清除缓存1.5M"});
    EXPECT_EQ(cache->getSize(), 0u);
}

TEST_F(SettingPageControllerViewControllerTest, LoggingOutAsksFirst) {
    int logOuts = 0;
    // The test's handler just counts, so a call is seen without the account being logged out by
    // it.
    SettingPageControllerViewController::setLogOutHandler([&] { ++logOuts; });
    useSwitches(std::nullopt);
    openSettings();

    tapRow("退出登录");
    advance(0.5);
    auto sheet = screen_->logoutSheet();
    ASSERT_TRUE(sheet);
    // The sheet lies in the window and not in the screen's own view, so it covers the navigation
    // bar too.
    EXPECT_EQ(sheet->superview(), window_);
    // One item, the logging out itself; the cancel row is not among the items.
    ASSERT_EQ(sheet->items.size(), 1u);
    sheet->onTapCancel();
    advance(0.5);
    EXPECT_FALSE(sheet->superview());
    EXPECT_EQ(logOuts, 0);
    EXPECT_TRUE(AccountManager::sharedAccountManager()->hasLogined());

    tapRow("退出登录");
    advance(0.5);
    // Fetched again after the second tap, because the sheet read before was cancelled and has left
    // the window.
    sheet = screen_->logoutSheet();
    ASSERT_TRUE(sheet);
    auto item = std::dynamic_pointer_cast<QVActioinSheetItem>(sheet->items[0]);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->titleForState(UIControlStateNormal), std::optional<std::string>("退出登录"));
    tapView(*item);
    advance(0.5);
    // Exactly one call over both rounds: the cancelled sheet added none and the tapped row added
    // one.
    EXPECT_EQ(logOuts, 1);
    EXPECT_FALSE(sheet->superview());
}

TEST_F(SettingPageControllerViewControllerTest, TheHeaderShowsTheOwnUserAndIsRefreshedAfterASave) {
    useSwitches(std::nullopt);
    ASSERT_FALSE(me_->smallAvatarPath.empty()) << "lin has an avatar";
    openSettings();
    auto header = screen_->userInfoCell();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->userNameLabel.lock()->text(), "林间");
    ASSERT_TRUE(waitFor([&] { return header->avatarImageView.lock()->image() != nullptr; }));

    // The header opens the panel over the key window.
    tapView(*header);
    advance(0.5);
    std::shared_ptr<EditMyInfoView> panel;
    // The panel is a direct subview of the window, so it is looked for there by its type.
    for (const auto& view : window_->subviews())
        if (auto found = std::dynamic_pointer_cast<EditMyInfoView>(view)) panel = found;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frame(), UIScreen::mainScreen()->bounds());
    // The cast gives the address of the screen's delegate part, which can differ from the address
    // of the screen object.
    EXPECT_EQ(panel->delegate().get(), static_cast<EditMyInfoViewDelegate*>(screen_.get()));

    // A cancelled picker and a new name, saved: the header shows the name and keeps the avatar.
    const std::string avatarPath = me_->smallAvatarPath;
    const CGRect avatar = panel->topImageView.lock()->convertRectToView(
        panel->topImageView.lock()->bounds(), nullptr);
    touches_.tap({avatar.midX(), avatar.midY()});
    advance(0.6);
    auto picker =
        std::dynamic_pointer_cast<UIImagePickerController>(screen_->presentedViewController());
    ASSERT_TRUE(picker) << "the settings screen presents the picker";
    picker->cancel();
    advance(0.6);
    panel->tfield_userName.lock()->setText("林间客");
    // Clears the record just before the save, so that waiting for one request means the save and
    // not an earlier one.
    proxy_->clearSent();
    // The event a text field sends when return is pressed; here it starts the save.
    panel->tfield_userName.lock()->sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    ASSERT_TRUE(proxy_->waitForSent(1));
    ASSERT_TRUE(waitFor([&] { return header->userNameLabel.lock()->text() == "林间客"; }));
    EXPECT_TRUE(header->avatarImageView.lock()->image());
    // Compared with a copy taken before the save, since the user object itself may be updated by
    // it.
    EXPECT_EQ(me_->smallAvatarPath, avatarPath);
    advance(0.5);
    EXPECT_FALSE(panel->superview());
}

// Pictures (PNG at 2x of 375 x 667 points, real fonts, seeded data): the settings with the
// server's switches, then the profile panel over them on its blurred backdrop.
TEST_F(SettingPageControllerViewControllerTest, PicturesOfTheSettingsAndTheProfilePanel) {
    useSwitches(std::nullopt);
    openSettings();
    auto header = screen_->userInfoCell();
    ASSERT_TRUE(header);
    // Without this wait the picture could be taken before the avatar has loaded.
    ASSERT_TRUE(waitFor([&] { return header->avatarImageView.lock()->image() != nullptr; }));
    advance(0.5);
    auto image = window_->renderImage();
    ASSERT_TRUE(image);
    // 375 points at a scale of 2 make 750 pixels.
    EXPECT_EQ(image->size().width * image->scale(), 750);
    writePicture(*image, "settings_default.png");
    // The screen's grey shows in the gap above the "about" group.
    const CGRect about = table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(4, 0));
    // With the server's defaults 关于Vesk is row 4, after 建议, 好评 and the Vozo row, and it has a gap
    // of its own.
    const CGRect gap = table_->convertRectToView(about, nullptr);
    // The gap is the upper 20 of the row's 64 points, so 10 points down is its middle, well away
    // from both edges.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 200, gap.minY() + 10), 0xFFF2F2F2, 3));

    // Opens the panel by calling the action directly; the tap on the header is covered by the test
    // of the header.
    screen_->onTapSetUserInfo();
    advance(0.5);
    image = window_->renderImage();
    writePicture(*image, "settings_profile_panel.png");
}
