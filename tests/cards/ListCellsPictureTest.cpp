// Pictures of the list cells for a person to look at, on the default 375 x 667 screen at
// scale 2 with the app's fonts, avatars served from the loopback server: a notices table
// with a row of each type, a comments table (comment, reply, same feeling), collection
// record rows, the square's search row idle and searching with follower rows under it,
// category rows, slide-scale rows and the plain head cell. Pixel probes: the
// recommendation row shows no avatar ink; the cancel button sits right of the narrowed
// field.
#include <gtest/gtest.h>

#include <functional>

#include "app/CollectionRecord.h"
#include "app/Notice.h"
#include "app/TextCard.h"
#include "app/VeskComment.h"
#include "cards/BookInfoHeadCell.h"
#include "cards/CategoryTableViewCell.h"
#include "cards/CollectionCell.h"
#include "cards/CollectionNoticeCell.h"
#include "cards/CommentNoticeCell.h"
#include "cards/CommentTableViewCell.h"
#include "cards/FollowNoticeCell.h"
#include "cards/FollowerCell.h"
#include "cards/QVSlideScaleTableCell.h"
#include "cards/SearchBoxTableViewCell.h"
#include "platform/uikit/KeyboardDriver.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"
#include "tests/support/PictureFiles.h"

using cards_test::makeBook;
using cards_test::makeUser;

namespace {

// A table of rows, each made by the screen's way: an identifier, a height and a fill.
class PictureRows : public UITableViewDataSource, public UITableViewDelegate {
public:
    // The fill runs whenever the table asks for the row, which may be long after the row was
    // added. Each fill therefore captures its model by value as a shared pointer, or a pointer to
    // a string literal, and never a reference to a loop variable.
    struct Row {
        std::string identifier;
        double height;
        std::function<void(UITableViewCell&)> fill;
    };
    std::vector<Row> rows;

    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override {
        return NSInteger(rows.size());
    }
    // The identifier decides the cell's class, and the fills cast to that class with static_cast,
    // so a row's identifier and fill must agree. The nib for each identifier has to be registered
    // before the table loads its rows.
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const NSIndexPath& path) override {
        const Row& row = rows[size_t(path.row())];
        auto cell = table.dequeueReusableCellWithIdentifier(row.identifier, path);
        row.fill(*cell);
        return cell;
    }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath& path) override {
        return rows[size_t(path.row())].height;
    }
};

// Fills every field whatever the type, so the cells choose what to show by the type alone. Empty
// content stands for a notice without a message, as in the collection and follow rows.
std::shared_ptr<Notice> pictureNotice(int32_t type, const std::string& author,
                                      const std::string& avatar, const std::string& content,
                                      const std::string& cardText) {
    auto notice = std::make_shared<Notice>();
    notice->notiType = type;
    notice->creator = makeUser(author, avatar);
    notice->content = content;
    notice->textCard = std::make_shared<TextCard>();
    notice->textCard->content = cardText;
    notice->book = makeBook("晚风集");
    return notice;
}

class ListCellsPictureTest : public CardViewTest {
protected:
    void SetUp() override {
        CardViewTest::SetUp();
        window_->setBackgroundColor(UIColor::colorWithWhite(242 / 255.0, 1));
        server_.setReply("/avatar/1.png", cards_test::pictureReply(60, 60));
        server_.setReply("/avatar/2.png", cards_test::pictureReply(90, 60));
    }
    // Adds the table but neither registers nibs nor loads rows. Callers register first, then
    // reload and lay out, and only then look at the cells. They also hold on to the rows for as
    // long as the table is in use.
    std::shared_ptr<UITableView> addTable(const std::shared_ptr<PictureRows>& rows,
                                          const CGRect& frame) {
        auto table = std::make_shared<UITableView>(frame, UITableViewStylePlain);
        table->setDataSource(rows);
        table->setDelegate(rows);
        window_->addSubview(table);
        return table;
    }
    // Waits until every avatar view of the table that loads one has its image.
    void waitForAvatars(UITableView& table) {
        // The condition is run again until it holds, and each run walks the view trees afresh. A
        // fatal failure here returns from this helper only; the calling test goes on and still
        // writes its picture.
        ASSERT_TRUE(waitFor([&] {
            for (const auto& cell : table.visibleCells()) {
                // A depth-first walk with its own stack. Raw pointers are enough because nothing
                // changes the tree during the walk. A hidden image view never holds up the wait,
                // which matters for rows that show no avatar.
                std::vector<UIView*> stack{cell.get()};
                while (!stack.empty()) {
                    UIView* v = stack.back();
                    stack.pop_back();
                    // The avatars: square image views of 30 to 36 points.
                    if (auto* image = dynamic_cast<UIImageView*>(v);
                        image && !image->isHidden() &&
                        image->frame().size.width == image->frame().size.height &&
                        image->frame().size.width >= 30 && image->frame().size.width <= 36 &&
                        !image->image())
                        return false;
                    for (const auto& sub : v->subviews()) stack.push_back(sub.get());
                }
            }
            return true;
        }));
    }
};

}  // namespace

TEST_F(ListCellsPictureTest, NoticesTable) {
    auto rows = std::make_shared<PictureRows>();
    const std::string a1 = pictureURL("/avatar/1.png"), a2 = pictureURL("/avatar/2.png");
    auto sizing = std::dynamic_pointer_cast<CommentNoticeCell>(
        CommentNoticeCell::nib()->instantiateWithOwner(nullptr).at(0));
    // This cell is never put in the table; it only measures. Its width must equal the table's 375,
    // because the text wraps by width and the measured height would otherwise not fit the row.
    sizing->setFrame(CGRect::make(0, 0, 375, 90));
    auto commentRow = [&](std::shared_ptr<Notice> n) {
        // Filling comes before measuring: the height depends on the text just set, and the one
        // sizing cell still holds the previous notice until then.
        sizing->fillDataWithNotice(*n);
        rows->rows.push_back({CommentNoticeCell::kReuseIdentifier, sizing->getWrappedHeight(),
                              [n](UITableViewCell& c) {
                                  static_cast<CommentNoticeCell&>(c).fillDataWithNotice(*n);
                              }});
    };
    commentRow(
        pictureNotice(2, "林间", a1, "写得真好，想起小时候的夏天。", "春眠不觉晓，处处闻啼鸟。"));
    commentRow(pictureNotice(7, "山月", a2, "谢谢你的留言！", "夜来风雨声，花落知多少。"));
    commentRow(pictureNotice(6, "晚晴", a1, "", "人生若只如初见，何事秋风悲画扇。"));
    // The order fixes the row numbers used by the probes below. The three comment rows are 0 to 2,
    // so type 1 is row 3 and type 4, the recommendation, is row 4.
    for (int32_t type : {1, 4}) {
        auto n = pictureNotice(type, "林间", a2, "", "等闲变却故人心，却道故人心易变。");
        rows->rows.push_back({CollectionNoticeCell::kReuseIdentifier, 83, [n](UITableViewCell& c) {
                                  static_cast<CollectionNoticeCell&>(c).fillData(n);
                              }});
    }
    auto follow = pictureNotice(5, "山月", a2, "", "");
    rows->rows.push_back({FollowNoticeCell::kReuseIdentifier, 50, [follow](UITableViewCell& c) {
                              static_cast<FollowNoticeCell&>(c).fillData(*follow);
                          }});

    auto table = addTable(rows, CGRect::make(0, 20, 375, 647));
    table->registerNib(CommentNoticeCell::nib(), CommentNoticeCell::kReuseIdentifier);
    table->registerNib(CollectionNoticeCell::nib(), CollectionNoticeCell::kReuseIdentifier);
    table->registerNib(FollowNoticeCell::nib(), FollowNoticeCell::kReuseIdentifier);
    table->reloadData();
    table->layoutIfNeeded();
    waitForAvatars(*table);
    auto image = render();
    writePicture(*image, "NoticesTable.png");

    // The recommendation row shows no avatar ink where the collector's avatar would be.
    auto recommendation = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(4, 0));
    // A table gives no cell for a row that is off screen, so the row must be both present and
    // visible before its place is worked out.
    ASSERT_TRUE(recommendation);
    const CGRect row = recommendation->convertRectToView(recommendation->bounds(), nullptr);
    // (The line's text starts there: look for the picture's colours, not for any ink.)
    auto avatarInk = [&](const CGRect& box) {
        // Half a point is one pixel at scale 2, so a 30 x 30 box is read at 60 x 60 = 3600 places.
        // The search ends at the first pixel close to either colour of the avatar picture.
        for (double y = box.minY(); y < box.maxY(); y += 0.5)
            for (double x = box.minX(); x < box.maxX(); x += 0.5)
                if (cards_test::colourNear(*image, x, y, cards_test::kSky, 12) ||
                    cards_test::colourNear(*image, x, y, cards_test::kHill, 12))
                    return true;
        return false;
    };
    EXPECT_FALSE(avatarInk(CGRect::make(15, row.minY() + 41, 30, 30)));
    // The row of type 1 is the control. The same box, 15 points in and 41 down, must hold avatar
    // colours there; otherwise the check on the recommendation row could pass simply by looking in
    // the wrong place.
    auto collected = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0));
    const CGRect other = collected->convertRectToView(collected->bounds(), nullptr);
    EXPECT_TRUE(avatarInk(CGRect::make(15, other.minY() + 41, 30, 30)));
}

TEST_F(ListCellsPictureTest, CommentsAndCollectionRecords) {
    auto rows = std::make_shared<PictureRows>();
    auto sizing = std::dynamic_pointer_cast<CommentTableViewCell>(
        CommentTableViewCell::nib()->instantiateWithOwner(nullptr).at(0));
    sizing->setFrame(CGRect::make(0, 0, 375, 60));
    auto addComment = [&](int32_t type, std::shared_ptr<User> receiver, const std::string& text,
                          const std::string& avatar) {
        auto comment = std::make_shared<VeskComment>();
        comment->commentType = type;
        comment->content = text;
        // The receiver is tested here and moved from on the next line, so the two lines cannot
        // change places: after the move it would be null and a reply would get the wrong author.
        // Type 1 gives 晚晴, a reply 山月 and a plain comment 林间.
        comment->creator = makeUser(type == 1 ? "晚晴" : receiver ? "山月" : "林间", avatar);
        comment->receiver = std::move(receiver);
        sizing->fillDataWithComment(*comment);
        rows->rows.push_back({CommentTableViewCell::kReuseIdentifier, sizing->getWrappedHeight(),
                              [comment](UITableViewCell& c) {
                                  static_cast<CommentTableViewCell&>(c).fillDataWithComment(
                                      *comment);
                              }});
    };
    addComment(0, nullptr, "读到这里忽然很想家。窗外的雨一直下，像那年夏天。",
               pictureURL("/avatar/1.png"));
    addComment(0, makeUser("林间"), "我也是，想念老家的院子。", pictureURL("/avatar/2.png"));
    addComment(1, nullptr, "", pictureURL("/avatar/1.png"));
    for (const char* who : {"林间", "山月"}) {
        auto record = std::make_shared<CollectionRecord>();
        // The names are compared as std::string because comparing two char pointers would compare
        // addresses, not text. Each person gets an avatar and a book of their own.
        record->collector = makeUser(
            who, pictureURL(who == std::string("林间") ? "/avatar/1.png" : "/avatar/2.png"));
        record->book = makeBook(who == std::string("林间") ? "晚风集" : "山中书");
        rows->rows.push_back({CollectionCell::kReuseIdentifier, 50, [record](UITableViewCell& c) {
                                  static_cast<CollectionCell&>(c).fillData(*record);
                              }});
    }
    auto table = addTable(rows, CGRect::make(0, 20, 375, 647));
    table->registerNib(CommentTableViewCell::nib(), CommentTableViewCell::kReuseIdentifier);
    table->registerNib(CollectionCell::nib(), CollectionCell::kReuseIdentifier);
    table->reloadData();
    table->layoutIfNeeded();
    waitForAvatars(*table);
    writePicture(*render(), "CommentsAndRecords.png");
}

TEST_F(ListCellsPictureTest, SquareSearchAndUserRows) {
    auto rows = std::make_shared<PictureRows>();
    // The search row needs no model, so its fill does nothing. It is row 0, and the test fetches
    // it by that number later.
    rows->rows.push_back({SearchBoxTableViewCell::kReuseIdentifier,
                          SearchBoxTableViewCell::cellHeight(), [](UITableViewCell&) {}});
    for (const char* who : {"林间", "山月", "晚晴"}) {
        auto user = makeUser(
            who, pictureURL(who == std::string("山月") ? "/avatar/2.png" : "/avatar/1.png"));
        rows->rows.push_back({FollowerCell::kReuseIdentifier, 50, [user](UITableViewCell& c) {
                                  static_cast<FollowerCell&>(c).fillData(*user);
                              }});
    }
    auto table = addTable(rows, CGRect::make(0, 20, 375, 300));
    table->registerNib(SearchBoxTableViewCell::nib(), SearchBoxTableViewCell::kReuseIdentifier);
    table->registerNib(FollowerCell::nib(), FollowerCell::kReuseIdentifier);
    table->reloadData();
    table->layoutIfNeeded();
    // The idle picture is taken before any tap, so it shows the field at its full width, with the
    // avatars of the rows under it loaded.
    waitForAvatars(*table);
    writePicture(*render(), "SquareSearch-idle.png");

    auto search = std::static_pointer_cast<SearchBoxTableViewCell>(
        table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(search);
    // The tap has to come first: it makes the field the one that receives the keyboard's text, and
    // typing is then required to succeed. The second that follows lets the row finish changing
    // before the picture is taken.
    cards_test::tapOn(window_, *search->textField);
    ASSERT_TRUE(KeyboardDriver::typeText("林"));
    clock_.advanceBy(1);
    auto image = render();
    writePicture(*image, "SquareSearch-searching.png");
    // The cancel button's title sits right of the narrowed field, inside the row.
    const CGRect field = search->textField->convertRectToView(search->textField->bounds(), nullptr);
    const CGRect button =
        search->cancelButton->convertRectToView(search->cancelButton->bounds(), nullptr);
    // The narrowed field must end at exactly 375 - 20 - 46 = 309 points.
    EXPECT_EQ(field.maxX(), 375 - 20 - 46);
    EXPECT_GE(button.minX(), field.maxX());
    // The button's bounds may be wider than its title, so the place of the title is taken from the
    // drawn pixels. The box is null when nothing is drawn, which has to be ruled out before its
    // edges are compared.
    const CGRect title = inkBox(*image, button);
    ASSERT_FALSE(title.isNull());
    EXPECT_GT(title.minX(), field.maxX());
    EXPECT_LT(title.maxX(), 375);
}

TEST_F(ListCellsPictureTest, CategorySlideScaleAndHeadRows) {
    auto rows = std::make_shared<PictureRows>();
    // The rows add up to 44 + 3 x 80 + 2 x 120 = 524 points, less than the table's 647, so all six
    // are in the picture without scrolling.
    rows->rows.push_back({BookInfoHeadCell::kReuseIdentifier, 44, [](UITableViewCell&) {}});
    for (const char* name : {"诗词", "散文", "小说"})
        rows->rows.push_back(
            {CategoryTableViewCell::kReuseIdentifier, 80, [name](UITableViewCell& c) {
                 // The captured name is a pointer to a string literal, which lives as long as the
                 // program, so it is still valid when the table calls the fill after the loop has
                 // ended.
                 static_cast<CategoryTableViewCell&>(c).centerLabel.lock()->setText(name);
             }});
    for (const char* name : {"今日推荐", "一周精选"})
        rows->rows.push_back(
            {QVSlideScaleTableCell::kReuseIdentifier, 120, [name](UITableViewCell& c) {
                 static_cast<QVSlideScaleTableCell&>(c).myLabel->setText(name);
             }});
    auto table = addTable(rows, CGRect::make(0, 20, 375, 647));
    // A clear table lets the window's light grey show wherever the cells do not paint.
    table->setBackgroundColor(UIColor::clearColor());
    table->registerNib(BookInfoHeadCell::nib(), BookInfoHeadCell::kReuseIdentifier);
    table->registerNib(CategoryTableViewCell::nib(), CategoryTableViewCell::kReuseIdentifier);
    table->registerNib(QVSlideScaleTableCell::nib(), QVSlideScaleTableCell::kReuseIdentifier);
    table->reloadData();
    table->layoutIfNeeded();
    render();
    writePicture(*render(), "CategoryAndSlideRows.png");
}

// Emoji in a notice (the comment and the card's text quoted under it) are colour pictures,
// not empty boxes or black outlines.
TEST_F(ListCellsPictureTest, EmojiInANoticeAreColourPictures) {
    auto rows = std::make_shared<PictureRows>();
    auto notice = pictureNotice(2, "林间", pictureURL("/avatar/1.png"), "太美了😀🌙我也想去！",
                                "今晚的月亮🌙真圆😀");
    auto sizing = std::dynamic_pointer_cast<CommentNoticeCell>(
        CommentNoticeCell::nib()->instantiateWithOwner(nullptr).at(0));
    sizing->setFrame(CGRect::make(0, 0, 375, 90));
    // Measured with the emoji in place, since their widths count towards where the lines wrap and
    // so towards the row's height.
    sizing->fillDataWithNotice(*notice);
    rows->rows.push_back({CommentNoticeCell::kReuseIdentifier, sizing->getWrappedHeight(),
                          [notice](UITableViewCell& c) {
                              static_cast<CommentNoticeCell&>(c).fillDataWithNotice(*notice);
                          }});
    auto table = addTable(rows, CGRect::make(0, 20, 375, 200));
    table->registerNib(CommentNoticeCell::nib(), CommentNoticeCell::kReuseIdentifier);
    table->reloadData();
    table->layoutIfNeeded();
    waitForAvatars(*table);
    auto image = render();
    writePicture(*image, "EmojiNotice.png");

    // The emoji's yellow right of the avatar (whose picture has a yellow sun of its own).
    auto row = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(row);
    const CGRect box = row->convertRectToView(row->bounds(), nullptr);
    // The search starts 60 points in, past the avatar, and runs to the row's right edge, 315
    // points wide. An empty box or a black outline has no yellow, so more than 200 means that the
    // emoji were drawn in colour.
    EXPECT_GT(cards_test::emojiYellowIn(
                  *image, CGRect::make(60, box.minY(), box.maxX() - 60, box.height())),
              200);
}
