// Pictures of the widgets on the default screen (375 x 667 points at scale 2) with the
// project's fonts, written under pictures/ for a person to look at: toasts of both themes at
// both placed positions, a sheet of rows, a sheet with a grid of picture buttons, grid panel
// items, the hint and the picture viewer, each over a light page. Pixel probes check what a
// glance must see: where each toast's box sits, and that the masks darken the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "tests/support/PictureFiles.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVActionSheetGroupItem.h"
#include "ui/QVGridPanelItem.h"
#include "ui/QVHint.h"
#include "ui/QVPicViewer.h"
#include "ui/QVTextNotificationView.h"

namespace {

constexpr uint32_t kPageWhite = 0xFFFFFFFF;
constexpr uint32_t kToastGrey = 0xFF4A4A4A;  // 74 on every channel

// A landscape: sky, sun, two hills.
std::shared_ptr<UIImage> landscape(CGSize size) {
    return drawnImage(size, 1, [&](CGContext& c) {
        const double w = size.width, h = size.height;
        c.setRGBFillColor(0.55, 0.75, 0.92, 1);
        c.fillRect(CGRect::make(0, 0, w, h));
        c.setRGBFillColor(0.98, 0.82, 0.35, 1);
        c.fillEllipseInRect(CGRect::make(w * 0.68, h * 0.12, h * 0.22, h * 0.22));
        c.setRGBFillColor(0.36, 0.6, 0.38, 1);
        c.beginPath();
        c.moveToPoint(0, h);
        c.addQuadCurveToPoint(w * 0.3, h * 0.35, w * 0.7, h);
        c.closePath();
        c.fillPath();
        c.setRGBFillColor(0.25, 0.48, 0.3, 1);
        c.beginPath();
        c.moveToPoint(w * 0.35, h);
        c.addQuadCurveToPoint(w * 0.75, h * 0.5, w, h * 0.7);
        c.addLineToPoint(w, h);
        c.closePath();
        c.fillPath();
    });
}

// The first and last y (points) in column x between y0 and y1 whose pixel is near colour,
// or {-1, -1}.
std::pair<double, double> runOf(const UIImage& image, double x, double y0, double y1,
                                uint32_t colour) {
    double first = -1, last = -1;
    for (double y = y0; y < y1; y += 0.5) {
        if (!colorsNear(pixelAt(image, x, y), colour, 4)) continue;
        if (first < 0) first = y;
        last = y;
    }
    return {first, last};
}

class WidgetPicturesTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // A light page: a title bar, a card's picture, a few lines of text.
        auto bar = std::make_shared<UIView>(CGRect::make(0, 0, 375, 64));
        bar->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
        window_->addSubview(bar);
        auto title = pageLabel(CGRect::make(0, 20, 375, 44), "文集", 17, 0.2);
        title->setTextAlignment(NSTextAlignment::Center);
        window_->addSubview(title);
        auto picture = std::make_shared<UIImageView>(landscape(CGSize{335, 180}));
        picture->setFrame(CGRect::make(20, 140, 335, 180));
        window_->addSubview(picture);
        window_->addSubview(pageLabel(CGRect::make(20, 330, 335, 120),
                                      "人生若只如初见，何事秋风悲画扇。等闲变却故人心，"
                                      "却道故人心易变。骊山语罢清宵半，泪雨零铃终不怨。",
                                      16, 0.25));
        window_->addSubview(
            pageLabel(CGRect::make(20, 560, 335, 60), "- 纳兰性德《木兰词》 -", 14, 0.45));
    }

    std::shared_ptr<UIImage> renderAndWrite(const std::string& name) {
        auto image = window_->renderImage();
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->size(), (CGSize{375, 667}));
        writePicture(*image, name);
        return image;
    }
};

}  // namespace

TEST_F(WidgetPicturesTest, ToastsOfBothThemesAtTheTopAndBottomPositions) {
    struct Case {
        const char* file;
        int64_t theme;
    };
    for (const Case& c : {Case{"toast-theme0.png", 0}, Case{"toast-theme1.png", 1}}) {
        SCOPED_TRACE(c.file);
        auto top = QVTextNotificationView::initWithMessage("已存入相册", c.theme, 1, true);
        auto bottom =
            QVTextNotificationView::initWithMessage("网络出错，请重试 :(", c.theme, 2, true);
        top->showInWindow(window_, 2.0);
        bottom->showInWindow(window_, 2.0);
        auto image = renderAndWrite(c.file);

        // Each box where its position says: its centre 100 points below the top, and 200
        // above the bottom. Probed down a column inside the box's padding, left of the text.
        for (const auto& [toast, centre] : {std::pair{top, 100.0}, std::pair{bottom, 467.0}}) {
            const CGRect box = toast->innerView.lock()->convertRectToView(
                toast->innerView.lock()->bounds(), nullptr);
            const double x = box.minX() + 4;
            if (c.theme == 0) {
                const auto [first, last] = runOf(*image, x, centre - 60, centre + 60, kToastGrey);
                EXPECT_NEAR((first + last + 0.5) / 2, centre, 1.0);
                EXPECT_GT(last - first, 25);  // one line of text and its padding
            } else {
                EXPECT_TRUE(colorsNear(pixelAt(*image, x, centre), kPageWhite, 2));
                // The shadow marks the white box's edges on the white page.
                EXPECT_LT(pixelAt(*image, x, box.minY() - 1) & 0xFF, 0xF8u);
                EXPECT_LT(pixelAt(*image, x, box.maxY() + 0.5) & 0xFF, 0xF8u);
                EXPECT_NEAR(box.midY(), centre, 0.5);
            }
        }
        clock_.advanceBy(2.25);
        EXPECT_EQ(top->superview(), nullptr);
        EXPECT_EQ(bottom->superview(), nullptr);
    }
}

TEST_F(WidgetPicturesTest, ASheetOfTwoRowsOneRed) {
    auto sheet = std::make_shared<QVActionSheet>();
    auto remove = QVActioinSheetItem::initWithTitle(
        "删除", [] {}, false);
    remove->setItemTitleColor(UIColor::colorWithRed(0.9, 0.2, 0.2, 1));
    sheet->items = {QVActioinSheetItem::initWithTitle(
                        "举报", [] {}, false),
                    remove};
    sheet->showInView(window_);
    clock_.advanceBy(0.25);
    auto image = renderAndWrite("sheet-rows.png");

    // The mask darkens the page by 0.4: white shows at 153, the bar's grey in proportion.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, 100), 0xFF999999, 3));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, 40), 0xFF949494, 3));
    // The panel: rows at 0 and 45, cancel at 95, 139 high; a hairline of panel grey between.
    const double top = 667 - 139;
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, top + 20), kPageWhite, 2));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, top + 44.5), 0xFFF2F2F2, 2));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, top + 92), 0xFFF2F2F2, 2));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, top + 120), kPageWhite, 2));
}

TEST_F(WidgetPicturesTest, ASheetWithAGroupOfFourPictureButtons) {
    auto group = QVActionSheetGroupItem::initWithTitle("分享到");
    group->addItemWithTitle("好友", roundIcon(50, 0.27, 0.73, 0.33), [] {});
    group->addItemWithTitle("Lumechat动态", roundIcon(50, 0.35, 0.62, 0.85), [] {});
    group->addItemWithTitle("Vozo", roundIcon(50, 0.9, 0.33, 0.25), [] {});
    group->addItemWithTitle("保存图片", roundIcon(50, 0.95, 0.68, 0.2), [] {});
    auto sheet = std::make_shared<QVActionSheet>();
    sheet->items = {group};
    sheet->showInView(window_);
    clock_.advanceBy(0.25);
    auto image = renderAndWrite("sheet-share.png");

    const double top = 667 - 194;  // 144 for the group, 6, the cancel row
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, 100), 0xFF999999, 3));
    // The first picture's colour in the middle of its circle, the page-white cell around it.
    const double cell = 375 / 4.0;
    EXPECT_TRUE(colorsNear(pixelAt(*image, cell / 2 - 15, top + 44 + 35), 0xFF45BA54, 4));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 4, top + 44 + 35), kPageWhite, 2));
}

TEST_F(WidgetPicturesTest, GridPanelItemsInARow) {
    auto strip = std::make_shared<UIView>(CGRect::make(0, 440, 375, 120));
    strip->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
    window_->addSubview(strip);
    const char* titles[] = {"好友", "Lumechat动态", "Vozo", "复制"};
    const double colours[][3] = {
        {0.27, 0.73, 0.33}, {0.35, 0.62, 0.85}, {0.9, 0.33, 0.25}, {0.6, 0.6, 0.6}};
    for (int i = 0; i < 4; ++i) {
        auto item = QVGridPanelItem::initWithImage(
            roundIcon(44, colours[i][0], colours[i][1], colours[i][2]), titles[i], [] {});
        item->setFrame(CGRect::make(7.5 + 90 * i, 10, 90, 100));
        strip->addSubview(item);
    }
    auto image = renderAndWrite("grid-items.png");
    // The first picture, centred in its cell: 44 points at ((90 - 44) / 2, 18).
    EXPECT_TRUE(colorsNear(pixelAt(*image, 7.5 + 23 + 8, 440 + 10 + 18 + 22), 0xFF45BA54, 4));
}

TEST_F(WidgetPicturesTest, TheHint) {
    auto hint = QVHint::showInWindow(window_, "左右滑动\n可以切换卡片");
    clock_.advanceBy(0.25);
    auto image = renderAndWrite("hint.png");
    // The overlay darkens the page by 0.6 (white shows at 102).
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, 100), 0xFF666666, 3));
    // The button: its dark fill beside the title.
    EXPECT_TRUE(colorsNear(pixelAt(*image, (375 - 72) / 2.0 + 3, 667 - 60 - 16), 0xFF272822, 3));
    hint->removeFromSuperview();
}

TEST_F(WidgetPicturesTest, TheViewerWithItsPictureGrownToTheCentre) {
    auto viewer = std::make_shared<QVPicViewer>(window_->bounds());
    viewer->showInView(window_, landscape(CGSize{750, 500}), CGRect::make(20, 140, 335, 180));
    clock_.advanceBy(0.25);
    auto image = renderAndWrite("viewer.png");
    // The picture fitted to the width and centred: 375 x 250 from y 208.5.
    EXPECT_EQ(viewer->imageView->frame(), CGRect::make(0, 208.5, 375, 250));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 20, 215), 0xFF8CBFEB, 4));  // the sky
    // The backdrop: the page's white under black at 0.8.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, 100), 0xFF333333, 3));
}
