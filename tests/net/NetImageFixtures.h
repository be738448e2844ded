#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Data.h"
#include "tests/support/TestHTTPServer.h"

class UIImage;

// Encoded pictures made in the net tests, so their content is known.
namespace netfixtures {

// An opaque (or half-transparent) PNG of one colour (0xRRGGBB), 8 or 16 bits per
// component, written with libpng.
Data png(size_t width, size_t height, uint32_t rgb, int bitDepth = 8, bool alpha = false);
// A CMYK JPEG of one ink colour with the Adobe marker (inverted inks).
Data cmykJpeg(size_t width, size_t height);
// An RGB JPEG of one colour.
Data jpeg(size_t width, size_t height, uint32_t rgb);
// A GIF of frames filled with palette colours 0 black, 1 red, 2 green, 3 blue, each
// shown for 0.1 s.
Data gif(int width, int height, const std::vector<int>& frameColours);

// A server reply with an 8 x 8 PNG of one colour; with hold, nothing is sent until the
// server lets held replies go.
TestHTTPServer::Reply picture(uint32_t rgb, bool hold = false);
// The colour (0xRRGGBB) of a picture made by png(), or 0 without an image.
uint32_t colourOf(const std::shared_ptr<UIImage>& image);

}  // namespace netfixtures
