// Groups: the operations of the operation bar, the operation row and the top bar as one
// table (view tapped -> operation sent), nothing without a delegate, taps beside the top
// bar's views; the like switch read once; counts and hearts (outline without bounce until
// the like status is loaded, the bounce after); the collector line of the row.
#include <gtest/gtest.h>

#include "app/CMDManager.h"
#include "app/TextCard.h"
#include "cards/DetailOperationView.h"
#include "cards/DetailTopBarViewCell.h"
#include "cards/TextCardOperationCell.h"
#include "platform/foundation/Value.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"

using cards_test::makeBook;
using cards_test::makeCard;
using cards_test::makeUser;

namespace {

// Hears the operations of the three bars by name.
class BarOperations : public DetailOperationViewDelegate, public DetailTopBarViewDelegate {
public:
    // Each callback adds its own word and nothing else, so the tests can compare what was heard
    // with a table of names.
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

// A card by "林间" in "晚风", collected by "山月" into "山中书". The collector comes from makeUser and so
// has a uid, which the operation row needs to show its collector line.
std::shared_ptr<TextCard> barCard() {
    auto card = makeCard({.content = "春眠不觉晓", .collects = 0, .comments = 0});
    card->feed_collection_user = makeUser("山月");
    card->feed_collection_book = makeBook("山中书");
    return card;
}

class DetailBarsTest : public CardViewTest {
protected:
    // Adds a bar across the full width, laid out at once so that its views have frames to tap.
    // Tests with two bars pass another y to keep them apart.
    std::shared_ptr<DetailOperationView> addBar(double y = 600) {
        auto bar = std::make_shared<DetailOperationView>(CGRect::make(0, y, 375, 44));
        window_->addSubview(bar);
        bar->layoutIfNeeded();
        return bar;
    }
    void tap(const UIView& view) {
        cards_test::tapOn(window_, view);
        // Gives the tap time to be delivered and keeps it from joining the next one as a multiple
        // tap.
        clock_.advanceBy(1);
    }
};

}  // namespace

// Puts all three bars in one window at separate heights: the top bar at y 40 to 84, the row at 200
// to 324 and the bottom bar at 600 to 644. No bar covers another, so a tap reaches the view it
// aims at.
TEST_F(DetailBarsTest, EveryTapBecomesItsOperation) {
    auto card = barCard();
    auto bar = addBar();
    bar->fillDataWithTextCard(*card);
    auto row = cards_test::loadCell<TextCardOperationCell>(TextCardOperationCell::nib(), *window_,
                                                           CGRect::make(0, 200, 375, 124));
    row->fillDataWithTextCard(*card);
    row->layoutIfNeeded();
    // Runs after the fill and the layout, because the labels are placed by the width of their new
    // texts.
    row->adjustLabelPosition();
    auto top = cards_test::loadCell<DetailTopBarViewCell>(DetailTopBarViewCell::nib(), *window_,
                                                          CGRect::make(0, 40, 375, 44));
    top->fillDataWithTextCard(*card);
    top->layoutIfNeeded();
    // Settles the whole window before the table is used, as the tap points are worked out from the
    // views' current bounds.
    window_->layoutIfNeeded();

    // Holds a plain pointer to the view, which stays valid while bar, row and top keep their views
    // alive to the end of the test.
    struct Case {
        const char* name;
        const UIView* view;
        const char* operation;
    };
    // Several views share an operation: the avatar and the creator line both send "creator", and a
    // button and its count send the same word. The row's collector avatar and collected book have
    // operations of their own.
    const Case cases[] = {
        {"bar: avatar", bar->creatorAvatar.lock().get(), "creator"},
        {"bar: creator line", bar->creatorName.lock().get(), "creator"},
        {"bar: book", bar->creatorBookLabel.lock().get(), "originBook"},
        {"bar: collect button", bar->collectButton.lock().get(), "collect"},
        {"bar: collect count", bar->collectLabel.lock().get(), "collect"},
        {"bar: comment button", bar->commentButton.lock().get(), "comment"},
        {"bar: comment count", bar->commentLabel.lock().get(), "comment"},
        {"bar: heart", bar->likeButton.lock().get(), "like"},
        {"bar: more", bar->moreButton.lock().get(), "more"},
        {"bar: back", bar->backButton.lock().get(), "back"},
        {"row: avatar", row->avatarImageView.lock().get(), "creator"},
        {"row: creator line", row->userNameLabel.lock().get(), "creator"},
        {"row: book", row->bookNameLabel.lock().get(), "originBook"},
        {"row: collector's avatar", row->c_avatarImageView.lock().get(), "collector"},
        {"row: collected book", row->c_bookNameLabel.lock().get(), "collectedBook"},
        {"row: collect", row->collectButton.lock().get(), "collect"},
        {"row: comment", row->commentButton.lock().get(), "comment"},
        {"row: heart", row->heartButton.lock().get(), "like"},
        {"row: more", row->moreButton.lock().get(), "more"},
        {"row: back", row->backButton.lock().get(), "back"},
        {"top bar: avatar", top->avatarImageView.lock().get(), "creator"},
        {"top bar: creator line", top->creatorNameLabel.lock().get(), "creator"},
        {"top bar: book", top->creatorBookNameLabel.lock().get(), "originBook"},
    };
    // Without delegates nothing is sent (and nothing breaks).
    for (const Case& c : cases) tap(*c.view);

    // The bars are given weak pointers, so this variable keeps the listener alive for the second
    // round of taps.
    auto operations = std::make_shared<BarOperations>();
    // One object listens to all three bars; the explicit weak_ptr types choose which of its
    // interfaces each bar is given.
    bar->setOperationDelegate(std::weak_ptr<DetailOperationViewDelegate>(operations));
    row->setOperationDelegate(std::weak_ptr<TextCardOperationCellDelegate>(operations));
    top->setOperationDelegate(std::weak_ptr<DetailTopBarViewDelegate>(operations));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        operations->heard.clear();
        tap(*c.view);
        // Compares the whole list, so a tap that sends its operation twice, or a second one
        // besides, fails too.
        EXPECT_EQ(operations->heard, std::vector<std::string>{c.operation});
    }
    // Beside the top bar's three views nothing happens.
    operations->heard.clear();
    // Inside the top bar, halfway down its 40 to 84 and 35 points from the right edge.
    TouchDriver(window_).tap(CGPoint{340, 62});
    clock_.advanceBy(1);
    EXPECT_TRUE(operations->heard.empty());
}

TEST_F(DetailBarsTest, TheLikeSwitchIsReadOnceWhenTheBarIsMade) {
    // The switch is shared by the whole app and has to be off before the bar is made, since that
    // is when it is read.
    CMDManager::sharedManager()->updateWithDic(Value::dictionary({{"CMD_ShowLikeButton", 0}}));
    auto hidden = addBar();
    // Turned on only after the first bar exists, to show that this bar does not follow the change.
    CMDManager::sharedManager()->updateWithDic(Value::dictionary({{"CMD_ShowLikeButton", 1}}));
    EXPECT_TRUE(hidden->likeButton.lock()->isHidden());
    // Filling the bar with a card does not read the switch again either.
    hidden->fillDataWithTextCard(*barCard());
    EXPECT_TRUE(hidden->likeButton.lock()->isHidden());
    // A bar made now sees the new value. It sits at y 500 to 544, clear of the first one at 600.
    EXPECT_FALSE(addBar(500)->likeButton.lock()->isHidden());
}

TEST_F(DetailBarsTest, CountsAndTheHeartFollowTheCard) {
    auto bar = addBar();
    auto card = barCard();
    bar->fillDataWithTextCard(*card);
    auto like = bar->likeButton.lock();
    // A count of zero is still written out in its brackets.
    EXPECT_EQ(bar->collectLabel.lock()->text(), "收藏(0)");
    EXPECT_EQ(bar->commentLabel.lock()->text(), "感悟(0)");
    EXPECT_EQ(bar->creatorName.lock()->text(), "林间 创建于");
    EXPECT_EQ(bar->creatorBookLabel.lock()->text(), "「晚风」");
    // Not loaded: the outline heart, no bounce.
    EXPECT_EQ(like->imageForState(UIControlStateNormal),
              UIImage::imageNamed("icon-heart-line-gray-50"));
    EXPECT_TRUE(like->transform().isIdentity());

    // Loaded and liked: the filled heart grows to 1.2 and comes back, 0.25 s each.
    card->hasLoadLikeStatus = true;
    // Both flags are needed: the first says that the status is known, the second that it is a
    // like.
    card->hasLiked = true;
    bar->fillDataWithTextCard(*card);
    EXPECT_EQ(like->imageForState(UIControlStateNormal),
              UIImage::imageNamed("icon-heart-fill-50-gray"));
    // The model transform takes the target value as soon as the animation starts; what is on
    // screen is read from the presentation layer below.
    EXPECT_EQ(like->transform(), CGAffineTransform::makeScale(1.2, 1.2));
    // Half of the 0.25 s growth, so the scale on screen must lie strictly between 1 and 1.2.
    clock_.advanceBy(0.125);
    // The a of a pure scale is its horizontal factor, 1.2 at the peak.
    const double midway = like->layer()->presentationLayer()->affineTransform().a;
    EXPECT_GT(midway, 1.0);
    EXPECT_LT(midway, 1.2);
    // Now 0.375 s in: the growth ended at 0.25 s and the way back has begun. The model is already
    // the identity, while the heart on screen is still shrinking.
    clock_.advanceBy(0.25);
    EXPECT_TRUE(like->transform().isIdentity());
    // At 0.625 s both halves, 0.5 s together, are over, and the screen agrees with the model.
    clock_.advanceBy(0.25);
    EXPECT_DOUBLE_EQ(like->layer()->presentationLayer()->affineTransform().a, 1.0);

    // The counts alone are rewritten.
    card->collectCount = 12;
    card->commentCount = 3;
    // Changes the creator too, to show that refreshCountText leaves the name alone: the label
    // still reads "林间" below.
    card->creator = makeUser("别人");
    bar->refreshCountText(*card);
    EXPECT_EQ(bar->collectLabel.lock()->text(), "收藏(12)");
    EXPECT_EQ(bar->commentLabel.lock()->text(), "感悟(3)");
    EXPECT_EQ(bar->creatorName.lock()->text(), "林间 创建于");
}

// One row is filled three times, so the second case also proves that a line opened by the first is
// closed again.
TEST_F(DetailBarsTest, TheCollectorLineOpensAndClosesInAFixedRow) {
    auto row = cards_test::loadCell<TextCardOperationCell>(TextCardOperationCell::nib(), *window_,
                                                           CGRect::make(0, 200, 375, 124));
    // Top and height are the constants expected of the two constraints that open and close the
    // collector line.
    struct Case {
        const char* name;
        std::shared_ptr<User> collector;
        double top, height;
        bool shown;
    };
    // A new User has no uid, and the row treats it like a missing collector even though the object
    // is there.
    const Case cases[] = {
        {"a collector", makeUser("山月"), 15, 30, true},
        {"no collector", nullptr, 0, 0, false},
        {"a collector without uid", std::make_shared<User>(), 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = barCard();
        // Replaces only the collector. The collected book from barCard stays, so the collector
        // alone decides whether the line shows.
        card->feed_collection_user = c.collector;
        row->fillDataWithTextCard(*card);
        EXPECT_EQ(row->collectInfoViewTopCons.lock()->constant(), c.top);
        EXPECT_EQ(row->collectInfoViewHeightCons.lock()->constant(), c.height);
        EXPECT_EQ(row->collectInfoView.lock()->isHidden(), !c.shown);
        // The height is asked of the class, not of this row, and stays at 124 whether the line is
        // open or closed.
        EXPECT_EQ(TextCardOperationCell::cellHeightForTextCard(card.get()), 124);
        if (c.shown) {
            // Checked only while shown; the table makes no claim about the text of a closed line.
            EXPECT_EQ(row->c_userNameLabel.lock()->text(), "山月 收藏到");
        }
    }
    // The fills changed the texts, so the labels are placed again before their frames are read.
    row->adjustLabelPosition();
    auto name = row->userNameLabel.lock();
    auto book = row->bookNameLabel.lock();
    EXPECT_EQ(name->frame().minX(), 46);
    // The book follows the name without a gap, so its position moves with the length of the
    // creator's name.
    EXPECT_EQ(book->frame().minX(), name->frame().maxX());
}
