// Groups: the grid (own books, the new-book tile, the check moving on a tap and staying on a
// second); a book made through the tile; a user without books; an edited card's book; the
// bare push from the composer's book row; the grid with a chosen book, as a picture.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/TextCard.h"
#include "cards/BookCollectionViewCell.h"
#include "cards/NewBookView.h"
#include "platform/uikit/NSIndexPath.h"
#include "screens/ChooseBooksViewController.h"
#include "screens/ChooseTemplateViewController.h"
#include "tests/screens/ComposeScreenTesting.h"
#include "ui/QVAlphaButton.h"
#include "ui/QVCheckBox.h"

namespace {

// Drives the book step by taps, coming to it through the composer, and reads the outcome back from
// the grid's cells. The chosen index is static in ChooseBooksViewController, so it outlives a
// screen and passes from test to test; tests that depend on it set it before they open anything.
// From there the choice travels on to the template step as the card's originBook, or back to the
// composer as the text of its book row.
class ChooseBooksViewControllerTest : public ComposeScreenTest {
protected:
    // The book step as the composer's "完成" opens it, over a card with a text.
    std::shared_ptr<ChooseBooksViewController> openBookStep(std::shared_ptr<TextCard> card = {},
                                                            bool edit = false) {
        auto composer = openComposer(std::move(card), edit);
        composer->tv_content.lock()->setText("山中何事？松花酿酒，春水煎茶。");
        tapDone();
        return top<ChooseBooksViewController>();
    }
    // Null when the grid returns no cell for the item or one of another class. checkedTiles skips
    // such an item, while tileNames shows it as "?" so that positions still line up.
    std::shared_ptr<BookCollectionViewCell> tile(ChooseBooksViewController& books, int item) {
        return std::dynamic_pointer_cast<BookCollectionViewCell>(
            books.bookCollectionView.lock()->cellForItemAtIndexPath(
                NSIndexPath::indexPathForItem(item, 0)));
    }
    // The items whose check mark is on.
    std::vector<int> checkedTiles(ChooseBooksViewController& books) {
        std::vector<int> checked;
        auto grid = books.bookCollectionView.lock();
        for (int i = 0; i < grid->numberOfItemsInSection(0); ++i) {
            auto cell = tile(books, i);
            if (!cell) continue;
            auto mark = cell->btn_checkMark.lock();
            // A hidden mark does not count even if its state is checked, because the user would
            // not see it.
            if (mark && !mark->isHidden() && mark->isChecked()) checked.push_back(i);
        }
        return checked;
    }
    std::vector<std::string> tileNames(ChooseBooksViewController& books) {
        std::vector<std::string> names;
        auto grid = books.bookCollectionView.lock();
        for (int i = 0; i < grid->numberOfItemsInSection(0); ++i) {
            auto cell = tile(books, i);
            // The new-book tile is recognised before any title is read, so its label is never
            // touched.
            names.push_back(!cell                   ? "?"
                            : cell->isAddButtonCell ? "+"
                                                    : cell->label_bookTitle.lock()->text());
        }
        return names;
    }
};

TEST_F(ChooseBooksViewControllerTest, GridOfOwnBooksWhereTapMovesCheck) {
    signInAs("lin");
    ChooseBooksViewController::setSelectedBookIndex(0);
    auto books = openBookStep();
    ASSERT_TRUE(books);
    EXPECT_EQ(tileNames(*books), (std::vector<std::string>{"山水之间", "夜读", "+"}));
    EXPECT_EQ(checkedTiles(*books), std::vector<int>{0});
    // Two square tiles a row, 5 points in from the sides; no counts in a chooser.
    EXPECT_EQ(tile(*books, 0)->frame(), CGRect::make(5, 5, 182.5, 182.5));
    // The second tile starts where the first ends, 5 + 182.5 = 187.5, and ends at 370, which
    // leaves the same 5 points on a 375-point width.
    EXPECT_EQ(tile(*books, 1)->frame(), CGRect::make(187.5, 5, 182.5, 182.5));
    EXPECT_TRUE(tile(*books, 0)->label_countInfo.lock()->isHidden());

    tap(tile(*books, 1));
    EXPECT_EQ(checkedTiles(*books), std::vector<int>{1});
    EXPECT_EQ(ChooseBooksViewController::selectedBookIndex(), 1);
    // The check works like a radio button: tapping the chosen tile must not clear it, or the step
    // would be left without a book.
    tap(tile(*books, 1));  // the chosen one again
    EXPECT_EQ(checkedTiles(*books), std::vector<int>{1});
    EXPECT_EQ(ChooseBooksViewController::selectedBookIndex(), 1);

    tapDone();
    auto templates = top<ChooseTemplateViewController>();
    ASSERT_TRUE(templates);
    EXPECT_EQ(templates->textCard()->originBook->bookName, "夜读");
    EXPECT_FALSE(templates->isEditMode());
    // Choosing a book and going on to the templates is local; no request has been recorded by this
    // point.
    EXPECT_TRUE(server_->sent().empty());
}

TEST_F(ChooseBooksViewControllerTest, BookMadeThroughTileComesBeforeItAndChoiceStays) {
    signInAs("lin");
    ChooseBooksViewController::setSelectedBookIndex(1);
    auto books = openBookStep();
    ASSERT_TRUE(books);
    // The user's two books are items 0 and 1, so item 2 is the new-book tile.
    tap(tile(*books, 2));
    clock_.advanceBy(1);
    std::shared_ptr<NewBookView> panel;
    // The panel is looked for among the window's direct subviews, not inside the book screen's
    // view; if there were several, the last would be taken.
    for (const auto& v : window_->subviews())
        if (auto p = std::dynamic_pointer_cast<NewBookView>(v)) panel = p;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->mode(), NewBookView::kModeCreate);
    typeInto(panel->tfield_bookName.lock(), "春山");
    tap(panel->doneButton.lock());
    // The new book arrives with the server's reply, so the test waits until the grid has 4 items:
    // two old books, the new one and the tile.
    ASSERT_TRUE(clock_.runUntil(
        [&] { return books->bookCollectionView.lock()->numberOfItemsInSection(0) == 4; }));
    clock_.advanceBy(1);
    EXPECT_EQ(tileNames(*books), (std::vector<std::string>{"山水之间", "夜读", "春山", "+"}));
    // The new book goes in at index 2, behind the chosen one, so index 1 still means the same
    // book.
    EXPECT_EQ(checkedTiles(*books), std::vector<int>{1});
    EXPECT_EQ(ChooseBooksViewController::selectedBookIndex(), 1);
    ASSERT_EQ(server_->sent().size(), 1u);
    EXPECT_EQ(server_->sent()[0].endpoint, "newbook_np");
}

TEST_F(ChooseBooksViewControllerTest, UserWithoutBooksSeesOnlyTileAndCannotGoOn) {
    signInAsNewUser();
    auto books = openBookStep();
    ASSERT_TRUE(books);
    EXPECT_EQ(tileNames(*books), std::vector<std::string>{"+"});
    // With no book there is nothing to choose: the tap only brings a toast, and the same screen
    // stays on top.
    tapDone();
    EXPECT_EQ(toasts(), std::vector<std::string>{"还未选择文集"});
    EXPECT_EQ(top<ChooseBooksViewController>(), books);
}

TEST_F(ChooseBooksViewControllerTest, EditedCardChecksItsBookOrFirstWhenGone) {
    signInAs("lin");
    // Book "2" is the user's second, so index 1 is expected. No book has the id "99", so the
    // choice falls back to the first, index 0.
    for (auto [bookId, expected] : {std::pair<const char*, int>{"2", 1}, {"99", 0}}) {
        SCOPED_TRACE(bookId);
        // -1 equals neither expected index, so a matching value afterwards must have been set
        // while the screens opened and not left over from the previous round.
        ChooseBooksViewController::setSelectedBookIndex(-1);
        auto card = std::make_shared<TextCard>();
        card->textCardId = "7";
        card->originBook = std::make_shared<Book>();
        card->originBook->bookId = bookId;
        auto books = openBookStep(card, true);
        ASSERT_TRUE(books);
        EXPECT_TRUE(books->isEditMode());
        EXPECT_EQ(ChooseBooksViewController::selectedBookIndex(), expected);
        EXPECT_EQ(checkedTiles(*books), std::vector<int>{expected});
        // Takes the presented screens down so that the next round opens its composer from the bare
        // host again.
        host_->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ChooseBooksViewControllerTest, BarePushChangesComposersBookOnReturn) {
    signInAs("lin");
    ChooseBooksViewController::setSelectedBookIndex(0);
    auto composer = openComposer();
    EXPECT_EQ(composer->booksLabel.lock()->text(), "山水之间");
    tap(composer->btn_pickBook.lock());
    // Opened from the book row, the screen has no right bar button, title or card. The tap's only
    // way back to the composer is the static index.
    auto bare = top<ChooseBooksViewController>();
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_TRUE(bare->title().empty());
    EXPECT_FALSE(bare->textCard());
    tap(tile(*bare, 1));
    // Back with the arrow at the left of the bar.
    tapItem(bare->navigationItem()->leftBarButtonItems().back());
    clock_.advanceBy(1);
    EXPECT_EQ(top<NewTextCardViewController>(), composer);
    // The row showed the first book before the push, so the composer must read the choice again
    // when it comes back.
    EXPECT_EQ(composer->booksLabel.lock()->text(), "夜读");

    // The next card goes into that book.
    composer->tv_content.lock()->setText("松花酿酒，春水煎茶。");
    // The first tap opens the book step and the second accepts it untouched. The index is still 1
    // from the bare screen, so the card ends up in book "2".
    tapDone();
    tapDone();
    auto templates = top<ChooseTemplateViewController>();
    ASSERT_TRUE(templates);
    EXPECT_EQ(templates->textCard()->originBook->bookId, "2");
}

TEST_F(ChooseBooksViewControllerTest, PictureOfGridWithChosenBook) {
    signInAs("lin");
    ChooseBooksViewController::setSelectedBookIndex(0);
    auto books = openBookStep();
    ASSERT_TRUE(books);
    tap(tile(*books, 1));
    // The covers come from the server.
    ASSERT_TRUE(clock_.runUntil([&] {
        auto cover = tile(*books, 0)->bgImageView.lock();
        return cover && cover->image();
    }));
    clock_.advanceBy(1);
    writePicture(*window_->renderImage(), "compose-book-grid.png");
}

}  // namespace
