/*
 * Checks DecodeGif against gdk-pixbuf's loader on GIFs built here with giflib's encoder, and
 * checks that unreadable or oversized GIFs are refused with a reason and no pixels. writeGif turns
 * a screen size, a global palette and a list of Frame descriptions into GIF bytes, and fullFrame
 * fills a Frame with a repeating index pattern. pixbufRgba decodes the same bytes with gdk-pixbuf
 * into RGBA, so the two results can be compared pixel by pixel. Each test builds its GIFs first,
 * then decodes each one with default PictureLimits.
 */
#include "office/gif_decoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orrindale::office {
namespace {

// A GIF written with giflib's own encoder: a screen, then images, each with its place, its
// colour indexes row by row, and optionally its own colours, transparent index or interlacing.
struct Frame {
    // The image's place on the screen and its size. indexes must hold width * height entries, row
    // by row, because writeGif takes one row of width entries at a time.
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<GifPixelType> indexes;
    std::vector<GifColorType> localColors;
    // NO_TRANSPARENT_COLOR leaves out the graphics control extension; any other value is written
    // as this image's transparent colour index.
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlaced = false;
};

// Output callback for EGifOpen. UserData is the vector given to EGifOpen, and each block giflib
// writes is appended to it; returning length reports every byte as written.
int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// GIF colour tables hold a power of two entries, so the size doubles from 2 until every colour
// fits, and the rest is padded with black: 5 colours give 8 entries, 3 give 4, and 1 or 2 give 2.
ColorMapObject* colorMap(const std::vector<GifColorType>& colors) {
    int size = 2;
    while (size < static_cast<int>(colors.size())) {
        size *= 2;
    }
    std::vector<GifColorType> padded = colors;
    padded.resize(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    return GifMakeMapObject(size, padded.data());
}

std::vector<std::uint8_t> writeGif(int screenWidth, int screenHeight,
                                   const std::vector<GifColorType>& colors,
                                   const std::vector<Frame>& frames) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    // true asks for the GIF89a version, whose graphics control extension carries the transparent
    // index.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = colorMap(colors);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global);
    GifFreeMapObject(global);
    for (const Frame& f : frames) {
        if (f.transparent != NO_TRANSPARENT_COLOR) {
            // The extension is written before the image descriptor so that it applies to this
            // image.
            GraphicsControlBlock control{};
            control.TransparentColor = f.transparent;
            GifByteType block[4];
            const std::size_t length = EGifGCBToExtension(&control, block);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
        }
        // A frame without colours of its own passes nullptr, so the screen's colours apply to it.
        ColorMapObject* local = f.localColors.empty() ? nullptr : colorMap(f.localColors);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
        GifFreeMapObject(local);
        // giflib takes an interlaced image's rows in the order they are sent.
        std::vector<int> rows;
        // Interlaced rows are sent in the four GIF passes. With height 19, pass one sends rows 0,
        // 8, 16; pass two 4, 12; pass three 2, 6, 10, 14, 18; and pass four the odd rows 1 to 17.
        if (f.interlaced) {
            for (int pass = 0; pass < 4; ++pass) {
                static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
                for (int y = kStart[pass]; y < f.height; y += kStep[pass]) {
                    rows.push_back(y);
                }
            }
        } else {
            for (int y = 0; y < f.height; ++y) {
                rows.push_back(y);
            }
        }
        for (int y : rows) {
            // Row y is the slice [y * width, (y + 1) * width) of the indexes; with width 5, row 2
            // is entries 10 to 14.
            std::vector<GifPixelType> line(f.indexes.begin() + y * f.width,
                                           f.indexes.begin() + (y + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    EGifCloseFile(gif, &error);
    return out;
}

// The index of pixel i is (i * 7 + row) % colors, so neighbours differ and each row's pattern
// shifts. With width 4 and 5 colours, row 0 is 0, 2, 4, 1 and row 1 is 4, 1, 3, 0.
Frame fullFrame(int width, int height, int colors) {
    Frame f;
    f.width = width;
    f.height = height;
    for (int i = 0; i < width * height; ++i) {
        f.indexes.push_back(static_cast<GifPixelType>((i * 7 + i / width) % colors));
    }
    return f;
}

// What gdk-pixbuf makes of the same GIF, as RGBA.
std::vector<std::uint8_t> pixbufRgba(const std::vector<std::uint8_t>& gif, int& width,
                                     int& height) {
    // All bytes are written and the loader is closed before the pixbuf is asked for, so it holds
    // the loader's finished first image. Errors are not collected; a failed load simply gives no
    // pixbuf.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, gif.data(), gif.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    std::vector<std::uint8_t> rgba;
    // When gdk-pixbuf produced nothing, width and height stay -1 and rgba stays empty, which then
    // fails the size assertions.
    width = height = -1;
    if (pixbuf != nullptr) {
        width = gdk_pixbuf_get_width(pixbuf);
        height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        // Rows lie stride bytes apart, which can be more than width * channels, so each pixel is
        // addressed from the start of its row.
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                // A pixbuf without alpha has three channels, and its pixels count as fully opaque.
                rgba.insert(rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : guchar{255}});
            }
        }
    }
    g_object_unref(loader);
    return rgba;
}

const std::vector<GifColorType> kColors = {
    {255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {250, 250, 250}, {17, 34, 51}};

// The first image of each GIF, as gdk-pixbuf's loader composes it: the same size, the same
// transparent pixels, the same colour in every other.
TEST(DecodeGif, GivesTheFirstImageAsGdkPixbufDoes) {
    // One case per path: transparent index 3; 19 rows, so every interlace pass has rows; three
    // colours of the frame's own; a 2 x 3 frame at (3, 1) on a 6 x 5 screen, leaving screen around
    // it; and two images, of which only the first is compared.
    Frame transparent = fullFrame(6, 4, 5);
    transparent.transparent = 3;
    Frame interlaced = fullFrame(5, 19, 5);
    interlaced.interlaced = true;
    Frame ownColors = fullFrame(4, 4, 3);
    ownColors.localColors = {{1, 2, 3}, {200, 100, 50}, {9, 9, 9}};
    Frame placed = fullFrame(2, 3, 5);
    placed.left = 3;
    placed.top = 1;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> gif;
    };
    const std::vector<Case> cases = {
        {"opaque", writeGif(7, 3, kColors, {fullFrame(7, 3, 5)})},
        {"one pixel", writeGif(1, 1, kColors, {fullFrame(1, 1, 5)})},
        {"a transparent colour", writeGif(6, 4, kColors, {transparent})},
        {"interlaced", writeGif(5, 19, kColors, {interlaced})},
        {"colours of its own", writeGif(4, 4, kColors, {ownColors})},
        {"smaller than its screen", writeGif(6, 5, kColors, {placed})},
        {"two images", writeGif(4, 4, kColors, {fullFrame(4, 4, 2), fullFrame(4, 4, 5)})},
    };
    for (const Case& c : cases) {
        const DecodedGif decoded = DecodeGif(c.gif, PictureLimits{});
        ASSERT_EQ(decoded.problem, "") << c.name;
        int width = 0, height = 0;
        const std::vector<std::uint8_t> expected = pixbufRgba(c.gif, width, height);
        ASSERT_EQ(decoded.width, width) << c.name;
        ASSERT_EQ(decoded.height, height) << c.name;
        int differing = 0;
        // Alpha is compared for every pixel, but colour only where gdk-pixbuf's pixel is not fully
        // transparent, since that colour does not show.
        for (std::size_t i = 0; i < expected.size(); i += 4) {
            const bool seen = expected[i + 3] != 0;
            differing +=
                decoded.rgba[i + 3] != expected[i + 3] ||
                        (seen && !std::equal(expected.begin() + i, expected.begin() + i + 3,
                                             decoded.rgba.begin() + i))
                    ? 1
                    : 0;
        }
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST(DecodeGif, RefusesWhatItCannotReadOrMayNotDecode) {
    const std::vector<std::uint8_t> gif = writeGif(7, 3, kColors, {fullFrame(7, 3, 5)});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string problem;  // how it begins
    };
    // 5000 x 4000 is 20,000,000 screen pixels, above the 16,000,000 the reason names, even though
    // the only image is 2 x 2.
    std::vector<std::uint8_t> huge = writeGif(5000, 4000, kColors, {fullFrame(2, 2, 5)});
    // "no image" ends after the 13 bytes of header and screen descriptor and the 8 three-byte
    // entries of the global colour table, just before the first image.
    const std::vector<Case> cases = {
        {"cut short", std::vector<std::uint8_t>(gif.begin(), gif.begin() + 40),
         "it could not be read ("},
        {"no image", std::vector<std::uint8_t>(gif.begin(), gif.begin() + 13 + 3 * 8),
         "it could not be read ("},
        {"nothing", {}, "it could not be read ("},
        {"a screen of 20 million pixels", huge,
         "its 5000 x 4000 pixels are more than the 16,000,000"},
    };
    for (const Case& c : cases) {
        const DecodedGif decoded = DecodeGif(c.bytes, PictureLimits{});
        // rfind at position 0 finds the text only at the start, so this checks that the reason
        // begins with it.
        EXPECT_EQ(decoded.problem.rfind(c.problem, 0), 0u) << c.name << ": " << decoded.problem;
        EXPECT_TRUE(decoded.rgba.empty()) << c.name;
    }
}

}  // namespace
}  // namespace orrindale::office
