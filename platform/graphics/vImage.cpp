#include "platform/graphics/vImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Box convolution with running sums. For every destination row, colSum holds, per
// source column and channel, the sum of the kernel's rows around it; moving one row
// down subtracts the row that leaves the box and adds the one that enters. Each
// output pixel then slides a window over colSum along the row. Both updates cost the
// same whatever the kernel size. Columns and rows outside the source are read
// through a clamped index (edge extend) or as the background colour.
//
// The source rows a destination row needs are copied into a ring of kernelHeight
// rows first, so the destination may overwrite the source in place.

namespace {
const uint8_t* rowOf(const vImage_Buffer* b, size_t y) {
    return static_cast<const uint8_t*>(b->data) + y * b->rowBytes;
}
}  // namespace

vImage_Error vImage::boxConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                          void*, size_t offsetX, size_t offsetY,
                                          uint32_t kernelHeight, uint32_t kernelWidth,
                                          const uint8_t* background, vImage_Flags flags) {
    if (!src || !dest || !src->data || !dest->data) return kvImageNullPointerArgument;
    if (kernelHeight % 2 == 0 || kernelWidth % 2 == 0) return kvImageInvalidKernelSize;
    const bool extend = flags & kvImageEdgeExtend;
    const bool fill = flags & kvImageBackgroundColorFill;
    const bool copy = flags & kvImageCopyInPlace;
    if (int(extend) + int(fill) + int(copy) != 1) return kvImageInvalidEdgeStyle;
    if (fill && !background) return kvImageNullPointerArgument;
    if (offsetX > src->width || dest->width > src->width - offsetX) return kvImageInvalidOffset_X;
    if (offsetY > src->height || dest->height > src->height - offsetY)
        return kvImageInvalidOffset_Y;
    if (src->rowBytes < src->width * 4 || dest->rowBytes < dest->width * 4)
        return kvImageRoiLargerThanInputBuffer;
    const size_t w = src->width, h = src->height;
    const size_t outW = dest->width, outH = dest->height;
    if (outW == 0 || outH == 0) return kvImageNoError;
    const long rx = kernelWidth / 2, ry = kernelHeight / 2;
    const uint32_t area = kernelWidth * kernelHeight;
    const uint8_t bg[4] = {fill ? background[0] : uint8_t(0), fill ? background[1] : uint8_t(0),
                           fill ? background[2] : uint8_t(0), fill ? background[3] : uint8_t(0)};

    // Source columns that any destination pixel's box can reach.
    const long colFirst = static_cast<long>(offsetX) - rx;
    const long colCount = static_cast<long>(outW) + 2 * rx;
    std::vector<uint32_t> colSum(static_cast<size_t>(colCount) * 4, 0);
    // Adds (sign +1) or removes (sign -1) one source row, or the background row.
    auto accumulate = [&](long sy, int sign) {
        const uint8_t* row = nullptr;
        if (sy >= 0 && sy < static_cast<long>(h)) {
            row = rowOf(src, static_cast<size_t>(sy));
        } else if (extend) {
            row =
                rowOf(src, static_cast<size_t>(std::clamp<long>(sy, 0, static_cast<long>(h) - 1)));
        }
        for (long i = 0; i < colCount; ++i) {
            long sx = colFirst + i;
            const uint8_t* p = bg;
            if (row) {
                if (sx >= 0 && sx < static_cast<long>(w)) {
                    p = row + sx * 4;
                } else if (extend) {
                    p = row + std::clamp<long>(sx, 0, static_cast<long>(w) - 1) * 4;
                }
            }
            uint32_t* s = &colSum[static_cast<size_t>(i) * 4];
            for (int c = 0; c < 4; ++c) s[c] += sign > 0 ? p[c] : -static_cast<uint32_t>(p[c]);
        }
    };

    // The destination may be the source: keep the source rows still needed.
    const bool inPlace = src->data == dest->data;
    std::vector<uint8_t> saved;
    vImage_Buffer original = *src;
    if (inPlace) {
        saved.assign(rowOf(src, 0), rowOf(src, 0) + src->rowBytes * h);
        original.data = saved.data();
    }
    src = &original;

    const long firstY = static_cast<long>(offsetY);
    for (long dy = -ry; dy <= ry; ++dy) accumulate(firstY + dy, +1);
    std::vector<uint8_t> outRow(outW * 4);
    for (size_t y = 0; y < outH; ++y) {
        const long sy = firstY + static_cast<long>(y);
        if (y > 0) {
            accumulate(sy - ry - 1, -1);
            accumulate(sy + ry, +1);
        }
        uint32_t window[4] = {0, 0, 0, 0};
        for (long i = 0; i < static_cast<long>(kernelWidth); ++i)
            for (int c = 0; c < 4; ++c) window[c] += colSum[static_cast<size_t>(i) * 4 + c];
        for (size_t x = 0; x < outW; ++x) {
            if (x > 0) {
                const size_t leave = (x - 1) * 4, enter = (x - 1 + kernelWidth) * 4;
                for (int c = 0; c < 4; ++c) window[c] += colSum[enter + c] - colSum[leave + c];
            }
            for (int c = 0; c < 4; ++c)
                outRow[x * 4 + c] = static_cast<uint8_t>((window[c] + area / 2) / area);
            if (copy) {
                const long sx = static_cast<long>(offsetX + x);
                const bool reaches = sx - rx < 0 || sx + rx >= static_cast<long>(w) ||
                                     sy - ry < 0 || sy + ry >= static_cast<long>(h);
                if (reaches)
                    std::memcpy(&outRow[x * 4], rowOf(src, static_cast<size_t>(sy)) + sx * 4, 4);
            }
        }
        std::memcpy(static_cast<uint8_t*>(dest->data) + y * dest->rowBytes, outRow.data(),
                    outW * 4);
    }
    return kvImageNoError;
}

vImage_Error vImage::matrixMultiply_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                             const int16_t matrix[16], int32_t divisor,
                                             const int16_t* preBias, const int32_t* postBias,
                                             vImage_Flags) {
    if (!src || !dest || !src->data || !dest->data || !matrix) return kvImageNullPointerArgument;
    if (divisor == 0) return kvImageDivideByZero;
    if (dest->width > src->width || dest->height > src->height)
        return kvImageRoiLargerThanInputBuffer;
    for (size_t y = 0; y < dest->height; ++y) {
        const uint8_t* in = rowOf(src, y);
        uint8_t* out = static_cast<uint8_t*>(dest->data) + y * dest->rowBytes;
        for (size_t x = 0; x < dest->width; ++x, in += 4, out += 4) {
            int32_t v[4];
            for (int j = 0; j < 4; ++j) v[j] = in[j] + (preBias ? preBias[j] : 0);
            for (int i = 0; i < 4; ++i) {
                int32_t sum = postBias ? postBias[i] : 0;
                for (int j = 0; j < 4; ++j) sum += v[j] * matrix[j * 4 + i];
                out[i] = static_cast<uint8_t>(std::clamp(sum / divisor, 0, 255));
            }
        }
    }
    return kvImageNoError;
}
