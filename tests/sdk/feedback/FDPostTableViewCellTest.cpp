// Groups: relative times at each edge; the rows' parts by kind of item (text, voice,
// picture with and without its thumbnail, failed); the stripe colours; the chat bubble's
// layout; a picture of the rows.
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSDate.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDDataManager.h"
#include "sdk/feedback/FDPostTableViewCell.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/PictureFiles.h"

namespace {

// Feeds hand-made feedback items to the table cells and checks the text, colours, frames and
// visible parts that result. Items are dictionaries whose creation time is set relative to the
// virtual now, so the relative time shown is predictable. Most checks read the cell's views
// directly after configuring it, while one test renders a column of rows and samples pixels. Cells
// are configured repeatedly with different kinds of item, as a table does when it reuses rows, so
// parts left over from the previous item would show up as failures.
class FDPostTableViewCellTest : public UIKitTest {
protected:
    // An item created the given seconds before now.
    static Value itemAgo(double seconds, Value item = Value::emptyDictionary()) {
        // The item carries its time as whole milliseconds since 1970, while NSDate counts in
        // seconds, hence the factor of 1000.
        item.set("created_at", int64_t((NSDate::date().timeIntervalSince1970 - seconds) * 1000));
        return item;
    }
    // The assertion returns from this helper alone, so a failed update marks the test as failed
    // but the caller carries on.
    static void setSystem(const std::string& version) {
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& facts) { facts.systemVersion = version; }));
    }
    // The colour as 0xAARRGGBB.
    static uint32_t argbOf(const std::shared_ptr<UIColor>& color) {
        CGFloat r = 0, g = 0, b = 0, a = 0;
        // A missing colour, or one without RGB components, gives 0, which differs from the opaque
        // colours expected here.
        if (!color || !color->getRed(&r, &g, &b, &a)) return 0;
        // Rounds instead of truncating, so a component stored as n / 255 comes back as exactly n
        // despite floating-point error.
        auto byte = [](CGFloat v) { return uint32_t(std::lround(v * 255)); };
        return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
    }
};

}  // namespace

// The steps follow elapsed seconds, not calendar days. With now at 2015-01-01 08:00, 2 * 86400 - 1
// seconds ago falls on 30 December, two dates back, yet still reads as yesterday. Units are cut
// down, not rounded: 3599 / 60 = 59.98 gives 59 minutes. A date 30 seconds in the future reads as
// just now.
TEST_F(FDPostTableViewCellTest, RelativeTimesAtTheirEdges) {
    const struct {
        double ago;
        const char* text;
    } cases[] = {
        {-30, "刚刚"},
        {59, "刚刚"},
        // the shipped table's formats
        {60, "1分钟前"},
        {3599, "59分钟前"},
        {3600, "1小时前"},
        {86399, "23小时前"},
        {86400, "昨天"},
        {2 * 86400 - 1, "昨天"},
        {2 * 86400, "前天"},
        // three days before 2015-01-01 08:00 in Shanghai
        {3 * 86400, "12-29"},
    };
    for (const auto& c : cases) {
        // The interval is negated because positive values lie in the future.
        const NSDate date = NSDate::dateWithTimeIntervalSinceNow(-c.ago);
        EXPECT_EQ(FDHumanableInfoFromDate(date), c.text) << c.ago;
    }
}

// One cell goes through the whole sequence, so each step also checks that configuring it replaces
// what the step before had set. The order matters for the voice button and the thumbnail button,
// which must disappear again after having been shown.
TEST_F(FDPostTableViewCellTest, RowsByKindOfItem) {
    auto cell = std::make_shared<FDPostTableViewCell>();
    cell->setFrame(CGRect{{0, 0}, {375, 60}});

    cell->configCell(
        itemAgo(10, Value::dictionary({{"type", "user_reply"}, {"content", "Hello"}})));
    EXPECT_EQ(cell->textLabel()->text(), "Hello");
    EXPECT_TRUE(cell->playRecordButton()->isHidden());
    EXPECT_TRUE(colorsNear(argbOf(cell->iconImageView()->backgroundColor()), 0xFFDBDBDB, 1));

    // The length is cut to whole seconds, so 7.9 shows as 7. The text label holds just a line
    // break here, and the stripe takes the developers' colour because the type is dev_reply.
    cell->configCell(itemAgo(
        10,
        Value::dictionary({{"type", "dev_reply"}, {"audio", "/x.wav"}, {"audio_length", 7.9}})));
    EXPECT_FALSE(cell->playRecordButton()->isHidden());
    EXPECT_EQ(cell->durationLabel()->text(), "7\"");
    EXPECT_EQ(cell->textLabel()->text(), "\n");
    EXPECT_TRUE(colorsNear(argbOf(cell->iconImageView()->backgroundColor()), 0xFF0FB0AA, 1));

    // A picture whose thumbnail is missing: an empty row of line breaks and no button.
    cell->configCell(
        itemAgo(10, Value::dictionary({{"type", "user_reply"}, {"pic_id", "missing"}})));
    EXPECT_EQ(cell->textLabel()->text(), "\n\n");
    EXPECT_FALSE(cell->hasThumbImageButton());
    EXPECT_TRUE(cell->playRecordButton()->isHidden());
    // Under system version 7.1 the placeholder text is one line break longer than before: a
    // picture row goes from two to three and a voice row from one to two.
    setSystem("7.1");
    cell->configCell(
        itemAgo(10, Value::dictionary({{"type", "user_reply"}, {"pic_id", "missing"}})));
    EXPECT_EQ(cell->textLabel()->text(), "\n\n\n");
    cell->configCell(itemAgo(10, Value::dictionary({{"audio", "/x.wav"}, {"audio_length", 12}})));
    EXPECT_EQ(cell->textLabel()->text(), "\n\n");
    // Puts the version back so that the remaining rows are configured as the first ones were.
    setSystem("8.1");

    // With its thumbnail: the button at (13, 5), the thumbnail's size.
    std::vector<uint8_t> pixels(200 * 100 * 4, 0x60);
    auto photo = UIImage::imageWithCGImage(
        CGImage::createWithPixels(200, 100, pixels, kCGImageAlphaNoneSkipFirst));
    // Saving under P1 is what lets the row with that pic_id find a thumbnail, unlike the id used
    // earlier. The 200 x 100 photo then gives a button of 100 x 50 points.
    ASSERT_TRUE(FDDataManager::sharedInstance()->saveImage(photo, "P1", false));
    cell->configCell(itemAgo(10, Value::dictionary({{"type", "user_reply"}, {"pic_id", "P1"}})));
    // Stops the test here if there is no button, since the next lines dereference it.
    ASSERT_TRUE(cell->hasThumbImageButton());
    EXPECT_FALSE(cell->thumbImageButton()->isHidden());
    EXPECT_EQ(cell->thumbImageButton()->frame(), (CGRect{{13, 5}, {100, 50}}));
    // A later text row hides it again.
    cell->configCell(itemAgo(10, Value::dictionary({{"content", "x"}})));
    EXPECT_TRUE(cell->thumbImageButton()->isHidden());

    // Failure turns both the text and the time red, while the time itself is still worked out as
    // usual: 120 seconds give two minutes.
    cell->configCell(itemAgo(
        120,
        Value::dictionary({{"type", "user_reply"}, {"content", "lost"}, {"is_failed", true}})));
    EXPECT_EQ(argbOf(cell->textLabel()->textColor()), 0xFFFF0000u);
    EXPECT_EQ(argbOf(cell->detailTextLabel()->textColor()), 0xFFFF0000u);
    EXPECT_EQ(cell->detailTextLabel()->text(), "2分钟前");

    // Layout is run before the frames are read. In a row 60 high the half-point separator sits at
    // 60 - 0.5 = 59.5, and the stripe takes the full height.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->iconImageView()->frame(), (CGRect{{0, 0}, {3, 60}}));
    EXPECT_EQ(cell->lineView()->frame(), (CGRect{{0, 59.5}, {375, 0.5}}));
}

TEST_F(FDPostTableViewCellTest, PictureOfTheRows) {
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    std::vector<uint8_t> pixels(160 * 120 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 0xC0, pixels[i + 1] = 0x80, pixels[i + 2] = 0x30, pixels[i + 3] = 0xFF;
    ASSERT_TRUE(FDDataManager::sharedInstance()->saveImage(
        UIImage::imageWithCGImage(
            CGImage::createWithPixels(160, 120, pixels, kCGImageAlphaNoneSkipFirst)),
        "P2", false));
    // Listed from oldest to newest, with one item for each look a row can have in the picture: own
    // text, developers' text, failed, photo and voice.
    const Value items[] = {
        itemAgo(3 * 3600, Value::dictionary(
                              {{"type", "user_reply"}, {"content", "The app forgets my login."}})),
        itemAgo(2 * 3600, Value::dictionary({{"type", "dev_reply"},
                                             {"content", "Thanks, fixed in the next version."}})),
        itemAgo(600, Value::dictionary({{"type", "user_reply"},
                                        {"content", "Could not send this one"},
                                        {"is_failed", true}})),
        itemAgo(300, Value::dictionary({{"type", "user_reply"}, {"pic_id", "P2"}})),
        itemAgo(30, Value::dictionary(
                        {{"type", "user_reply"}, {"audio", "/a.wav"}, {"audio_length", 12.0}})),
    };
    // Matched to the items by index, so both arrays must keep the same length and order. Starting
    // at y = 20, the rows begin at 20, 80, 140, 200 and 290; the pixel checks below depend on
    // these positions.
    const CGFloat heights[] = {60, 60, 60, 90, 60};
    CGFloat y = 20;
    std::vector<std::shared_ptr<FDPostTableViewCell>> cells;
    for (size_t i = 0; i < std::size(items); ++i) {
        auto cell = std::make_shared<FDPostTableViewCell>();
        cell->setFrame(CGRect{{0, y}, {375, heights[i]}});
        cell->configCell(items[i]);
        window->addSubview(cell);
        cells.push_back(cell);
        y += heights[i];
    }
    clock_.settle();
    auto image = window->renderImage();
    writePicture(*image, "FDPostTableViewCells.png");
    // x = 1 falls inside the 3-point stripe, and y = 30 and y = 90 fall in the first and second
    // rows.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 1, 30), 0xFFDBDBDB, 2));  // own stripe
    EXPECT_TRUE(colorsNear(pixelAt(*image, 1, 90), 0xFF0FB0AA, 2));  // developers' stripe
    // Somewhere on the failed row's text line the text is red.
    bool red = false;
    // The search starts at x = 15, clear of the stripe, and covers the top 25 points of the third
    // row, which begins at y = 140. Half-point steps are used because glyph strokes are thin.
    for (double x = 15; x < 200 && !red; x += 0.5)
        for (double yy = 140; yy < 165 && !red; yy += 0.5) {
            const uint32_t p = pixelAt(*image, x, yy);
            // High red with low green and blue rules out the white background and grey or black
            // text, as well as the paler edges of the glyphs.
            red = ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
        }
    EXPECT_TRUE(red);
}

// The same cell shows first the user's message on the right, then the developers' on the left, so
// the second layout must undo the first. On the left the bubble starts 15 points before the label
// and 4 above it.
TEST_F(FDPostTableViewCellTest, ChatBubbleSidesByAuthor) {
    auto cell = std::make_shared<FDChatTableViewCell>();
    cell->setFrame(CGRect{{0, 0}, {375, 80}});
    cell->configCell(itemAgo(10, Value::dictionary({{"type", "user_reply"}, {"content", "Hi"}})));
    EXPECT_TRUE(cell->isRightAlign());
    cell->layoutIfNeeded();
    const CGRect mine = cell->messageLabel()->frame();
    // The right-hand position is checked by a bound: the short text must start in the last 75
    // points of the row.
    EXPECT_GT(mine.origin.x, 300);
    EXPECT_EQ(cell->timestampLabel()->text(), "刚刚");
    cell->configCell(itemAgo(10, Value::dictionary({{"type", "dev_reply"}, {"content", "Hi"}})));
    cell->layoutIfNeeded();
    EXPECT_NEAR(cell->messageLabel()->frame().origin.x, 20, 1e-6);
    EXPECT_NEAR(cell->messageLabel()->frame().origin.y, 20, 1e-6);
    EXPECT_NEAR(cell->messageBackgroundView()->frame().origin.x, 5, 1e-6);
    EXPECT_NEAR(cell->messageBackgroundView()->frame().origin.y, 16, 1e-6);
}
