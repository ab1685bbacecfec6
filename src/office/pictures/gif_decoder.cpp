/*
 * Decodes the first image of a GIF held in memory into an RGBA canvas with giflib. DecodeGif opens
 * the data through readBytes, with a Source cursor as giflib's user data. It then walks the
 * records up to the first image descriptor, keeping the transparent index from any graphics
 * control extension on the way. It checks the canvas size against the limits and reads the rows,
 * in interlaced order when the image says so. Each failure returns early with a problem text from
 * unreadable, and GifCloser closes the giflib handle on every return path.
 */
#include "office/pictures/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace orrindale::office {

namespace {

// Read cursor for readBytes: `at` counts the bytes already handed to giflib and never passes the
// vector's size.
struct Source {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

// giflib's input callback copies up to `wanted` bytes from the cursor and returns how many it
// gave, which is 0 once the data is used up.
int readBytes(GifFileType* gif, GifByteType* into, int wanted) {
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t left = source->bytes->size() - source->at;
    // With 10 bytes left and wanted 256, n is 10; a negative wanted counts as 0, so nothing is
    // copied.
    const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(wanted, 0)));
    if (n > 0) {
        std::memcpy(into, source->bytes->data() + source->at, n);
    }
    source->at += n;
    return static_cast<int>(n);
}

// Deleter for the unique_ptr, so DGifCloseFile runs on every return path; its error code is
// ignored.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// When GifErrorString gives no text for the code, a fixed fallback goes into the report instead.
std::string unreadable(int error) {
    const char* text = GifErrorString(error);
    return std::string("it could not be read (") + (text != nullptr ? text : "damaged GIF") + ")";
}

}  // namespace

DecodedGif DecodeGif(const std::vector<std::uint8_t>& bytes, const PictureLimits& limits) {
    DecodedGif out;
    Source source{&bytes};
    int error = 0;
    // On failure the handle is null and `error` holds giflib's reason, which goes into the
    // problem.
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, readBytes, &error));
    if (!gif) {
        out.problem = unreadable(error);
        return out;
    }
    // Applies to the image that follows; stays NO_TRANSPARENT_COLOR when no graphics control
    // extension comes before it.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            out.problem = unreadable(gif->Error);
            return out;
        }
        // Reaching the trailer before any image descriptor leaves nothing to decode.
        if (record == TERMINATE_RECORD_TYPE) {
            out.problem = "it could not be read (a GIF without an image)";
            return out;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
                out.problem = unreadable(gif->Error);
                return out;
            }
            // Every sub-block must be read to reach the next record. block[0] is a sub-block's
            // length and its data follows. A later graphics control block overrides an earlier
            // one.
            while (block != nullptr) {
                GraphicsControlBlock control;
                if (code == GRAPHICS_EXT_FUNC_CODE &&
                    DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                    transparent = control.TransparentColor;
                }
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    out.problem = unreadable(gif->Error);
                    return out;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            out.problem = unreadable(gif->Error);
            return out;
        }
        // Only the first image is decoded; any later frames are never read.
        break;
    }
    const GifImageDesc& image = gif->Image;
    // The image's local colour table wins over the global one.
    const ColorMapObject* colors = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
    if (colors == nullptr || image.Width <= 0 || image.Height <= 0 || image.Left < 0 ||
        image.Top < 0) {
        out.problem = "it could not be read (a GIF image without colours or size)";
        return out;
    }
    // The canvas is the logical screen, grown to fit an image that overhangs it: a 100x50 screen
    // with a 40-wide image at Left 80 gives a width of 120.
    const int width = std::max(gif->SWidth, image.Left + image.Width);
    const int height = std::max(gif->SHeight, image.Top + image.Height);
    // The product is taken in 64 bits, so width * height cannot overflow before the comparison.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels > limits.maxDecodedPixels) {
        out.problem = TooManyPixelsProblem(width, height, limits);
        return out;
    }
    // Zero-filled, so any pixel the image does not set stays fully transparent.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pixels) * 4, 0);
    std::vector<GifPixelType> line(static_cast<std::size_t>(image.Width));
    // Interlaced images send every 8th row from row 0, then from 4, every 4th from 2, every
    // 2nd from 1.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = image.Interlace ? kStart[pass] : 0;
        const int step = image.Interlace ? kStep[pass] : 1;
        // For an interlaced image 10 rows high the passes read rows 0 and 8, then 4, then 2 and 6,
        // then 1, 3, 5, 7 and 9: each row exactly once.
        for (int y = start; y < image.Height; y += step) {
            if (DGifGetLine(gif.get(), line.data(), image.Width) == GIF_ERROR) {
                out.problem = unreadable(gif->Error);
                return out;
            }
            // The row starts at the image's offset on the canvas, 4 bytes per pixel.
            std::uint8_t* row = rgba.data() + (static_cast<std::size_t>(image.Top + y) * width +
                                               static_cast<std::size_t>(image.Left)) *
                                                  4;
            for (int x = 0; x < image.Width; ++x, row += 4) {
                const int index = line[static_cast<std::size_t>(x)];
                // An index past the colour table's size is also left transparent, so Colors is
                // never read beyond ColorCount.
                if (index == transparent || index >= colors->ColorCount) {
                    continue;  // left transparent
                }
                const GifColorType& c = colors->Colors[index];
                row[0] = c.Red;
                row[1] = c.Green;
                row[2] = c.Blue;
                row[3] = 255;
            }
        }
    }
    // Width, height and pixels are set only here, after every row was read; every early return
    // leaves them empty.
    out.width = width;
    out.height = height;
    out.rgba = std::move(rgba);
    return out;
}

}  // namespace orrindale::office
