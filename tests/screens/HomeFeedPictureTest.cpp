// Pictures of the home feed for a person to look at, on the 375 x 667 screen at scale 2 with
// the app's fonts and the devserver's seeded cards and pictures: a first start (only the
// footer's hint), and lin's feed after a pull, also on each phone screen the shell offers.
// Pixel probes: the title is drawn in the bar, the hint and the first card stand in the row
// below it; on every screen the first card lies whole between the bar and the tab bar.
#include <gtest/gtest.h>

#include "cards/ShortTextCardListCell.h"
#include "images/WIWebImageDownloader.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "tests/screens/HomeFeedTesting.h"
#include "tests/support/PhoneScreens.h"
#include "tests/support/PictureFiles.h"

namespace {

// How much of rect (points) of image is not near the colour of its top left pixel.
double homePictureInk(const UIImage& image, const CGRect& rect) {
    const uint32_t ground = pixelAt(image, rect.minX(), rect.minY());
    double ink = 0;
    for (double y = rect.minY(); y < rect.maxY(); y += 0.5)
        for (double x = rect.minX(); x < rect.maxX(); x += 0.5)
            if (!colorsNear(pixelAt(image, x, y), ground, 30)) ink += 1;
    return ink;
}

class HomeFeedPictureTest : public HomeFeedTest {
protected:
    std::shared_ptr<UIImage> renderSettled() {
        auto downloader = WIWebImageDownloader::sharedDownloader();
        clock_.advanceBy(1);
        EXPECT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
        clock_.advanceBy(1);
        auto image = window_->renderImage();
        EXPECT_EQ(image->scale(), UIScreen::mainScreen()->scale());
        return image;
    }
};

class HomeFeedOnEveryScreen : public HomeFeedPictureTest, public PhoneScreenParam {
protected:
    void SetUp() override {
        usePhoneScreen(GetParam());
        HomeFeedPictureTest::SetUp();
    }
};

}  // namespace

TEST_F(HomeFeedPictureTest, AFirstStart) {
    showHome();
    auto image = renderSettled();
    writePicture(*image, "HomeFeedFirstStart.png");
    EXPECT_GT(homePictureInk(*image, CGRect::make(150, 25, 75, 34)), 20) << "the title";
    EXPECT_GT(homePictureInk(*image, CGRect::make(20, 250, 335, 120)), 100) << "the hint";
}

TEST_F(HomeFeedPictureTest, LinsFeed) {
    showHome();
    refreshAndWait();
    auto image = renderSettled();
    writePicture(*image, "HomeFeed.png");
    EXPECT_GT(homePictureInk(*image, CGRect::make(150, 25, 75, 34)), 20) << "the title";
    auto first = std::dynamic_pointer_cast<ShortTextCardListCell>(
        home_->mainCollectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    ASSERT_NE(first, nullptr);
    const CGRect card = first->convertRectToView(first->bounds(), window_.get());
    EXPECT_GE(card.minY(), 64) << "below the bar";
    EXPECT_LE(card.maxY(), 667 - 49) << "above the tab bar";
    EXPECT_GT(homePictureInk(*image, card.inset(20, 40)), 1000) << "the first card";
}

TEST_P(HomeFeedOnEveryScreen, TheFirstCardLiesWholeBetweenTheBars) {
    const PhoneScreen& phone = GetParam();
    showHome();
    refreshAndWait();
    auto image = renderSettled();
    writePicture(*image, phonePictureName("HomeFeed", phone));
    EXPECT_EQ(image->size(), CGSize::make(phone.width, phone.height));
    auto first = std::dynamic_pointer_cast<ShortTextCardListCell>(
        home_->mainCollectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    ASSERT_NE(first, nullptr);
    const CGRect card = first->convertRectToView(first->bounds(), window_.get());
    EXPECT_GE(card.minY(), 64) << "below the bar";
    EXPECT_LE(card.maxY(), phone.height - 49) << "above the tab bar";
    EXPECT_GE(card.minX(), 0);
    EXPECT_LE(card.maxX(), phone.width);
    EXPECT_GT(homePictureInk(*image, card.inset(20, 40)), 1000) << "the first card";
}

INSTANTIATE_TEST_SUITE_P(Phones, HomeFeedOnEveryScreen, kPhoneScreens, phoneScreenName);
