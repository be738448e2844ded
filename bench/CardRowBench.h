#pragma once
// What the benchmarks of a scrolling card row share beside the phone (bench/BenchPhone.h):
// the pictures of their cards and the walk of the row's offset to its end and back.
#include <memory>
#include <vector>

#include "app/TextCard.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

// A sky over a field, width x height pixels at scale 1.
inline std::shared_ptr<UIImage> cardRowPicture(double width, double height) {
    UIGraphics::beginImageContextWithOptions(CGSize{width, height}, true, 1);
    auto context = UIGraphics::getCurrentContext();
    context->setRGBFillColor(0.36, 0.55, 0.72, 1);
    context->fillRect(CGRect::make(0, 0, width, height * 0.6));
    context->setRGBFillColor(0.43, 0.62, 0.35, 1);
    context->fillRect(CGRect::make(0, height * 0.6, width, height * 0.4));
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return image;
}

// Pictures in memory for the cards in turn: a square one (a vertical card's circle), a band
// (a horizontal card's), none.
inline void giveCardRowPictures(const std::vector<std::shared_ptr<TextCard>>& cards) {
    const auto square = cardRowPicture(240, 240), band = cardRowPicture(320, 180);
    for (size_t i = 0; i < cards.size(); ++i) {
        if (i % 3 == 0) cards[i]->tmpImage = square;
        if (i % 3 == 1) cards[i]->tmpImage = band;
    }
}

// A row's offset moving by step a frame from start to end and back, turning at each end.
struct CardRowWalk {
    double start = 0, end = 0, step = 0;
    double offset = 0, direction = 1;

    // The next frame's offset.
    double next() {
        offset += direction * step;
        if (offset > end || offset < start) {
            direction = -direction;
            offset += 2 * direction * step;
        }
        return offset;
    }
};
