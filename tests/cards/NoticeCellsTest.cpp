// Groups: the sentence of a comment notice by type and of an own comment by type (line
// breaks kept from a notice, flattened from a comment); the collection notice's two types
// in one reused cell; the follow notice; tap relays of the three cells (none without a
// delegate); wrapped heights by lines; the avatar of a reused row.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Notice.h"
#include "app/TextCard.h"
#include "app/VeskComment.h"
#include "cards/CollectionNoticeCell.h"
#include "cards/CommentNoticeCell.h"
#include "cards/FollowNoticeCell.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"

using cards_test::makeBook;
using cards_test::makeUser;

namespace {

// The fixed names 林间 and 晚风 let the tests spell out whole expected sentences. The default card
// text holds a line break, so a test can tell a cell that keeps breaks from one that flattens
// them. An empty avatar stands for an author without a picture.
std::shared_ptr<Notice> makeNotice(int32_t type, const std::string& content = "写得真好",
                                   const std::string& cardText = "春眠不觉晓，\n处处闻啼鸟。",
                                   const std::string& avatar = {}) {
    auto notice = std::make_shared<Notice>();
    notice->notiType = type;
    notice->creator = makeUser("林间", avatar);
    notice->content = content;
    notice->textCard = std::make_shared<TextCard>();
    notice->textCard->content = cardText;
    notice->book = makeBook("晚风");
    return notice;
}

// Records the relays of the three notice cells.
class NoticeTaps : public CommentNoticeCellDelegate,
                   public CollectionNoticeCellDelegate,
                   public FollowNoticeCellDelegate {
public:
    // All three cells record the same words, so heard does not tell which cell relayed a tap. A
    // test has to tap one view at a time and clear the list in between.
    void onTapAvatar(CommentNoticeCell&) override { heard.push_back("avatar"); }
    void onTapTextCard(CommentNoticeCell&) override { heard.push_back("card"); }
    void onTapAvatar(CollectionNoticeCell&) override { heard.push_back("avatar"); }
    void onTapTextCard(CollectionNoticeCell&) override { heard.push_back("card"); }
    void onTapBookName(CollectionNoticeCell&) override { heard.push_back("book"); }
    void onTapAvatar(FollowNoticeCell&) override { heard.push_back("avatar"); }
    std::vector<std::string> heard;
};

class NoticeCellsTest : public CardViewTest {
protected:
    // The outlets are weak pointers read with lock(), so they keep no view alive; hold on to the
    // returned cell for as long as its labels are checked.
    std::shared_ptr<CommentNoticeCell> commentCell() {
        return cards_test::loadCell<CommentNoticeCell>(CommentNoticeCell::nib(), *window_,
                                                       CGRect::make(0, 40, 375, 90));
    }
    void tap(const UIView& view) {
        cards_test::tapOn(window_, view);
        clock_.advanceBy(1);  // apart from the next tap
    }
};

}  // namespace

TEST_F(NoticeCellsTest, ACommentNoticeSaysWhatHappenedByType) {
    struct Case {
        int32_t type;
        const char* sentence;
    };
    // One cell runs through all the rows, so each fill must replace the sentence before it. Type 3
    // follows type 7 and expects the wording of type 2, which shows that nothing of the reply
    // wording is left over.
    const Case cases[] = {
        {2, "林间 说：\n写得真好"},
        {6, "林间 同感了这篇。"},
        {7, "林间 回复了你：\n写得真好"},
        {3, "林间 说：\n写得真好"},
    };
    auto cell = commentCell();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The notice lives only until the end of this statement, so the texts checked next cannot
        // depend on it still being there.
        cell->fillDataWithNotice(*makeNotice(c.type));
        EXPECT_EQ(cell->commentLabel.lock()->text(), c.sentence);
        EXPECT_EQ(cell->cardContentLabel.lock()->text(),
                  "春眠不觉晓，\n处处闻啼鸟。");  // breaks kept
    }
}

TEST_F(NoticeCellsTest, AnOwnCommentSaysWhomItAnswered) {
    struct Case {
        const char* name;
        int32_t type;
        std::shared_ptr<User> receiver;
        const char* sentence;
    };
    // The order of the rows matters. Type 5 leaves the label alone, so its row expects the
    // sentence that the type 1 row before it wrote; placed after a type 0 row it would have to
    // expect that row's text instead.
    const Case cases[] = {
        {"a reply", 0, makeUser("山月"), "回复 山月：\n我也喜欢"},
        {"no receiver", 0, nullptr, "我也喜欢"},
        {"a receiver without name", 0, makeUser(""), "我也喜欢"},
        {"same feeling", 1, makeUser("山月"), "同感了这篇。"},
        {"another type keeps the sentence", 5, makeUser("山月"), "同感了这篇。"},
    };
    auto cell = commentCell();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskComment comment;
        comment.commentType = c.type;
        comment.content = "我也喜欢";
        comment.creator = makeUser("林间");
        comment.receiver = c.receiver;
        comment.textCard = std::make_shared<TextCard>();
        // The spaces in front and the break at the end test the trimming, the break in the middle
        // the flattening: it becomes a single space in the expected text.
        comment.textCard->content = "  春眠不觉晓，\n处处闻啼鸟。\n";
        cell->fillContentWithComment(comment);
        EXPECT_EQ(cell->commentLabel.lock()->text(), c.sentence);
        EXPECT_EQ(cell->cardContentLabel.lock()->text(), "春眠不觉晓， 处处闻啼鸟。");
    }
}

TEST_F(NoticeCellsTest, ACollectionNoticeShowsItsTypeInAReusedCell) {
    auto cell = cards_test::loadCell<CollectionNoticeCell>(CollectionNoticeCell::nib(), *window_,
                                                           CGRect::make(0, 40, 375, 83));
    auto avatar = cell->avatarImageView.lock();
    cell->fillData(makeNotice(4));
    // A changed constraint constant reaches the frames only in a layout pass, so the minX read
    // below would be out of date without this call.
    cell->layoutIfNeeded();
    EXPECT_TRUE(avatar->isHidden());
    // Without an avatar the bottom line starts at 15 instead of 53, taking over the 38 points that
    // the picture and its gap would use.
    EXPECT_EQ(cell->bottomTextLeadingCons.lock()->constant(), 15);
    EXPECT_EQ(cell->userNameLabel.lock()->frame().minX(), 15);
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "已被系统推荐至首页");
    EXPECT_EQ(cell->bookNameLabel.lock()->text(), "");
    EXPECT_EQ(cell->topLabel.lock()->text(), "春眠不觉晓， 处处闻啼鸟。");

    // Going from type 4 to type 1 in the same cell checks that the hidden avatar, the narrow
    // leading space and the empty book name are all undone.
    auto notice = makeNotice(1);
    cell->fillData(notice);
    cell->layoutIfNeeded();
    EXPECT_FALSE(avatar->isHidden());
    EXPECT_EQ(cell->bottomTextLeadingCons.lock()->constant(), 53);
    EXPECT_EQ(cell->userNameLabel.lock()->frame().minX(), 53);
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "林间 收藏到 ");
    EXPECT_EQ(cell->bookNameLabel.lock()->text(), "「晚风」");
    // This compares pointers, not contents: the cell must hand back the very object it was filled
    // with.
    EXPECT_EQ(cell->notice(), notice);

    // Another type changes neither the line nor the texts.
    cell->fillData(makeNotice(9));
    EXPECT_FALSE(avatar->isHidden());
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "林间 收藏到 ");
}

TEST_F(NoticeCellsTest, AFollowNoticeNamesTheFollower) {
    auto cell = cards_test::loadCell<FollowNoticeCell>(FollowNoticeCell::nib(), *window_,
                                                       CGRect::make(0, 40, 375, 50));
    // The notice also carries a content, a card text and a book, but the sentence is made from the
    // creator's name alone.
    cell->fillData(*makeNotice(5));
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "林间 关注了你");
}

TEST_F(NoticeCellsTest, TapsReachTheDelegateByWhatWasTapped) {
    auto taps = std::make_shared<NoticeTaps>();
    auto comment = commentCell();
    comment->fillDataWithNotice(*makeNotice(2));
    // The three cells stand at 40 to 130, 140 to 223 and 240 to 290, so they do not overlap and a
    // tap can land in one cell only.
    auto collection = cards_test::loadCell<CollectionNoticeCell>(
        CollectionNoticeCell::nib(), *window_, CGRect::make(0, 140, 375, 83));
    collection->fillData(makeNotice(1));
    auto follow = cards_test::loadCell<FollowNoticeCell>(FollowNoticeCell::nib(), *window_,
                                                         CGRect::make(0, 240, 375, 50));
    follow->fillData(*makeNotice(5));
    window_->layoutIfNeeded();

    // Without delegates nothing is heard (and nothing breaks).
    tap(*comment->avatarImageView.lock());
    tap(*collection->bookNameLabel.lock());
    tap(*follow);

    comment->setDelegate(taps);
    collection->setDelegate(taps);
    follow->setDelegate(taps);
    struct Case {
        const char* name;
        // A raw pointer owns nothing, so the cells held above must outlive the loop that taps
        // these views.
        const UIView* view;
        const char* heard;
    };
    // A tap on a part without a target of its own falls to the cell, and the cells read it
    // differently: the collection cell relays it as the card, the follow cell as the avatar, which
    // is its only relay.
    const Case cases[] = {
        {"comment: avatar", comment->avatarImageView.lock().get(), "avatar"},
        {"comment: card text", comment->cardContentLabel.lock().get(), "card"},
        {"comment: sentence opens the card", comment->commentLabel.lock().get(), "card"},
        {"collection: avatar", collection->avatarImageView.lock().get(), "avatar"},
        {"collection: book", collection->bookNameLabel.lock().get(), "book"},
        {"collection: card text", collection->topLabel.lock().get(), "card"},
        {"collection: name (the cell)", collection->userNameLabel.lock().get(), "card"},
        {"follow: avatar", follow->avatarImageView.lock().get(), "avatar"},
        {"follow: name (the cell)", follow->userNameLabel.lock().get(), "avatar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        taps->heard.clear();
        tap(*c.view);
        // Comparing the whole list also catches a double relay, for example one from the avatar
        // and another from the cell for the same tap.
        EXPECT_EQ(taps->heard, std::vector<std::string>{c.heard});
    }
}

TEST_F(NoticeCellsTest, TheWrappedHeightGrowsWithTheSentence) {
    auto cell = commentCell();
    // These nineteen ideographs take 19 * 15 = 285 points at the label's text size.
    const std::string line =
        "一二三四五六七八九十一二三四五六七八九";  // about one line of the label
    std::vector<double> heights;
    for (int lines : {1, 2, 5}) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += (i ? "\n" : "") + line;
        // A one-line sentence goes in first, so the height measured below has to come from the
        // fill that follows and not from the previous round.
        cell->fillDataWithNotice(*makeNotice(6, "", "春眠不觉晓"));
        auto notice = makeNotice(2, text, "春眠不觉晓");
        cell->fillDataWithNotice(*notice);
        const double h = cell->getWrappedHeight();
        // A number equal to its own ceiling is whole, so the height comes in full points.
        EXPECT_EQ(h, std::ceil(h));
        heights.push_back(h);
    }
    // "林间 说：" is a line of its own: 2, 3 and 6 lines of 15-point text.
    const double lineHeight = heights[1] - heights[0];
    EXPECT_GT(lineHeight, 15);
    EXPECT_LT(lineHeight, 25);
    // From 2 to 6 lines are 4 line heights. If each height is rounded up by less than 1 (r0, r1,
    // r2), the two sides differ by r2 + 3 * r0 - 4 * r1, which stays below 4 in both directions;
    // hence the tolerance.
    EXPECT_NEAR(heights[2] - heights[0], 4 * lineHeight, 4);
}

TEST_F(NoticeCellsTest, AReusedRowShowsNoAvatarOfTheRowBefore) {
    server_.setReply("/avatar/a.png", cards_test::pictureReply(60, 60, /*hold=*/true));
    auto cell = commentCell();
    cell->fillDataWithNotice(*makeNotice(2, "写得真好", "春眠不觉晓", pictureURL("/avatar/a.png")));
    // The first picture must really be under way before the row is reused; otherwise the test
    // could pass without any late reply to ignore.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0; }));
    cell->fillDataWithNotice(*makeNotice(2));  // an author without avatar
    // Only now may the first author's picture arrive, when the cell already shows someone else. A
    // cell that did not tie a reply to its current row would put the picture in here.
    server_.releaseHeldReplies();
    clock_.advanceBy(1);
    EXPECT_EQ(cell->avatarImageView.lock()->image(), nullptr);
}
