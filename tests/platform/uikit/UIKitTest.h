#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

// A toolkit test: virtual time, a fresh device folder (so a fresh application and main
// screen), and no windows, animations, gestures or transactions left from another test.
// Header-only, so that suites of the modules built on the toolkit can use it too.
class UIKitTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        UIApplication::resetSharedApplication();
    }
    void TearDown() override {
        UIApplication::resetSharedApplication();
        VirtualTimeTest::TearDown();
    }

    // Lets the main run loop finish its turn (end-of-turn layout and drawing, next-turn
    // blocks) without moving time.
    void settle() { clock_.settle(); }

    TemporaryDevice device_;
};

// Pixel reading for rendering tests: the colour at a point (in points) of an image at
// its scale, as 0xAARRGGBB with alpha unpremultiplied away for opaque pixels.
inline uint32_t pixelAt(const UIImage& image, double x, double y) {
    const double s = image.scale();
    return image.CGImage()->pixelAt(static_cast<size_t>(x * s), static_cast<size_t>(y * s));
}

// Whether two colours differ by at most tolerance in every channel.
inline bool colorsNear(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF),
                  cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}
