// Groups: frames by picture shape and layout type (circle, band, none, unknown; vertical and
// horizontal panels; empty title and source); the vertical title shift (measured on the
// content label's draw, kept in the card, reused at once by another view of the card, no
// second layout from drawing again); the shape given by the host lasting until the next
// fill; pictures (loaded from the web, the in-memory picture not replaced by the last card's
// load, circle or square corners).
#include <gtest/gtest.h>

#include "app/TextCardLayoutType.h"
#include "cards/VESKTextCardView_Short.h"
#include "images/UIImageView+WebCache.h"
#include "images/WIWebImageDownloader.h"
#include "tests/cards/CardViewTesting.h"

using cards_test::CardSpec;
using cards_test::makeCard;

namespace {

// Passed to setTextPanelBottomCons() in addView(), this is the gap kept under the text panels. On
// a 480 point view with the circle the panel runs from 180 to 422, so it is 242 high. A card
// without a picture gets the same gap above the panel too: 400 - 2 * 58 = 284.
constexpr double kMargin = 58;
// Five characters fill only part of a content label's width, which the title shift test relies on.
const char* const kShortPoem = "春眠不觉晓";
// Long enough to fill every content label of these tests.
const char* const kLongPoem =
    "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，泪雨零铃终不怨"
    "。何如薄幸锦衣郎，比翼连枝当日愿。"
    "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，泪雨零铃终不怨"
    "。何如薄幸锦衣郎，比翼连枝当日愿。"
    "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，泪雨零铃终不怨"
    "。何如薄幸锦衣郎，比翼连枝当日愿。";

// Counts its layout passes.
class CountingShortView : public VESKTextCardView_Short {
public:
    using VESKTextCardView_Short::VESKTextCardView_Short;
    // Counts before handing over to the real layout, so the shift test can tell whether a redraw
    // asked for another pass.
    void layoutSubviews() override {
        ++layouts;
        VESKTextCardView_Short::layoutSubviews();
    }
    int layouts = 0;
};

// Builds views inside the test window, so that render() can draw them, and cards whose picture is
// already decoded, so that frames can be checked right after a fill without waiting for a load.
class VESKTextCardView_ShortTest : public CardViewTest {
protected:
    // The origin (10, 20) does not show up in any expected frame, because the tests compare
    // subview frames, which are in the view's own coordinates. The bottom margin is set before any
    // card is filled in, so the first layout already uses it.
    std::shared_ptr<CountingShortView> addView(double width, double height) {
        auto view = std::make_shared<CountingShortView>(CGRect::make(10, 20, width, height));
        view->setBackgroundColor(UIColor::whiteColor());
        view->setTextPanelBottomCons(kMargin);
        window_->addSubview(view);
        return view;
    }
    // A card with a picture in memory, so no load is needed to lay it out.
    static std::shared_ptr<TextCard> cardWithPicture(CardSpec spec) {
        auto card = makeCard(spec);
        card->tmpImage = cards_test::decodedLandscape();
        return card;
    }
};

}  // namespace

// The first digit of the type picks the picture shape: 0 is the circle, 1 the band. The circle is
// 150 wide and centred, (300 - 150) / 2 = 75. Each panel begins 20 points under its picture: 10 +
// 150 + 20 = 180 for the circle and 180 + 20 = 200 for the band.
TEST_F(VESKTextCardView_ShortTest, FramesFollowThePictureShapeAndLayoutType) {
    struct Case {
        const char* name;
        const char* type;
        bool picture;
        double width, height;
        // The expected frames. The name picture_ keeps its underscore because picture already says
        // whether the card has one.
        CGRect picture_, panel;
    };
    const Case cases[] = {
        {.name = "circle on 300 points",
         .type = "vkv_0_0_0_0",
         .picture = true,
         .width = 300,
         .height = 480,
         .picture_ = CGRect::make(75, 10, 150, 150),
         .panel = CGRect::make(0, 180, 300, 480 - 180 - kMargin)},
        {.name = "band on 320 points",
         .type = "vkv_1_0_0_0",
         .picture = true,
         .width = 320,
         .height = 480,
         .picture_ = CGRect::make(0, 0, 320, 180),
         .panel = CGRect::make(0, 200, 320, 480 - 200 - kMargin)},
        {.name = "band, horizontal text",
         .type = "vkh_1_1_0_0",
         .picture = true,
         .width = 320,
         .height = 480,
         .picture_ = CGRect::make(0, 0, 320, 180),
         .panel = CGRect::make(0, 200, 320, 480 - 200 - kMargin)},
        {.name = "no picture",
         .type = "vkv_1_0_0_0",
         .picture = false,
         .width = 250,
         .height = 400,
         .picture_ = CGRectZero,
         .panel = CGRect::make(0, kMargin, 250, 400 - 2 * kMargin)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = addView(c.width, c.height);
        auto card = c.picture ? cardWithPicture({.type = c.type, .content = kShortPoem})
                              : makeCard({.type = c.type, .content = kShortPoem});
        view->fillDataWithTextCard(card);
        EXPECT_EQ(view->topImageView()->frame(), c.picture_);
        // Both panels get the same frame whichever of them is shown; only the hidden flags below
        // depend on the layout type.
        EXPECT_EQ(view->v_textPanel()->frame(), c.panel);
        EXPECT_EQ(view->h_textPanel()->frame(), c.panel);
        // Read from the card's parsed layout type, so the check also covers the parsing of the
        // type string.
        const bool horizontal = card->textCardLayoutType->textLayoutType == 1;
        EXPECT_EQ(view->h_textPanel()->isHidden(), !horizontal);
        EXPECT_EQ(view->v_textPanel()->isHidden(), horizontal);
        // Takes the view out of the window, so the next case does not share it with this one.
        view->removeFromSuperview();
    }

    // A shape the view does not know gives the picture and the panels empty frames.
    auto view = addView(300, 480);
    view->fillDataWithTextCard(cardWithPicture({.content = kShortPoem}));
    // Has to come after the fill, because filling sets the shape from the card again. The new
    // shape is then laid out by layoutIfNeeded().
    view->setTopImageShape(7);
    view->layoutIfNeeded();
    EXPECT_EQ(view->topImageView()->frame(), CGRectZero);
    EXPECT_EQ(view->v_textPanel()->frame(), CGRectZero);
}

// Checks the label frames for both text directions on a 300 x 480 view with a circle picture. The
// long poem fills the content labels, and nothing is drawn here, so the vertical frames are those
// from before any measuring.
TEST_F(VESKTextCardView_ShortTest, TextFramesInsideThePanels) {
    struct Case {
        const char* name;
        CardSpec card;
        // An absent title or source takes no height at all, and the content label grows by what it
        // leaves free.
        double titleHeight, fromHeight;
    };
    const Case cases[] = {
        {.name = "vertical, title and source",
         .card = {.content = kLongPoem, .title = "木兰词", .from = "纳兰性德"},
         .titleHeight = 18,
         .fromHeight = 20},
        {.name = "vertical, no title, no source",
         .card = {.content = kLongPoem},
         .titleHeight = 0,
         .fromHeight = 0},
        {.name = "horizontal, title and source",
         .card = {.type = "vkh_0_1_0_0", .content = kLongPoem, .title = "木兰词", .from = "纳兰"},
         .titleHeight = 18,
         .fromHeight = 20},
        {.name = "horizontal, no title",
         .card = {.type = "vkh_0_1_0_0", .content = kLongPoem, .from = "纳兰"},
         .titleHeight = 0,
         .fromHeight = 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = addView(300, 480);
        view->fillDataWithTextCard(cardWithPicture(c.card));
        // These heights are asked for in every case, vertical ones included, so they must come
        // from the card and not from the panel on show.
        EXPECT_EQ(view->getHTitleHeight(), c.titleHeight);
        EXPECT_EQ(view->getHFromHeight(), c.fromHeight);
        EXPECT_EQ(view->getVFromHeight(), c.fromHeight);
        // The vertical panel's size serves for the horizontal cases as well, since the two panels
        // share one frame.
        const CGSize panel = view->v_textPanel()->frame().size;  // 300 x 242
        if (c.card.type == std::string("vkh_0_1_0_0")) {
            EXPECT_EQ(view->h_titleLabel()->frame(), CGRect::make(20, 0, 260, c.titleHeight));
            EXPECT_EQ(view->h_fromLabel()->frame(),
                      CGRect::make(0, panel.height - c.fromHeight, 300, c.fromHeight));
            // With a title the content starts at 18 + 20 = 38 and is 242 - 38 - 20 - 14 = 170
            // high. Without one it starts at 20 and is 188 high.
            const double top = c.titleHeight + 20;  // 20 without a title
            EXPECT_EQ(view->h_contentLabel()->frame(),
                      CGRect::make(20, top, 260, panel.height - top - c.fromHeight - 14));
            EXPECT_TRUE(view->h_contentLabel()->shouldTrunctEnd());
        } else {
            EXPECT_EQ(view->v_fromLabel()->frame(),
                      CGRect::make(0, panel.height - c.fromHeight, 300, c.fromHeight));
            // Not measured yet: no shift, content at 22, title 8 points right of it.
            const CGRect content = CGRect::make(22, 0, 300 - 72, panel.height - 20 - c.fromHeight);
            // On 300 points the content is 228 wide and ends at 250. The title then takes 258 to
            // 278, which leaves the same 22 points on the right as the content has on the left.
            // With a source line the height is 242 - 20 - 20 = 202, without one 222.
            EXPECT_EQ(view->v_contentLabel()->frame(), content);
            EXPECT_EQ(view->v_titleLabel()->frame(),
                      CGRect::make(content.maxX() + 8, 0, 20, content.size.height));
            EXPECT_EQ(view->v_contentLabel()->qvTextAlignment(), QVVerticalTextAlignmentCenterX);
            EXPECT_EQ(view->v_titleLabel()->qvTextAlignment(), QVVerticalTextAlignmentTop);
            EXPECT_TRUE(view->v_contentLabel()->shouldTrunctEnd());
        }
        view->removeFromSuperview();
    }
}

// Follows one measurement from the content label's draw into the card and from there into a second
// view. The poem has to be narrower than its label, otherwise there is nothing to shift.
TEST_F(VESKTextCardView_ShortTest, NarrowContentPullsTheTitleInAndTheCardKeepsTheShift) {
    auto card = cardWithPicture({.content = kShortPoem, .title = "春晓"});
    // The value -1 means not measured yet. It must stay distinct from 0, which is a real result:
    // measured, and no shift needed.
    EXPECT_EQ(card->shortLayoutVerticalTitleOffset, -1);
    auto view = addView(300, 480);
    view->fillDataWithTextCard(card);
    // Taken before the draw, because the text is measured against the width of this first layout.
    const double width = view->v_contentLabel()->frame().size.width;
    render();  // the content label draws, measures and reports

    const double used = view->v_contentLabel()->textRectBounds().size.width;
    // Both bounds matter: without a measured width, or with one that fills the label, the formula
    // below would not be put to the test.
    ASSERT_GT(used, 0);
    ASSERT_LT(used, width);
    // The content is centred, so half of the free width lies on the title's side, and the title
    // moves by a little less than that. With 28 of 228 points used, 200 are free: the shift is 80,
    // while the gap beside the text is 100.
    const double shift = (width - used) / 2.5;
    EXPECT_DOUBLE_EQ(card->shortLayoutVerticalTitleOffset, shift);
    const CGRect content = view->v_contentLabel()->frame();
    // Once measured with room to spare, the content starts at 36 instead of 22.
    EXPECT_EQ(content.origin.x, 36);
    // In the example of 28 points used, the title goes from 36 + 228 + 8 = 272 back to 192.
    EXPECT_NEAR(view->v_titleLabel()->frame().origin.x, content.maxX() + 8 - shift, 1e-9);

    // Drawing again at the same place lays nothing out again.
    const int layouts = view->layouts;
    view->v_contentLabel()->setNeedsDisplay();
    render();
    EXPECT_EQ(view->layouts, layouts);

    // Another view of the same card lays it out in its final place before any draw.
    auto second = addView(300, 480);
    // No render() follows this fill, so the shift can only come from the offset stored in the
    // card.
    second->fillDataWithTextCard(card);
    EXPECT_EQ(second->v_contentLabel()->frame(), content);
    EXPECT_EQ(second->v_titleLabel()->frame(), view->v_titleLabel()->frame());
}

// The counterpart of the narrow poem: the card ends up with 0, not -1, so it counts as measured,
// and the content stays at 22 instead of moving to 36.
TEST_F(VESKTextCardView_ShortTest, ContentFillingItsLabelLeavesTheTitleInPlace) {
    auto card = cardWithPicture({.content = kLongPoem, .title = "木兰词"});
    auto view = addView(300, 480);
    view->fillDataWithTextCard(card);
    render();
    EXPECT_EQ(card->shortLayoutVerticalTitleOffset, 0);
    const CGRect content = view->v_contentLabel()->frame();
    EXPECT_EQ(content.origin.x, 22);
    EXPECT_EQ(view->v_titleLabel()->frame().origin.x, content.maxX() + 8);
}

// The shape is set to the band first and the card then asks for the circle, so the two disagree
// and the result shows which one wins.
TEST_F(VESKTextCardView_ShortTest, TheHostsShapeHoldsUntilTheNextFill) {
    auto view = addView(300, 480);
    view->setTopImageShape(VESKTextCardView_Short::kShapeBand);
    EXPECT_EQ(view->topImageShape(), 1);
    view->fillDataWithTextCard(cardWithPicture({.type = "vkv_0_0_0_0", .content = kShortPoem}));
    EXPECT_EQ(view->topImageShape(), 0);
    EXPECT_EQ(view->topImageView()->frame(), CGRect::make(75, 10, 150, 150));
}

// A radius of 75 is half of the 150 point picture, which makes the square a circle. The layer must
// also mask to its bounds, or the picture would be drawn past the rounded corners.
TEST_F(VESKTextCardView_ShortTest, PictureCornersFollowTheTemplate) {
    auto view = addView(300, 480);
    view->fillDataWithTextCard(cardWithPicture({.type = "vkv_0_0_0_0", .content = kShortPoem}));
    render();
    EXPECT_EQ(view->topImageView()->layer()->cornerRadius(), 75);
    EXPECT_TRUE(view->topImageView()->layer()->masksToBounds());
    // The same view reused for a band picture does not keep the circle.
    view->fillDataWithTextCard(cardWithPicture({.type = "vkv_1_0_0_0", .content = kShortPoem}));
    render();
    // The radius has to be written back to 0 for a band; leaving it alone would keep 75 from the
    // previous card.
    EXPECT_EQ(view->topImageView()->layer()->cornerRadius(), 0);
}

TEST_F(VESKTextCardView_ShortTest, LoadsThePictureFromItsPath) {
    server_.setReply("/pic/1.png", cards_test::pictureReply(64, 64));
    auto view = addView(300, 480);
    view->fillDataWithTextCard(
        makeCard({.content = kShortPoem, .picPath = pictureURL("/pic/1.png")}));
    // The shape is known as soon as the card is filled in, before the picture has arrived, so the
    // layout does not depend on the load.
    EXPECT_EQ(view->topImageShape(), 0);
    ASSERT_TRUE(waitFor([&] { return view->topImageView()->image() != nullptr; }));
    EXPECT_EQ(view->topImageView()->image()->size(), (CGSize{64, 64}));
}

// The server holds back the first card's picture while the same view is filled with two other
// cards. Only then is the reply released, to see whether it still reaches the view.
TEST_F(VESKTextCardView_ShortTest, AReusedViewShowsNoPictureOfTheCardBefore) {
    server_.setReply("/pic/slow.png", cards_test::pictureReply(64, 64, /*hold=*/true));
    auto view = addView(300, 480);
    view->fillDataWithTextCard(
        makeCard({.content = kShortPoem, .picPath = pictureURL("/pic/slow.png")}));
    // Makes sure the load is really under way; otherwise the refill might come before any request
    // and prove nothing.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));

    struct Case {
        const char* name;
        bool inMemory;
    };
    // The order matters: the card with an 8 x 8 picture comes last, and its size tells it apart
    // from the held 64 x 64 one in the final check.
    for (const Case c : {Case{"no picture", false}, Case{"picture in memory only", true}}) {
        SCOPED_TRACE(c.name);
        auto next = makeCard({.content = kShortPoem});
        if (c.inMemory) next->tmpImage = cards_test::decodedLandscape(8, 8);
        view->fillDataWithTextCard(next);
        // Shape 2 stands for a card with neither a path nor a picture in memory. A picture in
        // memory alone is enough for the circle.
        EXPECT_EQ(view->topImageShape(), c.inMemory ? 0 : 2);
        EXPECT_EQ(view->topImageView()->image(), next->tmpImage);
    }
    server_.releaseHeldReplies();
    auto downloader = WIWebImageDownloader::sharedDownloader();
    // Waits until no download is left. Checking straight after the release would pass even if the
    // picture turned up a moment later.
    ASSERT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
    settle();
    ASSERT_TRUE(view->topImageView()->image());
    EXPECT_EQ(view->topImageView()->image()->size(), (CGSize{8, 8}))
        << "the held picture never shows";
}

// Covers a local file, a text that is no address and a scheme other than the web's. In each case
// the image view must not even record an address, which shows that no load was begun, and the
// server must see no request.
TEST_F(VESKTextCardView_ShortTest, AddressesOtherThanWebOnesAreNotLoaded) {
    auto view = addView(300, 480);
    for (const char* path : {"file:///etc/passwd", "not a url", "ftp://127.0.0.1/a.png"}) {
        SCOPED_TRACE(path);
        view->fillDataWithTextCard(makeCard({.content = kShortPoem, .picPath = path}));
        EXPECT_FALSE(wi_imageURL(*view->topImageView()).has_value());
        EXPECT_EQ(view->topImageView()->image(), nullptr);
    }
    EXPECT_EQ(server_.requestCount(), 0u);
}
