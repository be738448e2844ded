#pragma once

#include <cstdint>
#include <memory>

class UIImage;

// Stretchable images about the centre: caps of c(n) points, where c(n) is half of n
// rounded down, less one when n is even (or 0), so one row or column is left between
// the caps: 21 gives 10, 20 gives 9, 3 gives 1, 1 and 2 give 0, an empty side -1.
std::shared_ptr<UIImage> vzsdk_stretchableImageByCenter(const UIImage& image);
// Stretched only vertically (left cap 0) or only horizontally (top cap 0).
std::shared_ptr<UIImage> vzsdk_stretchableImageByHeightCenter(const UIImage& image);
std::shared_ptr<UIImage> vzsdk_stretchableImageByWidthCenter(const UIImage& image);
// The width (height) as a whole number, less the left (top) cap, less 1.
int64_t vzsdk_rightCapWidth(const UIImage& image);
int64_t vzsdk_bottomCapHeight(const UIImage& image);
