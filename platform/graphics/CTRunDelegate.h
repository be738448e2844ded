#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/CGGeometry.h"

// The answers the text system asks of a run delegate. Any left empty answers 0.
// Whatever the functions capture (the platform's "reference" with its dealloc
// callback) lives as long as the delegate and is released with it.
struct CTRunDelegateCallbacks {
    std::function<CGFloat()> getAscent;
    std::function<CGFloat()> getDescent;
    std::function<CGFloat()> getWidth;
};

// Stands in for the glyphs of the characters that carry it (kCTRunDelegateAttributeName):
// each such character takes the delegate's width on its line and its ascent and
// descent in the line's height, and draws nothing. In vertical text the width runs
// down the column, the ascent to the right of the column's centre and the descent
// to its left.
class CTRunDelegate {
public:
    static std::shared_ptr<CTRunDelegate> create(CTRunDelegateCallbacks callbacks) {
        return std::make_shared<CTRunDelegate>(std::move(callbacks));
    }
    explicit CTRunDelegate(CTRunDelegateCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

    CGFloat ascent() const { return callbacks_.getAscent ? callbacks_.getAscent() : 0; }
    CGFloat descent() const { return callbacks_.getDescent ? callbacks_.getDescent() : 0; }
    CGFloat width() const { return callbacks_.getWidth ? callbacks_.getWidth() : 0; }

private:
    CTRunDelegateCallbacks callbacks_;
};
