// Groups: filling (a book with a cover from the local server: veil and white texts once it
// has loaded, also when the load fails; a book without cover: black texts, no veil; the
// new-book tile's caption alone; a refill resets the tile and a late cover of the earlier
// fill never lands on it); taps (the check mark's reaching the delegate, none without one).
#include <gtest/gtest.h>

#include "app/Book.h"
#include "cards/BookCollectionViewCell.h"
#include "tests/cards/CardServerTesting.h"
#include "tests/cards/CellTesting.h"

namespace {

// Fills one book tile in a window from books whose covers come from a local server, then reads its
// labels, veil and picture to judge its state. The fixture builds the tile and the books, and the
// small predicates turn the tile's views into yes or no answers that the tests can wait on. Tests
// refill the same tile, so anything left over from an earlier fill shows up as a failure. Taps are
// recorded as cell pointers, which lets a test compare both their number and the tile they name.
class TileTaps : public BookCollectionViewCellDelegate {
public:
    void onTapCell(BookCollectionViewCell& cell) override { tapped.push_back(&cell); }
    std::vector<BookCollectionViewCell*> tapped;
};

// Both labels must match, so a tile with only one label recoloured counts as neither white nor
// black.
bool tileIsWhite(const BookCollectionViewCell& cell) {
    auto white = UIColor::whiteColor();
    return cell.label_bookTitle.lock()->textColor()->isEqual(*white) &&
           cell.label_countInfo.lock()->textColor()->isEqual(*white);
}

bool tileIsBlack(const BookCollectionViewCell& cell) {
    auto black = UIColor::blackColor();
    return cell.label_bookTitle.lock()->textColor()->isEqual(*black) &&
           cell.label_countInfo.lock()->textColor()->isEqual(*black);
}

// The alpha must equal the constant exactly; a veil that is visible at another alpha does not
// count yet.
bool veiled(const BookCollectionViewCell& cell) {
    auto veil = cell.blackMaskView.lock();
    return !veil->isHidden() && veil->alpha() == BookCollectionViewCell::kVeilAlpha;
}

}  // namespace

class BookCollectionViewCellTest : public CardServerTest {
protected:
    std::shared_ptr<BookCollectionViewCell> loadTile() {
        return cards_test::loadCell<BookCollectionViewCell>(BookCollectionViewCell::nib(), *window_,
                                                            CGRect::make(10, 100, 170, 120));
    }
    // An empty picPath makes a book without cover; cards ends up in the count label, so 12 reads
    // "12 字句".
    std::shared_ptr<Book> book(const std::string& name, const std::string& picPath, int cards) {
        auto b = cards_test::makeBook(name);
        b->setPicPath(picPath);
        b->cardCount = cards;
        return b;
    }
};

TEST_F(BookCollectionViewCellTest, CoverLoadEndsInVeilAndWhiteTexts) {
    auto tile = loadTile();
    ASSERT_TRUE(tile);
    struct Case {
        const char* name;
        std::string picPath;
        bool image;
    };
    // All three cases must end in the same veil and white texts; only the picture differs.
    const Case cases[] = {
        {"cover from the server", serverPicture("seed-cover-1.jpg"), true},
        {"cover the server lacks", serverPicture("none.jpg"), false},
        {"path that is no web address", "ftp://example.org/cover.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tile->fillDataWithBook(book("山水之间", c.picPath, 12));
        // The veil marks the end of the load, failed or not, so the picture is checked only after
        // it.
        ASSERT_TRUE(waitFor([&] { return veiled(*tile); }));
        EXPECT_TRUE(tileIsWhite(*tile));
        EXPECT_EQ(tile->bgImageView.lock()->image() != nullptr, c.image);
        EXPECT_EQ(tile->label_bookTitle.lock()->text(), "山水之间");
        EXPECT_EQ(tile->label_countInfo.lock()->text(), "12 字句");
        EXPECT_FALSE(tile->btn_checkMark.lock()->isHidden());
        EXPECT_TRUE(tile->label_newBook.lock()->isHidden());

        // A refill for a book without cover resets everything at once.
        tile->fillDataWithBook(book("路上", "", 0));
        EXPECT_FALSE(tile->bgImageView.lock()->image());
        // The next pass waits for the veil on this same tile, so it has to be gone here or that
        // wait would end at once.
        EXPECT_TRUE(tile->blackMaskView.lock()->isHidden());
        EXPECT_TRUE(tileIsBlack(*tile));
        EXPECT_EQ(tile->label_countInfo.lock()->text(), "0 字句");
        // A second look after a second catches delayed work of the cover fill.
        clock_.advanceBy(1);
        EXPECT_TRUE(tileIsBlack(*tile));
    }
}

TEST_F(BookCollectionViewCellTest, LateCoverOfAnEarlierFillNeverLands) {
    server_.setReply("/slow-cover.png", cards_test::pictureReply(120, 80, /*hold=*/true));
    auto tile = loadTile();
    tile->fillDataWithBook(book("晚风", pictureURL("/slow-cover.png"), 3));
    // The request must have reached the server before the refill, otherwise no late reply would
    // exist to test.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0; }));
    tile->fillDataWithBook(book("路上", "", 1));
    server_.releaseHeldReplies();
    clock_.advanceBy(1);
    // Twenty steps of 0.1 add two seconds to the one above, giving the released reply time to
    // arrive.
    for (int i = 0; i < 20; ++i) clock_.advanceBy(0.1);
    EXPECT_FALSE(tile->bgImageView.lock()->image());
    EXPECT_TRUE(tile->blackMaskView.lock()->isHidden());
    EXPECT_TRUE(tileIsBlack(*tile));
    EXPECT_EQ(tile->label_bookTitle.lock()->text(), "路上");
}

TEST_F(BookCollectionViewCellTest, NewBookTileShowsOnlyItsCaption) {
    auto tile = loadTile();
    tile->fillDataWithBook(book("山水之间", serverPicture("seed-cover-1.jpg"), 12));
    ASSERT_TRUE(waitFor([&] { return veiled(*tile); }));
    // The flag is set before the fill that passes no book, on a tile that still shows a loaded
    // cover.
    tile->isAddButtonCell = true;
    tile->fillDataWithBook(nullptr);
    EXPECT_FALSE(tile->label_newBook.lock()->isHidden());
    EXPECT_FALSE(tile->bgImageView.lock()->image());
    for (const std::shared_ptr<UIView>& v :
         {std::static_pointer_cast<UIView>(tile->label_bookTitle.lock()),
          std::static_pointer_cast<UIView>(tile->label_countInfo.lock()),
          std::static_pointer_cast<UIView>(tile->btn_checkMark.lock()), tile->blackMaskView.lock()})
        EXPECT_TRUE(v->isHidden());
    EXPECT_FALSE(tile->book());
}

TEST_F(BookCollectionViewCellTest, CheckMarkTapIsATapOnTheTile) {
    auto tile = loadTile();
    tile->fillDataWithBook(book("路上", "", 2));
    auto check = tile->btn_checkMark.lock();
    cards_test::tapOn(window_, *check);  // no delegate: nothing
    clock_.advanceBy(1);
    auto taps = std::make_shared<TileTaps>();
    tile->setCellDelegate(taps);
    cards_test::tapOn(window_, *check);
    clock_.advanceBy(1);
    EXPECT_FALSE(check->isChecked()) << "the mark takes no touches of its own";
    cards_test::tapOn(window_, *tile->label_bookTitle.lock());
    clock_.advanceBy(1);
    // Two entries, from the mark and the title; the tap made before the delegate was set is not
    // delivered later.
    EXPECT_EQ(taps->tapped, (std::vector<BookCollectionViewCell*>{tile.get(), tile.get()}));
    tile->setChecked(true);
    EXPECT_TRUE(check->isChecked());
    // This drops the test's only reference to the delegate.
    taps.reset();
    cards_test::tapOn(window_, *tile);  // the delegate went: nobody is called
    clock_.advanceBy(1);
}
