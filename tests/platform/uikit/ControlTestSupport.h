#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"

// For the suites of the controls: pictures of one colour, and a key window to put
// controls in and render.

// A w x h pixel picture of one colour (0xAARRGGBB) at the scale.
inline std::shared_ptr<UIImage> solidImage(size_t w, size_t h, uint32_t argb, CGFloat scale = 1) {
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t i = 0; i < w * h; ++i) {
        pixels[i * 4 + 0] = argb & 0xFF;
        pixels[i * 4 + 1] = (argb >> 8) & 0xFF;
        pixels[i * 4 + 2] = (argb >> 16) & 0xFF;
        pixels[i * 4 + 3] = (argb >> 24) & 0xFF;
    }
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(w, h, pixels, kCGImageAlphaPremultipliedFirst), scale,
        UIImageOrientationUp);
}

// Pixels of the default tint blue (a caret) in rect (points) of image.
inline int tintBlueIn(const UIImage& image, const CGRect& rect) {
    int count = 0;
    for (double y = rect.minY(); y < rect.maxY(); y += 0.5)
        for (double x = rect.minX(); x < rect.maxX(); x += 0.5)
            count += colorsNear(pixelAt(image, x, y), 0xFF007AFF, 40);
    return count;
}

// A toolkit test with a white 320 x 480 key window.
class ControlTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        window_.reset();
        UIKitTest::TearDown();
    }
    std::shared_ptr<UIWindow> window_;
};
