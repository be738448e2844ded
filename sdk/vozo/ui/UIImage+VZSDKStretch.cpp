/*
 * Works out the cap sizes that let an image stretch about its centre and hands them to the
 * platform's stretchable image call; the last two functions go the other way and derive the far
 * caps from an image's size and near caps.
 */
#include <cmath>

#include "platform/graphics/UIImage.h"
#include "sdk/vozo/ui/UIImage+VZSDKStretch.h"

namespace {

int64_t vzsdkCenterCap(CGFloat length) {
    const float half = static_cast<float>(length) / 2.0f;
    // Halving keeps the fraction, so only an exact half is lowered: 20.5 halves to 10.25 and keeps
    // 10.
    float cap = std::floor(half);
    if (cap == half) cap -= 1;  // even or zero: leave one row or column between the caps
    return static_cast<int64_t>(cap);
}

}  // namespace

std::shared_ptr<UIImage> vzsdk_stretchableImageByCenter(const UIImage& image) {
    return image.stretchableImageWithLeftCapWidth(vzsdkCenterCap(image.size().width),
                                                  vzsdkCenterCap(image.size().height));
}

std::shared_ptr<UIImage> vzsdk_stretchableImageByHeightCenter(const UIImage& image) {
    return image.stretchableImageWithLeftCapWidth(0, vzsdkCenterCap(image.size().height));
}

std::shared_ptr<UIImage> vzsdk_stretchableImageByWidthCenter(const UIImage& image) {
    return image.stretchableImageWithLeftCapWidth(vzsdkCenterCap(image.size().width), 0);
}

// With width 21 and left cap 10 this is 21 - 10 - 1 = 10.
int64_t vzsdk_rightCapWidth(const UIImage& image) {
    return static_cast<int64_t>(image.size().width) - image.leftCapWidth() - 1;
}

int64_t vzsdk_bottomCapHeight(const UIImage& image) {
    return static_cast<int64_t>(image.size().height) - image.topCapHeight() - 1;
}
