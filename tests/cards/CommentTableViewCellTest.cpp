// Groups: the sentence by type (reply, comment, same feeling, other); taps (avatar alone,
// anywhere else); the wrapped height (not rounded).
#include <gtest/gtest.h>

#include "app/VeskComment.h"
#include "cards/CommentTableViewCell.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"

using cards_test::makeUser;

namespace {

// Notes which of the two callbacks a tap reached, in order, so a tap that triggers both shows up
// as an extra entry.
class CommentRowTaps : public CommentTableViewCellDelegate {
public:
    void onTapComentAvatar(CommentTableViewCell&) override { heard.push_back("avatar"); }
    void onTapCommentContent(CommentTableViewCell&) override { heard.push_back("content"); }
    std::vector<std::string> heard;
};

// A row by "林间"; a null receiver stands for a comment that answers nobody.
VeskComment commentRow(int32_t type, std::shared_ptr<User> receiver,
                       const std::string& text = "我也喜欢") {
    VeskComment comment;
    comment.commentType = type;
    comment.content = text;
    comment.creator = makeUser("林间");
    comment.receiver = std::move(receiver);
    return comment;
}

class CommentTableViewCellTest : public CardViewTest {
protected:
    // The cell is added to the window and laid out before a test starts, so taps can find its
    // views.
    void SetUp() override {
        CardViewTest::SetUp();
        cell_ = cards_test::loadCell<CommentTableViewCell>(CommentTableViewCell::nib(), *window_,
                                                           CGRect::make(0, 40, 375, 60));
        ASSERT_TRUE(cell_);
    }
    std::shared_ptr<CommentTableViewCell> cell_;
};

}  // namespace

TEST_F(CommentTableViewCellTest, TheSentenceNamesTheAuthorAndWhomTheyAnswered) {
    struct Case {
        const char* name;
        VeskComment comment;
        const char* sentence;
    };
    // The cases share one cell and their order matters. Type 4 writes no sentence, so the last
    // case expects the one left by the type 1 case before it. A receiver whose name is empty
    // counts as none, and type 1 uses neither the receiver nor the content.
    const Case cases[] = {
        {"a reply", commentRow(0, makeUser("山月")), "林间 回复 山月：\n我也喜欢"},
        {"a comment", commentRow(0, nullptr), "林间 说：\n我也喜欢"},
        {"a receiver without name", commentRow(0, makeUser("")), "林间 说：\n我也喜欢"},
        {"same feeling", commentRow(1, makeUser("山月")), "林间 同感了这篇。"},
        {"another type keeps the text", commentRow(4, nullptr), "林间 同感了这篇。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cell_->fillDataWithComment(c.comment);
        EXPECT_EQ(cell_->contentLabel.lock()->text(), c.sentence);
    }
    EXPECT_EQ(cell_->avatarImageView.lock()->layer()->cornerRadius(), 16);
}

TEST_F(CommentTableViewCellTest, TheAvatarAndTheRestOfTheRowTapApart) {
    auto taps = std::make_shared<CommentRowTaps>();
    cell_->fillDataWithComment(commentRow(0, nullptr));
    cards_test::tapOn(window_, *cell_->avatarImageView.lock());  // no delegate: nothing
    // Lets the unheard tap finish, so that it cannot merge with the next one on the same view.
    clock_.advanceBy(1);
    cell_->setDelegate(taps);
    cards_test::tapOn(window_, *cell_->avatarImageView.lock());
    clock_.advanceBy(1);
    cards_test::tapOn(window_, *cell_->contentLabel.lock());
    // The avatar's tap is not passed on to the row as well, or "content" would appear twice.
    EXPECT_EQ(taps->heard, (std::vector<std::string>{"avatar", "content"}));
}

TEST_F(CommentTableViewCellTest, TheWrappedHeightFollowsTheLines) {
    std::vector<double> heights;
    // One character against forty. On a row 375 points wide, forty on a single line would leave
    // under 9.4 points each, so the second text has to wrap.
    for (const char* text :
         {"好",
          "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"}) {
        cell_->fillDataWithComment(commentRow(0, nullptr, text));
        heights.push_back(cell_->getWrappedHeight());
    }
    // The bound is 51, a point below the 52 of avatar and margins, which leaves room for a height
    // that is not a whole number.
    EXPECT_GT(heights[0], 32 + 20 - 1);  // at least the avatar and its margins
    // Asks for 15 points more, as a wrapped line should add, without fixing the font's exact line
    // height.
    EXPECT_GT(heights[1], heights[0] + 15);
}
