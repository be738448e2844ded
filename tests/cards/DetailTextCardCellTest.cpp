// Groups: operations relayed to the screen (none without a delegate); showing a card
// (the bottom inset by picture type, the scroll back to the top, row heights); readying
// the next card (its glyphs made ahead, the page shown left as it was); the
// refresh ("gettextcard" on the loopback server: nothing before startRefresh, the new card
// shown, the server's message or the default for 2 s, a reply for a card the reused page no
// longer shows leaving that page alone).
#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "app/TextCard.h"
#include "cards/DetailTextCardCell.h"
#include "cards/DetailTextCardInnerCell.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/UIImage.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"
#include "ui/QVTextNotificationView.h"
#include "ui/QVVerticalCharRefreshControl.h"

using cards_test::makeCard;

namespace {

// Writes down each relayed operation by name in the order it arrives. Comparing the whole vector
// then catches a missing, doubled or misordered call, which separate flags or counts would not.
class PageOperations : public DetailOperationViewDelegate {
public:
    void onTapCreator() override { heard.push_back("creator"); }
    void onTapOriginBook() override { heard.push_back("originBook"); }
    void onTapCollector() override { heard.push_back("collector"); }
    void onTapCollectedBook() override { heard.push_back("collectedBook"); }
    void onTapCollectTextCard() override { heard.push_back("collect"); }
    void onTapComment() override { heard.push_back("comment"); }
    void onTapLike() override { heard.push_back("like"); }
    void onTapShare() override { heard.push_back("share"); }
    void onTapBack() override { heard.push_back("back"); }
    void onTapMore() override { heard.push_back("more"); }
    std::vector<std::string> heard;
};

// The counts are JSON strings, yet the bar must show them as 收藏(7) and 感悟(2). The id is that of
// the card being refreshed, while the title and text differ from the old card's, so a change
// proves that the reply was taken in.
const char* const kReplyCard =
    R"({"textcardid":"c1","type":"vkv_0_0_0_0","title":"新题","content":"新的正文",
"collectcnt":"7","commentcnt":"2","creator":{"uid":"7","username":"林间"},
"originbook":{"bookid":"b1","bookname":"晚风"}})";

class DetailTextCardCellTest : public CardViewTest {
protected:
    void SetUp() override {
        CardViewTest::SetUp();
        // The server address is a setting that outlives the test. The value it replaces is kept
        // for TearDown, since later tests would otherwise ask this test's server.
        previousServer_ = AppSettings::setString(AppSettings::kServerBaseURL, server_.url("/"));
        page_ = std::dynamic_pointer_cast<DetailTextCardCell>(
            DetailTextCardCell::nib()->instantiateWithOwner(nullptr).at(0));
        // A fatal failure here skips the test body, but TearDown still runs. The old server
        // address is already saved by then, so it is restored even when the nib gives no page.
        ASSERT_TRUE(page_);
        // Upright in the window, as the pager's turned table shows it.
        page_->setBounds(CGRect::make(0, 0, 375, 667));
        // The page is placed by bounds and centre because a frame is not meaningful while a view
        // has a transform other than identity. The centre is half the screen: 375 / 2 and 667 / 2.
        page_->setCenter(CGPoint{187.5, 333.5});
        page_->setTransform(CGAffineTransform{});
        window_->addSubview(page_);
        page_->layoutIfNeeded();
    }
    void TearDown() override {
        page_.reset();
        AppSettings::setString(AppSettings::kServerBaseURL, previousServer_);
        CardViewTest::TearDown();
    }
    // Looks only at the window's direct subviews and returns the first notice, or null when there
    // is none. The failure test relies on both answers: it waits for a notice and later checks
    // that it has gone.
    std::shared_ptr<QVTextNotificationView> toast() {
        for (const auto& v : window_->subviews())
            if (auto t = std::dynamic_pointer_cast<QVTextNotificationView>(v)) return t;
        return nullptr;
    }
    std::shared_ptr<DetailTextCardCell> page_;
    std::optional<std::string> previousServer_;
};

}  // namespace

TEST_F(DetailTextCardCellTest, OperationsReachTheScreen) {
    auto card = makeCard({.content = "春眠不觉晓"});
    page_->setTextCard(card);
    page_->layoutIfNeeded();
    auto bar = page_->operationView.lock();
    cards_test::tapOn(window_, *bar->commentButton.lock());  // no delegate: nothing
    clock_.advanceBy(1);
    auto screen = std::make_shared<PageOperations>();
    page_->setDelegate(screen);
    for (const UIView* view :
         {static_cast<const UIView*>(bar->commentButton.lock().get()),
          static_cast<const UIView*>(bar->likeButton.lock().get()),
          static_cast<const UIView*>(page_->topBarView->creatorBookNameLabel.lock().get())}) {
        cards_test::tapOn(window_, *view);
        clock_.advanceBy(1);
    }
    page_->onTapShare();
    // The comment button was tapped twice but is heard once, because the first tap came before the
    // delegate was set. Share comes from calling the page's own method, the other three from taps.
    EXPECT_EQ(screen->heard, (std::vector<std::string>{"comment", "like", "originBook", "share"}));
}

TEST_F(DetailTextCardCellTest, ShowingACardSetsInsetsAndRowHeights) {
    auto table = page_->mainTableView.lock();
    struct Case {
        const char* name;
        const char* type;
        std::string content;
        double bottomInset;
    };
    std::string longText;
    for (int i = 0; i < 30; ++i) longText += "人生若只如初见，何事秋风悲画扇。";
    const Case cases[] = {
        {"circle type, short", "vkv_0_0_0_0", "春眠不觉晓", 44},
        {"another picture type keeps the inset", "vkv_3_0_0_0", "春眠不觉晓", 44},
        {"band type, long", "vkv_1_0_0_0", longText, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scrolls away first, so that the check for being back at the top cannot pass merely
        // because the table never moved.
        table->setContentOffset(CGPoint{0, 200});
        // Insets of 5 and 7 differ from the 44 that the page sets for the other types. Finding 7
        // at the bottom afterwards shows that this type leaves the inset as it found it.
        if (std::string(c.type) == "vkv_3_0_0_0") table->setContentInset(UIEdgeInsets{5, 0, 7, 0});
        auto card = makeCard({.type = c.type, .content = c.content});
        page_->setTextCard(card);
        page_->layoutIfNeeded();
        const double expectedBottom = std::string(c.type) == "vkv_3_0_0_0" ? 7 : c.bottomInset;
        EXPECT_EQ(table->contentInset().bottom, expectedBottom);
        EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height, 44);
        const double cardRow =
            table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)).size.height;
        // The card row is at least 667 - 88 = 579 points high. With the 44-point row above it and
        // a bottom inset of 44, even a short card fills the 667-point screen.
        EXPECT_GE(cardRow, 667 - 88);
        // The size is in bytes, not characters. The short text has 5 characters of 3 bytes, so 15;
        // the long one has 30 x 16 characters, so 1440. Only the long one must outgrow the screen.
        if (c.content.size() > 100) {
            EXPECT_GT(cardRow, 667);
        }
        // The resting offset may be below zero: a top inset of 5 puts the top of the content at
        // -5.
        EXPECT_LE(table->contentOffset().y, 0) << "back at the top";
        EXPECT_EQ(page_->tagLabel.lock()->text(), card->getTagStrings());
    }
    page_->setTextCard(nullptr);
    EXPECT_EQ(page_->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(1, 0)),
              0);
}

TEST_F(DetailTextCardCellTest, AReadiedCardShowsWithItsGlyphsMadeAndLeavesThePageAsItWas) {
    auto samePixels = [](const UIImage& a, const UIImage& b) {
        const CGImage& x = *a.CGImage();
        const CGImage& y = *b.CGImage();
        if (x.width() != y.width() || x.height() != y.height()) return false;
        for (size_t row = 0; row < x.height(); ++row)
            for (size_t column = 0; column < x.width(); ++column)
                if (x.pixelAt(column, row) != y.pixelAt(column, row)) return false;
        return true;
    };
    auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    // Characters no other test draws, so that their glyphs are made here: a vertical card
    // of several blocks and a horizontal one.
    const struct {
        const char* type;
        std::string content;
    } cases[] = {
        {"vkv_0_0_0_0", repeated("鼋鼍蛟鳌麒麟貔貅饕餮魑魅魍魉，", 40)},
        {"vkh_0_1_0_0", repeated("蜉蝣蟋蟀螳螂蚱蜢蝌蚪蜻蜓。", 12)},
    };
    auto shown = makeCard({.content = "春眠不觉晓"});
    page_->setTextCard(shown);
    page_->layoutIfNeeded();
    const auto before = render();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto card = makeCard({.id = "next", .type = c.type, .content = c.content});
        // The counter is a running total, so only differences matter: it must rise while the card
        // is readied and stay put while it is shown. Each case brings its own rare characters,
        // because glyphs left from the first case would hide a failure in the second.
        const uint64_t madeBefore = GraphicsMemory::current().glyphMasksMade;
        page_->prepareTextCard(card);
        settle();  // the glyphs are made on a background queue
        const uint64_t madeAhead = GraphicsMemory::current().glyphMasksMade;
        EXPECT_GT(madeAhead, madeBefore) << "the card's glyphs are made ahead";
        EXPECT_EQ(page_->textCard(), shown);
        EXPECT_TRUE(samePixels(*before, *render())) << "the page shows what it showed";

        page_->setTextCard(card);
        page_->layoutIfNeeded();
        render();
        // Equality also catches readying with the wrong font or size: those glyphs would be
        // counted ahead, but showing the card would then have to make others.
        EXPECT_EQ(GraphicsMemory::current().glyphMasksMade, madeAhead)
            << "showing the card makes no glyph";
        // The first card goes back on the page because the picture taken before the loop is what
        // the next case is compared with.
        page_->setTextCard(shown);
        page_->layoutIfNeeded();
    }
}

TEST_F(DetailTextCardCellTest, ARefreshShowsTheCardTheServerSends) {
    std::vector<std::string> queries;
    server_.setHandler("/gettextcard", [&queries](const TestHTTPServer::Request& r) {
        queries.push_back(r.query);
        return TestHTTPServer::Reply::json(kReplyCard);
    });
    auto card = makeCard({.id = "c1", .content = "旧的正文", .title = "旧题"});
    page_->setTextCard(card);
    // Pulling before startRefresh starts nothing.
    page_->scrollViewDidScroll(*page_->mainTableView.lock());
    EXPECT_FALSE(page_->refreshControl());

    page_->onRefresh();
    ASSERT_TRUE(waitFor([&] { return card->title == "新题"; }));
    // Exactly one request, from onRefresh; the scroll before it sent none.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_NE(queries[0].find("cardid=c1"), std::string::npos);
    EXPECT_NE(queries[0].find("v=2"), std::string::npos);
    // Compares the last 12 bytes, four characters of 3 bytes each, because other text may come
    // before the content. Text shorter than 12 bytes would make the subtraction wrap and substr
    // throw.
    EXPECT_EQ(
        card->attributedContent()->string().substr(card->attributedContent()->string().size() - 12),
        "新的正文");
    page_->layoutIfNeeded();
    EXPECT_EQ(page_->operationView.lock()->collectLabel.lock()->text(), "收藏(7)");
    EXPECT_EQ(page_->operationView.lock()->commentLabel.lock()->text(), "感悟(2)");
    EXPECT_EQ(page_->detailTextCardInnerCell->textCard.lock(), card);

    // startRefresh makes the control and asks for the card again at once.
    page_->startRefresh();
    ASSERT_TRUE(page_->refreshControl());
    EXPECT_EQ(page_->refreshControl()->state(), LineArtRefreshBase::kStateRefreshing);
    ASSERT_TRUE(waitFor(
        [&] { return page_->refreshControl()->state() != LineArtRefreshBase::kStateRefreshing; }));
    EXPECT_EQ(queries.size(), 2u);
}

TEST_F(DetailTextCardCellTest, AFailedRefreshShowsWhyAndChangesNothing) {
    struct Case {
        const char* name;
        TestHTTPServer::Reply reply;
        const char* message;
    };
    const Case cases[] = {
        {"the server's message", TestHTTPServer::Reply::json(R"({"errormsg":"卡片已删除"})", 400),
         "卡片已删除"},
        {"an empty message", TestHTTPServer::Reply::json(R"({"errormsg":""})", 400),
         "sorry,请重试 :("},
        {"a server error", TestHTTPServer::Reply::text("oops", 500), "sorry,请重试 :("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("/gettextcard", c.reply);
        // A new card for each case, so that the title check looks at this refresh alone.
        auto card = makeCard({.id = "c1", .content = "旧的正文", .title = "旧题"});
        page_->setTextCard(card);
        page_->onRefresh();
        ASSERT_TRUE(waitFor([&] { return toast() != nullptr; }));
        EXPECT_EQ(toast()->messageLabel.lock()->text(), c.message);
        EXPECT_EQ(card->title, "旧题");
        // Two seconds shown, a quarter of a second of fading and a tenth to spare. The notice must
        // be gone before the next case, or toast() would find the old one and the wait would end
        // too early.
        clock_.advanceBy(2.0 + 0.25 + 0.1);
        EXPECT_EQ(toast(), nullptr) << "gone after 2 s and its fade";
    }
}

TEST_F(DetailTextCardCellTest, AReplyForACardNoLongerShownLeavesThePageAlone) {
    TestHTTPServer::Reply held = TestHTTPServer::Reply::json(kReplyCard);
    held.holdHead = true;
    server_.setReply("/gettextcard", held);
    auto first = makeCard({.id = "c1", .content = "旧的正文", .title = "旧题"});
    auto second = makeCard({.id = "c2", .content = "别的卡片", .title = "别题", .collects = 5});
    page_->setTextCard(first);
    page_->onRefresh();
    // The request must have reached the server before the page changes cards; otherwise the reply
    // would not be one that arrives late.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0; }));
    page_->setTextCard(second);  // the page is reused for another card
    server_.releaseHeldReplies();
    // The reply still updates the card it was asked for, although the page has moved on. This wait
    // also shows that the reply has been handled, so the checks below do not pass just because it
    // is still on its way.
    ASSERT_TRUE(waitFor([&] { return first->title == "新题"; }));
    clock_.advanceBy(0.5);
    EXPECT_EQ(second->title, "别题");
    EXPECT_EQ(second->textCardId, "c2");
    EXPECT_EQ(page_->textCard(), second);
    // The second card's own count is 5 and the reply's is 7, so a page refilled from the late
    // reply would show here.
    EXPECT_EQ(page_->operationView.lock()->collectLabel.lock()->text(), "收藏(5)");
    EXPECT_EQ(page_->detailTextCardInnerCell->textCard.lock(), second);
}
