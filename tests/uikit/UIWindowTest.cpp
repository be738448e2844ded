// Groups: rendering a window (nested views, clipping with corners, contents images, shadows,
// borders, opacity, transforms, drawn content, shape layers), snapshots; key and visible
// windows.
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/UIScreen.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/uikit/UIKitTest.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFFCCCCCC;

std::shared_ptr<CGImage> solidImage(size_t w, size_t h, uint32_t argb) {
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t i = 0; i < w * h; ++i) {
        pixels[i * 4 + 0] = argb & 0xFF;
        pixels[i * 4 + 1] = (argb >> 8) & 0xFF;
        pixels[i * 4 + 2] = (argb >> 16) & 0xFF;
        pixels[i * 4 + 3] = (argb >> 24) & 0xFF;
    }
    return CGImage::createWithPixels(w, h, pixels, kCGImageAlphaPremultipliedFirst);
}

std::shared_ptr<UIColor> grey() { return UIColor::colorWithWhite(0.8, 1); }

// Writes the image as PNG and reads it back, so the probes look at the file's pixels.
std::shared_ptr<UIImage> throughPNG(const UIImage& image, const std::string& path) {
    auto png = image.PNGRepresentation();
    EXPECT_TRUE(png.has_value());
    if (!png) return nullptr;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes()), static_cast<std::streamsize>(png->length()));
    return UIImage::imageWithData(*png, image.scale());
}

class UIWindowTest : public UIKitTest {
protected:
    std::shared_ptr<UIWindow> makeWindow(CGSize size = {200, 200}) {
        auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, size.width, size.height));
        window->setBackgroundColor(UIColor::whiteColor());
        return window;
    }
    // Where pictures go: VESK_TEST_PICTURES when set (to look at them), else a temporary
    // folder.
    std::string picturePath(const std::string& name) const {
        const char* dir = std::getenv("VESK_TEST_PICTURES");
        return (dir && *dir ? std::string(dir) : pictures_.path()) + "/" + name;
    }
    TemporaryDirectory pictures_;
};

TEST_F(UIWindowTest, RendersNestedViewsAClippedRoundedImageAndAShadowToPNG) {
    auto window = makeWindow();
    auto container = std::make_shared<UIView>(CGRect::make(20, 20, 160, 160));
    container->setBackgroundColor(grey());
    window->addSubview(container);

    auto picture = std::make_shared<UIView>(CGRect::make(20, 20, 80, 80));
    picture->layer()->setContents(solidImage(160, 160, kRed));
    picture->layer()->setContentsScale(2);
    picture->layer()->setCornerRadius(20);
    picture->setClipsToBounds(true);
    container->addSubview(picture);

    auto card = std::make_shared<UIView>(CGRect::make(100, 100, 40, 30));
    card->setBackgroundColor(UIColor::blueColor());
    card->layer()->setShadowColor(UIColor::blackColor()->CGColor());
    card->layer()->setShadowOpacity(0.5);
    card->layer()->setShadowOffset({0, 6});
    card->layer()->setShadowRadius(3);
    card->layer()->setShadowPath(CGPath::createWithRect(card->bounds()));
    container->addSubview(card);

    auto image = throughPNG(*window->renderImage(), picturePath("window.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (CGSize{200, 200}));
    EXPECT_EQ(image->scale(), 2);

    EXPECT_EQ(pixelAt(*image, 5, 5), kWhite);                 // the window
    EXPECT_EQ(pixelAt(*image, 30, 30), kGrey);                // the container
    EXPECT_EQ(pixelAt(*image, 80, 80), kRed);                 // the picture's middle
    EXPECT_EQ(pixelAt(*image, 41, 41), kGrey);                // cut off by the rounded corner
    EXPECT_EQ(pixelAt(*image, 41, 80), kRed);                 // the straight edge stays
    EXPECT_EQ(pixelAt(*image, 119.5, 50), kGrey);             // clipped to the picture's bounds
    EXPECT_EQ(pixelAt(*image, 130, 140), kBlue);              // the card
    const uint32_t shade = pixelAt(*image, 140, 155);         // under the card, offset 6 down
    EXPECT_LT(shade & 0xFF, 0xCC - 20u) << std::hex << shade;  // darker than the container
    EXPECT_EQ(pixelAt(*image, 140, 170), kGrey);              // beyond the blur
}

}  // namespace
