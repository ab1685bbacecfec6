/*
 * Tests EncodePng by building each case's RGB or RGBA pixels from a per-pixel function, laying
 * them out with padding after each row, encoding them, then reading the PNG's colour-type byte and
 * decoding it with gdk-pixbuf to compare every pixel. Each EncoderCase sets the size, layout and
 * colours and names the colour type expected. A separate test checks that a one-channel image is
 * refused with a message and no output.
 */
#include "office/pictures/png_encoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orrindale::office {
namespace {

// RGBA of every pixel, row by row.
using Rgba = std::vector<std::uint32_t>;

// The image's pixels at `channels` bytes each, with `padding` unused bytes after every row.
std::vector<std::uint8_t> laidOut(const Rgba& pixels, int width, int channels, int padding) {
    // Byte c of a pixel is bits 8c and up, so 0xFF3366CC at 3 channels lays out as CC 66 33 and
    // the alpha byte is dropped.
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (int c = 0; c < channels; ++c) {
            bytes.push_back(std::uint8_t(pixels[i] >> (8 * c)));
        }
        // After every width-th pixel the row gets its padding, e.g. width 17, 3 channels, padding
        // 3 gives 54-byte rows, matching the rowBytes the test sets.
        if ((i + 1) % std::size_t(width) == 0) {
            bytes.insert(bytes.end(), std::size_t(padding), 0xEE);
        }
    }
    return bytes;
}

// Returns pixels packed like Rgba, or empty when no pixbuf is produced, which then fails the
// comparison.
Rgba decoded(const std::vector<std::uint8_t>& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    Rgba out;
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
        for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
            // Rows start at multiples of the rowstride, which may exceed width times channels.
            const guint8* p = rows + y * gdk_pixbuf_get_rowstride(pixbuf);
            for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x, p += channels) {
                out.push_back(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                              std::uint32_t(p[2]) << 16 |
                              (channels == 4 ? std::uint32_t(p[3]) << 24 : 0xFF000000u));
            }
        }
    }
    g_object_unref(loader);
    return out;
}

// Values of the PNG header's colour-type byte.
constexpr int kPalette = 3, kRgb = 2, kRgba = 6;  // PNG colour types

struct EncoderCase {
    const char* name;
    int width, height, channels, padding;
    std::function<std::uint32_t(int x, int y)> pixel;  // RGBA
    int colourType;
};

void PrintTo(const EncoderCase& c, std::ostream* os) {
    *os << c.name;
}

class EncodePngCases : public testing::TestWithParam<EncoderCase> {};

// The PNG holds exactly the pixels it was given, in the smallest form that holds them: a palette
// up to 256 colours (with their alpha where any is not opaque), no alpha channel when all are.
TEST_P(EncodePngCases, KeepsEveryPixelInTheSmallestForm) {
    const EncoderCase& c = GetParam();
    Rgba pixels;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // Three-channel layouts drop alpha and decode as opaque, so the expected pixels are
            // made opaque to match.
            pixels.push_back(c.pixel(x, y) | (c.channels == 3 ? 0xFF000000u : 0));
        }
    }
    const std::vector<std::uint8_t> bytes = laidOut(pixels, c.width, c.channels, c.padding);
    PixelImage image;
    image.width = c.width;
    image.height = c.height;
    image.channels = c.channels;
    image.rowBytes = std::size_t(c.width * c.channels + c.padding);
    image.pixels = bytes.data();
    std::vector<std::uint8_t> png;
    std::string error;

    ASSERT_TRUE(EncodePng(image, 3, png, error)) << error;

    // The colour type is byte 25: an 8-byte signature, the IHDR length and type (8 bytes), width
    // and height (8 bytes), then bit depth at 24.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], c.colourType);
    EXPECT_EQ(decoded(png), pixels);
}

// Colours as a GIF or clip art has them, and as a photo has them.
std::uint32_t fewColours(int x, int y) {
    // Two colours in 3-pixel-wide stripes that shift by one stripe per row; (4, 0) gives 4/3 = 1,
    // so white.
    return ((x / 3 + y) % 2 == 0 ? 0x3366CCu : 0xFFFFFFu) | 0xFF000000u;
}
std::uint32_t manyColours(int x, int y) {
    // Every (x, y) gives a distinct colour; 31 by 20 is 620 colours, more than a palette holds.
    return std::uint32_t(x * 7) | std::uint32_t(y * 5) << 8 | std::uint32_t(x + y) << 16 |
           0xFF000000u;
}

INSTANTIATE_TEST_SUITE_P(
    Images, EncodePngCases,
    testing::Values(
        EncoderCase{"FewColoursRgb", 17, 9, 3, 3, fewColours, kPalette},
        EncoderCase{"FewColoursOpaqueRgba", 17, 9, 4, 0, fewColours, kPalette},
        EncoderCase{"FewColoursSomeTransparent", 12, 5, 4, 4,
                    [](int x, int y) {
                        // Five colours in all: transparent black, and the two stripe colours both
                        // opaque and at alpha 0x80 in row 2.
                        return x < 4 ? 0x00000000u
                                     : fewColours(x, y) & (y == 2 ? 0x80FFFFFFu : ~0u);
                    },
                    kPalette},
        EncoderCase{"Exactly256Colours", 256, 2, 4, 0,
                    [](int x, int) { return std::uint32_t(x) << 8 | 0xFF000000u; }, kPalette},
        EncoderCase{"257Colours", 257, 2, 4, 0,
                    [](int x, int) { return std::uint32_t(x) << 4 | 0xFF000000u; }, kRgb},
        EncoderCase{"ManyColoursOpaqueRgba", 31, 20, 4, 8, manyColours, kRgb},
        EncoderCase{"ManyColoursRgb", 31, 20, 3, 1, manyColours, kRgb},
        EncoderCase{"ManyColoursTranslucent", 31, 20, 4, 0,
                    [](int x, int y) { return manyColours(x, y) & (x == 5 ? 0x40FFFFFFu : ~0u); },
                    kRgba},
        EncoderCase{"OnePixel", 1, 1, 4, 0, [](int, int) { return 0xFF0000FFu; }, kPalette}),
    [](const testing::TestParamInfo<EncoderCase>& param) { return param.param.name; });

// Pixels of another layout are refused with a reason, not read past their end.
TEST(EncodePng, RefusesPixelsOtherThanRgbOrRgba) {
    // One channel per pixel, which the encoder does not accept.
    const std::vector<std::uint8_t> grey(4 * 4, 0x80);
    PixelImage image;
    image.width = 4;
    image.height = 4;
    image.channels = 1;
    image.rowBytes = 4;
    image.pixels = grey.data();
    std::vector<std::uint8_t> png;
    std::string error;

    EXPECT_FALSE(EncodePng(image, 3, png, error));

    EXPECT_EQ(error, "only RGB and RGBA pixels are written");
    EXPECT_TRUE(png.empty());
}

}  // namespace
}  // namespace orrindale::office
