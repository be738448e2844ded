// Groups: the record's texts (a missing collector or book leaving the row's texts); taps
// (avatar and book name only).
#include <gtest/gtest.h>

#include "app/CollectionRecord.h"
#include "cards/CollectionCell.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"

using cards_test::makeBook;
using cards_test::makeUser;

namespace {

// Keeps the delegate calls in the order they came, so a test can compare the whole sequence.
class RecordTaps : public CollectionCellDelegate {
public:
    void onTapAvatar(CollectionCell&) override { heard.push_back("avatar"); }
    void onTapBook(CollectionCell&) override { heard.push_back("book"); }
    std::vector<std::string> heard;
};

}  // namespace

using CollectionCellTest = CardViewTest;

TEST_F(CollectionCellTest, ARecordWithoutCollectorOrBookLeavesThoseTexts) {
    auto cell = cards_test::loadCell<CollectionCell>(CollectionCell::nib(), *window_,
                                                     CGRect::make(0, 40, 375, 50));
    // The reply must be in place before the cell is filled, since filling starts the avatar's
    // load.
    server_.setReply("/avatar/r.png", cards_test::pictureReply(60, 60));
    CollectionRecord full;
    full.collector = makeUser("林间", pictureURL("/avatar/r.png"));
    full.book = makeBook("晚风");
    cell->fillData(full);
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "林间 收藏到");
    EXPECT_EQ(cell->bookNameLabel.lock()->text(), "「晚风」");
    // The picture arrives asynchronously; the checks on the empty record below need it to be there
    // first.
    ASSERT_TRUE(waitFor([&] { return cell->avatarImageView.lock()->image() != nullptr; }));

    CollectionRecord empty;
    // With neither collector nor book, the cell keeps the texts and the avatar of the previous
    // fill.
    cell->fillData(empty);
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "林间 收藏到");
    EXPECT_EQ(cell->bookNameLabel.lock()->text(), "「晚风」");
    EXPECT_NE(cell->avatarImageView.lock()->image(), nullptr);

    CollectionRecord noAvatar;
    // A collector without an avatar path differs from no collector: the name changes and the old
    // picture is cleared at once, with no load to wait for.
    noAvatar.collector = makeUser("山月");
    cell->fillData(noAvatar);
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "山月 收藏到");
    EXPECT_EQ(cell->avatarImageView.lock()->image(), nullptr);
}

TEST_F(CollectionCellTest, OnlyTheAvatarAndTheBookTakeTaps) {
    auto cell = cards_test::loadCell<CollectionCell>(CollectionCell::nib(), *window_,
                                                     CGRect::make(0, 40, 375, 50));
    CollectionRecord record;
    record.collector = makeUser("林间");
    record.book = makeBook("晚风");
    cell->fillData(record);
    // The new texts can resize the labels, and the taps below aim at the middle of each view.
    cell->layoutIfNeeded();
    auto taps = std::make_shared<RecordTaps>();
    cell->setDelegate(taps);
    for (const UIView* view : {static_cast<const UIView*>(cell->avatarImageView.lock().get()),
                               static_cast<const UIView*>(cell->bookNameLabel.lock().get()),
                               static_cast<const UIView*>(cell->userNameLabel.lock().get())}) {
        cards_test::tapOn(window_, *view);
        // A second of virtual time keeps neighbouring taps from counting as one multiple tap.
        clock_.advanceBy(1);
    }
    // The row covers y 40 to 90, so this point is halfway down it and 25 points from its right
    // edge.
    TouchDriver(window_).tap(CGPoint{350, 65});  // the empty right of the row
    // Four taps give two entries: the collector's name and the empty area add nothing.
    EXPECT_EQ(taps->heard, (std::vector<std::string>{"avatar", "book"}));
    EXPECT_EQ(cell->avatarImageView.lock()->layer()->cornerRadius(), 15);
}
