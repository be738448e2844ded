/*
 * Decodes GIF data held in memory into full-size frames by walking giflib's records one after
 * another. Both entry points go through open, which has giflib pull its bytes from an Input cursor
 * by way of readInput. In decode, a graphics control block is remembered until the next image
 * record, whose indices are unpacked by readIndices and painted onto one canvas that lasts from
 * frame to frame. The order matters: the previous frame's disposal is applied to that canvas
 * before the next frame is painted.
 */
#include "platform/graphics/detail/GIFCodec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/graphics/CGImageSource.h"

namespace {
// Each frame becomes a full bitmap; a file of tiny frames must not make millions.
constexpr size_t kMaxFrames = 10000;

// A read cursor over the caller's bytes, which it does not own. offset never passes size, so size
// - offset in readInput cannot wrap.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// giflib's read callback. Near the end it returns fewer bytes than asked, 0 once all are read, and
// giflib takes the short count as a failed read. A negative length counts as 0.
int readInput(GifFileType* gif, GifByteType* out, int length) {
    auto* in = static_cast<Input*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), in->size - in->offset);
    std::memcpy(out, in->data + in->offset, n);
    in->offset += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// giflib keeps the address of input and reads the GIF header during DGifOpen, so input is filled
// first and must outlive the returned handle. Callers declare it before the handle, so it is
// destroyed after it.
GifPtr open(const uint8_t* data, size_t size, Input& input) {
    input = {data, size, 0};
    int error = 0;
    return GifPtr(DGifOpen(&input, readInput, &error));
}

// Reads a frame's indices row by row in display order.
bool readIndices(GifFileType* gif, std::vector<GifByteType>& indices, int width, int height,
                 bool interlaced) {
    indices.assign(static_cast<size_t>(width) * height, 0);
    if (interlaced) {
        // Interlaced rows are stored in four passes. With a height of 10 they arrive as 0, 8, then
        // 4, then 2, 6, then 1, 3, 5, 7, 9, and each is written straight to its display row.
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < height; y += kStep[pass])
                if (DGifGetLine(gif, &indices[static_cast<size_t>(y) * width], width) != GIF_OK)
                    return false;
        return true;
    }
    for (int y = 0; y < height; ++y)
        if (DGifGetLine(gif, &indices[static_cast<size_t>(y) * width], width) != GIF_OK)
            return false;
    return true;
}

// Reads the remaining sub-blocks until giflib hands back a null block. Stopping earlier would
// leave the next record read starting inside the extension.
bool skipExtension(GifFileType* gif, GifByteType* block) {
    while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
    return true;
}
}  // namespace

// Needs only the logical screen size, which giflib has read once the file is open, so no frame is
// decoded here.
std::optional<ImageHeader> GIFCodec::readHeader(const uint8_t* data, size_t size) {
    Input input;
    GifPtr gif = open(data, size, input);
    if (!gif) return std::nullopt;
    ImageHeader header;
    header.width = static_cast<size_t>(std::max(gif->SWidth, 0));
    header.height = static_cast<size_t>(std::max(gif->SHeight, 0));
    // Composed frames can have clear pixels whatever the palette holds, since the canvas starts
    // out transparent and a frame need not cover it.
    header.hasAlpha = true;
    return header;
}

std::optional<GIFCodec::Result> GIFCodec::decode(const uint8_t* data, size_t size,
                                                 const ImageDecodeOptions& options,
                                                 NSError* error) {
    Input input;
    GifPtr gif = open(data, size, input);
    if (!gif) {
        setImageError(error, kCGImageErrorDamaged, "not GIF data");
        return std::nullopt;
    }
    Result result;
    size_t width = static_cast<size_t>(std::max(gif->SWidth, 0));
    size_t height = static_cast<size_t>(std::max(gif->SHeight, 0));
    std::vector<uint8_t> canvas, previous;
    std::vector<GifByteType> indices;
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    bool haveGcb = false;
    // What the previous frame asks to be done before the next one is drawn.
    int pendingDisposal = DISPOSAL_UNSPECIFIED;
    int prevLeft = 0, prevTop = 0, prevWidth = 0, prevHeight = 0;
    int64_t failure = 0;
    std::string failureText;

    for (bool done = false; !done;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK) {
            // A read that fails with all input consumed means the data was cut short; one that
            // fails earlier means the bytes themselves are bad.
            failure = input.offset >= input.size ? kCGImageErrorTruncated : kCGImageErrorDamaged;
            failureText = "GIF records unreadable";
            break;
        }
        switch (type) {
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) {
                    failure = kCGImageErrorDamaged;
                    failureText = "GIF extension unreadable";
                    done = true;
                    break;
                }
                // block[0] is the sub-block's length and its data starts at block + 1.
                if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                    haveGcb = DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK;
                }
                if (!skipExtension(gif.get(), block)) {
                    failure = kCGImageErrorTruncated;
                    failureText = "GIF extension cut";
                    done = true;
                }
                break;
            }
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif.get()) != GIF_OK) {
                    failure = kCGImageErrorDamaged;
                    failureText = "GIF frame header unreadable";
                    done = true;
                    break;
                }
                const GifImageDesc& desc = gif->Image;
                // The offset is added so that the whole frame fits: Left 10 and Width 100 give a
                // width of 110.
                if (width == 0 || height == 0) {  // no logical screen: use the first frame
                    width = static_cast<size_t>(std::max(desc.Left + desc.Width, 0));
                    height = static_cast<size_t>(std::max(desc.Top + desc.Height, 0));
                }
                const size_t frames = result.frames.size() + 1;
                // Checked before the canvas and indices are allocated. Dividing the limit avoids
                // multiplying by the frame count: with a limit of 1,000,000 and a 500 x 500
                // screen, frame 4 passes (250,000 each) and frame 5 is refused (200,000 each). The
                // frame's own size is checked apart, as it may exceed the screen.
                if (frames > kMaxFrames ||
                    !imageSizeAllowed(width, height, options.maxPixelCount) ||
                    width * height > options.maxPixelCount / frames ||
                    !imageSizeAllowed(static_cast<size_t>(std::max(desc.Width, 1)),
                                      static_cast<size_t>(std::max(desc.Height, 1)),
                                      options.maxPixelCount)) {
                    failure = kCGImageErrorTooLarge;
                    failureText = "GIF of " + std::to_string(width) + " x " +
                                  std::to_string(height) + " pixels in " + std::to_string(frames) +
                                  " frames is above the limit";
                    done = true;
                    break;
                }
                if (canvas.empty()) canvas.assign(width * height * 4, 0);
                // Dispose of the previous frame.
                if (pendingDisposal == DISPOSE_BACKGROUND) {
                    // The area is cleared to transparent, not to the file's background colour, and
                    // clipped to the canvas because a frame may reach past it.
                    for (int y = std::max(prevTop, 0);
                         y < std::min<int>(prevTop + prevHeight, height); ++y)
                        for (int x = std::max(prevLeft, 0);
                             x < std::min<int>(prevLeft + prevWidth, width); ++x)
                            std::memset(&canvas[(size_t(y) * width + x) * 4], 0, 4);
                } else if (pendingDisposal == DISPOSE_PREVIOUS && !previous.empty()) {
                    canvas = previous;
                }
                const int disposal = haveGcb ? gcb.DisposalMode : DISPOSAL_UNSPECIFIED;
                // Saved after the previous frame's disposal and before this frame is painted, so
                // restoring it removes this frame alone.
                if (disposal == DISPOSE_PREVIOUS) previous = canvas;

                if (desc.Width <= 0 || desc.Height <= 0 ||
                    !readIndices(gif.get(), indices, desc.Width, desc.Height, desc.Interlace)) {
                    failure =
                        input.offset >= input.size ? kCGImageErrorTruncated : kCGImageErrorDamaged;
                    failureText = "GIF frame data cut or damaged";
                    done = true;
                    break;
                }
                const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
                const int transparent = haveGcb ? gcb.TransparentColor : NO_TRANSPARENT_COLOR;
                for (int y = 0; y < desc.Height; ++y) {
                    const int cy = desc.Top + y;
                    if (cy < 0 || cy >= static_cast<int>(height)) continue;
                    for (int x = 0; x < desc.Width; ++x) {
                        const int cx = desc.Left + x;
                        if (cx < 0 || cx >= static_cast<int>(width)) continue;
                        const int index = indices[size_t(y) * desc.Width + x];
                        // A skipped pixel keeps what the canvas already shows there.
                        // NO_TRANSPARENT_COLOR is -1, which no index equals.
                        if (index == transparent || !map || index >= map->ColorCount) continue;
                        const GifColorType& c = map->Colors[index];
                        uint8_t* p = &canvas[(size_t(cy) * width + cx) * 4];
                        // Alpha is only ever 0 with zero colour or 255, so these values are
                        // already premultiplied.
                        p[0] = c.Blue;
                        p[1] = c.Green;
                        p[2] = c.Red;
                        p[3] = 255;
                    }
                }
                Frame frame;
                frame.image = CGImage::createWithPixels(width, height, canvas,
                                                        kCGImageAlphaPremultipliedFirst);
                // The delay is stored in hundredths of a second: 10 becomes 0.1.
                if (haveGcb) frame.delay = gcb.DelayTime / 100.0;
                result.frames.push_back(std::move(frame));
                // Carried out only when another image record arrives, so the last frame's disposal
                // never happens.
                pendingDisposal = disposal;
                prevLeft = desc.Left;
                prevTop = desc.Top;
                prevWidth = desc.Width;
                prevHeight = desc.Height;
                // A control block applies to one frame only. gcb keeps its old values, so this
                // flag is what stops the next frame from reusing them.
                haveGcb = false;
                break;
            }
            case TERMINATE_RECORD_TYPE:
                done = true;
                break;
            default:
                break;
        }
    }
    // A failure is reported only when no frame was completed; otherwise the finished frames are
    // returned and error is left untouched.
    if (result.frames.empty()) {
        setImageError(error, failure ? failure : kCGImageErrorDamaged,
                      failureText.empty() ? "GIF holds no frame" : failureText);
        return std::nullopt;
    }
    result.width = width;
    result.height = height;
    return result;
}
