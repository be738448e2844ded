#pragma once

#include <memory>

#include "platform/graphics/CGGeometry.h"

class UIColor;
class UIImage;

// UIImage(CreateColorImage): an image of one colour.

// A new image of size points at scale 1, filled with the colour (alpha kept: the context is
// not opaque). nullptr for a size the image context cannot hold (zero, negative, oversized).
// Thread: any (image contexts are per thread).
std::shared_ptr<UIImage> imageWithColor(const UIColor& color, CGSize size);
