#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/graphics/CTFrame.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"

// For the suites of the card labels: a white phone-sized key window to put labels in and
// render, and the ink of the characters a text frame places. Pictures are written with
// writePicture (tests/support/PictureFiles.h).

// A toolkit test with a white 375 x 667 key window.
class CardLabelTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        window_.reset();
        UIKitTest::TearDown();
    }
    std::shared_ptr<UIImage> render() { return window_->renderImage(); }

    std::shared_ptr<UIWindow> window_;
};

// How much is drawn over white in rect (points, in the image): the sum over its pixels of
// 255 less the smallest channel. Black at alpha a and an opaque colour with no blue or
// green both give coverage * 255 * (a or 1), so inks of one glyph compare as alphas.
inline double inkIn(const UIImage& image, const CGRect& rect) {
    const double s = image.scale();
    const auto x0 = static_cast<long>(std::floor(rect.minX() * s));
    const auto y0 = static_cast<long>(std::floor(rect.minY() * s));
    const auto x1 = static_cast<long>(std::ceil(rect.maxX() * s));
    const auto y1 = static_cast<long>(std::ceil(rect.maxY() * s));
    const auto& bitmap = *image.CGImage();
    double ink = 0;
    for (long y = std::max(y0, 0L); y < std::min<long>(y1, long(bitmap.height())); ++y) {
        for (long x = std::max(x0, 0L); x < std::min<long>(x1, long(bitmap.width())); ++x) {
            const uint32_t p = bitmap.pixelAt(size_t(x), size_t(y));
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            ink += 255 - std::min({r, g, b});
        }
    }
    return ink;
}

// The box of the pixels in rect that are not near white, or null.
inline CGRect inkBox(const UIImage& image, const CGRect& rect) {
    const double s = image.scale();
    CGRect box = CGRect::null();
    for (double y = rect.minY(); y < rect.maxY(); y += 1 / s) {
        for (double x = rect.minX(); x < rect.maxX(); x += 1 / s) {
            if (colorsNear(pixelAt(image, x, y), 0xFFFFFFFF, 40)) continue;
            box = box.unionRect(CGRect::make(x, y, 1 / s, 1 / s));
        }
    }
    return box;
}

// Whether rect holds a clearly red pixel (red text kept its colour).
inline bool hasRedInk(const UIImage& image, const CGRect& rect) {
    const double s = image.scale();
    for (double y = rect.minY(); y < rect.maxY(); y += 1 / s) {
        for (double x = rect.minX(); x < rect.maxX(); x += 1 / s) {
            const uint32_t p = pixelAt(image, x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r > 200 && g < 90 && b < 90) return true;
        }
    }
    return false;
}

// The box of character index in a frame laid out in a rectangle of height frameHeight and
// drawn flipped (as the labels draw) with that rectangle's top left at origin (points, y
// down): a stretch of a column, or of a horizontal line.
inline CGRect characterBox(const CTFrame& frame, NSUInteger index, CGFloat frameHeight,
                           CGPoint origin) {
    const auto& lines = frame.getLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const NSRange r = lines[i]->getStringRange();
        if (index < r.location || index >= r.location + r.length) continue;
        const CGPoint o = frame.lineOrigins()[i];
        CGFloat ascent = 0, descent = 0;
        lines[i]->getTypographicBounds(&ascent, &descent, nullptr);
        const CGFloat from = lines[i]->getOffsetForStringIndex(index);
        const CGFloat to = lines[i]->getOffsetForStringIndex(index + 1);
        if (lines[i]->isVertical())
            return CGRect::make(origin.x + o.x - descent, origin.y + frameHeight - o.y + from,
                                ascent + descent, to - from);
        return CGRect::make(origin.x + o.x + from, origin.y + frameHeight - o.y - ascent, to - from,
                            ascent + descent);
    }
    return CGRect::null();
}
