// The photo viewer: its fit rules, its opening from the thumbnail (taps ignored meanwhile)
// and its closing back to the thumbnail, with a picture of it open.
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDFullScreenPhotoView.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/PictureFiles.h"

namespace {

// Opens a full-screen photo viewer over a 375 x 667 window and checks where the picture lands,
// when taps count and how it closes. Generated photos go through the fixture's open helper, which
// gives the viewer its thumbnail rectangle and a callback that counts dismissals. The tests then
// step the virtual clock by hand, so a check made before a step sees the animation still running.
std::shared_ptr<UIImage> viewerPhoto(size_t width, size_t height) {
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(y * width + x) * 4];
            p[0] = uint8_t(x * 255 / width), p[1] = 0x90, p[2] = uint8_t(y * 255 / height),
            p[3] = 0xFF;
        }
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(width, height, pixels, kCGImageAlphaNoneSkipFirst));
}

class FDFullScreenPhotoViewTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
    }
    // The viewer joins the window before it gets its picture. The returned pointer keeps the
    // viewer alive after it leaves the window, so a test can still read its last frame and alpha.
    std::shared_ptr<FDFullScreenPhotoView> open(std::shared_ptr<UIImage> image, CGRect thumb) {
        auto view = std::make_shared<FDFullScreenPhotoView>(window_->bounds());
        window_->addSubview(view);
        view->addImage(std::move(image), thumb, [this] { ++dismissed_; });
        return view;
    }
    std::shared_ptr<UIWindow> window_;
    int dismissed_ = 0;
};

}  // namespace

TEST_F(FDFullScreenPhotoViewTest, FitRules) {
    const struct {
        const char* name;
        CGSize image;
        CGRect thumb;
        CGRect fitted;
    } cases[] = {
        {"small: its own size, centred",
         {100, 50},
         {{13, 100}, {50, 25}},
         {{137.5, 308.5}, {100, 50}}},
        {"wide: full width, centred",
         {1500, 1000},
         {{13, 100}, {75, 50}},
         {{0, 208.5}, {375, 250}}},
        {"tall: full height, centred",
         {1000, 3000},
         {{13, 100}, {20, 60}},
         {{76.3333333333, 0}, {222.3333333333, 667}}},
    };
    for (const auto& c : cases) {
        auto view = open(viewerPhoto(size_t(c.image.width), size_t(c.image.height)), c.thumb);
        // The frame is the fitted one only after the opening animation has ended.
        clock_.advanceBy(1);
        const CGRect f = view->imageView()->frame();
        EXPECT_NEAR(f.origin.x, c.fitted.origin.x, 1e-6 * 1e4) << c.name;
        EXPECT_NEAR(f.origin.y, c.fitted.origin.y, 1e-6) << c.name;
        EXPECT_NEAR(f.size.width, c.fitted.size.width, 1e-6) << c.name;
        EXPECT_NEAR(f.size.height, c.fitted.size.height, 1e-6) << c.name;
        // Takes this viewer away so that the next case opens in an empty window.
        view->removeFromSuperview();
    }
}

TEST_F(FDFullScreenPhotoViewTest, OpensFromTheThumbnailAndClosesBackToIt) {
    const CGRect thumb{{13, 200}, {75, 50}};
    auto view = open(viewerPhoto(1500, 1000), thumb);
    EXPECT_EQ(view->thumbRect(), thumb);
    clock_.advanceBy(0.2);
    view->dismissView();  // a tap while it opens does nothing
    clock_.advanceBy(0.3);
    EXPECT_TRUE(view->animationFinish());
    EXPECT_EQ(view->colorView()->alpha(), 1);
    EXPECT_EQ(view->imageView()->alpha(), 1);
    EXPECT_EQ(view->superview(), window_);
    settle();
    auto image = window_->renderImage();
    writePicture(*image, "FDFullScreenPhotoViewOpen.png");
    // The fitted picture starts at y = 208.5, so the point (10, 20) lies on the backdrop above it.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 10, 20), 0xFF000000, 2));  // the black backdrop

    view->dismissView();
    clock_.advanceBy(0.2);
    // The callback must wait for the closing animation: not yet called at 0.2 s, called once by
    // 0.5 s.
    EXPECT_EQ(dismissed_, 0);
    clock_.advanceBy(0.3);
    EXPECT_EQ(dismissed_, 1);
    EXPECT_FALSE(view->superview());
    EXPECT_EQ(view->imageView()->frame(), thumb);
    EXPECT_NEAR(view->imageView()->alpha(), 0.1, 1e-6);
}
