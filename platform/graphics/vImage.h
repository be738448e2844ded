#pragma once

#include <cstddef>
#include <cstdint>

// A view of 8-bit, 4-channel pixels: height rows of width pixels, rowBytes apart.
// The buffer does not own its memory.
struct vImage_Buffer {
    void* data = nullptr;
    size_t height = 0;
    size_t width = 0;
    size_t rowBytes = 0;
};

using vImage_Error = int64_t;
using vImage_Flags = uint32_t;
using Pixel_8888 = uint8_t[4];

inline constexpr vImage_Error kvImageNoError = 0;
inline constexpr vImage_Error kvImageRoiLargerThanInputBuffer = -21766;
inline constexpr vImage_Error kvImageInvalidKernelSize = -21767;
inline constexpr vImage_Error kvImageInvalidEdgeStyle = -21768;
inline constexpr vImage_Error kvImageInvalidOffset_X = -21769;
inline constexpr vImage_Error kvImageInvalidOffset_Y = -21770;
inline constexpr vImage_Error kvImageNullPointerArgument = -21772;
inline constexpr vImage_Error kvImageDivideByZero = -21776;
inline constexpr vImage_Error kvImageInvalidParameter = -21773;

inline constexpr vImage_Flags kvImageNoFlags = 0;
inline constexpr vImage_Flags kvImageCopyInPlace = 2;
inline constexpr vImage_Flags kvImageBackgroundColorFill = 4;
inline constexpr vImage_Flags kvImageEdgeExtend = 8;

// The two image operations the blur effects need, on 4-channel 8-bit buffers. The
// channels are treated alike, in memory order, whatever they stand for.
class vImage {
public:
    // Each destination pixel becomes the rounded mean of the kernelWidth x
    // kernelHeight box centred on the source pixel at (x + srcOffsetToROI_X,
    // y + srcOffsetToROI_Y). Pixels beyond the source edge are the edge pixel
    // (kvImageEdgeExtend), backgroundColor (kvImageBackgroundColorFill) or the
    // source pixel itself (kvImageCopyInPlace leaves edge pixels unchanged where the
    // box would leave the source). Kernel sides must be odd. Running sums make the
    // cost per pixel independent of the kernel size. src and dest may be the same
    // buffer; tempBuffer is not needed and may be null.
    static vImage_Error boxConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                             void* tempBuffer, size_t srcOffsetToROI_X,
                                             size_t srcOffsetToROI_Y, uint32_t kernelHeight,
                                             uint32_t kernelWidth, const uint8_t* backgroundColor,
                                             vImage_Flags flags);

    // For each pixel, channel i of the result is
    //   (sum over j of (src[j] + preBias[j]) * matrix[j * 4 + i] + postBias[i]) / divisor
    // in 32-bit integers, divided with truncation towards zero and clamped to
    // 0...255. preBias and postBias may be null (zero). src and dest may be the same.
    static vImage_Error matrixMultiply_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                                const int16_t matrix[16], int32_t divisor,
                                                const int16_t* preBias, const int32_t* postBias,
                                                vImage_Flags flags);
};
