#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/UIImage.h"

class CGImageSource;

// Animated GIFs (category UIImage(GIF)).

// Data with two or more frames becomes an animated image: each frame at the main
// screen's scale, orientation Up, the duration the sum of the frames' delays
// (wi_frameDurationAtIndex), or 0.1 s per frame when that sum is 0. Data with fewer
// frames is decoded as a still image. nullptr when nothing decodes; frames above the
// pixel limit (all frames together) are refused before they are decoded.
std::shared_ptr<UIImage> wi_animatedGIFWithData(const Data& data);

// How long the frame shows: its stored (unclamped) delay, else its delay, else 0.1 s;
// anything below 0.011 s is 0.1 s, as viewers play it.
float wi_frameDurationAtIndex(size_t index, const CGImageSource& source);

// The main bundle's name@2x.gif on a screen of scale above 1, else name.gif, through
// wi_animatedGIFWithData; when neither file reads, UIImage::imageNamed(name).
std::shared_ptr<UIImage> wi_animatedGIFNamed(const std::string& name);

// The animated image scaled to fill size (points, at the screen's scale), keeping its
// aspect and centring the overflow; each frame is drawn over the previous ones. The
// same image when size is zero or already the image's size.
std::shared_ptr<UIImage> wi_animatedImageByScalingAndCroppingToSize(
    const std::shared_ptr<UIImage>& image, CGSize size);
