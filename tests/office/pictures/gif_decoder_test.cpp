/*
 * Compares DecodeGif with gdk-pixbuf's loader on GIFs from the gif_fixture writer, and checks that
 * unreadable or oversized GIFs are refused. It also feeds the decoder thousands of randomly
 * damaged copies of one GIF. Every result must be either pixels with an empty problem, or a
 * problem with no pixels.
 */
#include "office/pictures/gif_decoder.h"

#include "gif_writer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orrindale::office {
namespace {

using namespace gif_fixture;

// What gdk-pixbuf makes of the same GIF, as RGBA.
std::vector<std::uint8_t> pixbufRgba(const std::vector<std::uint8_t>& gif, int& width,
                                     int& height) {
    // The bytes are written and the loader closed before the pixbuf is taken, so it is the
    // loader's first image. A load that fails leaves the pixbuf null.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, gif.data(), gif.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    std::vector<std::uint8_t> rgba;
    // -1 and empty rgba mark that gdk-pixbuf gave no picture.
    width = height = -1;
    if (pixbuf != nullptr) {
        width = gdk_pixbuf_get_width(pixbuf);
        height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        // Rows lie rowstride bytes apart, which may be more than width * channels.
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                // Three-channel pixbufs have no alpha, so their pixels are taken as opaque.
                rgba.insert(rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : guchar{255}});
            }
        }
    }
    g_object_unref(loader);
    return rgba;
}

// The first image of each GIF, as gdk-pixbuf's loader composes it: the same size, the same
// transparent pixels, the same colour in every other.
TEST(DecodeGif, GivesTheFirstImageAsGdkPixbufDoes) {
    // Each case covers one path: a transparent index, all four interlace passes across 19 rows,
    // local colours, a frame placed inside a larger screen, and a second image that must not
    // change the first.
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
        // Alpha must match for every pixel; colour only where gdk-pixbuf's pixel shows.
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
    // The screen is 20,000,000 pixels, over the 16,000,000 limit, although its image is only 2 x
    // 2.
    std::vector<std::uint8_t> huge = writeGif(5000, 4000, kColors, {fullFrame(2, 2, 5)});
    // 13 + 3 * 8 keeps the header, the screen descriptor and the eight-entry colour table, and
    // nothing after them.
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
        // The check passes only when the reason starts with the expected text.
        EXPECT_EQ(decoded.problem.rfind(c.problem, 0), 0u) << c.name << ": " << decoded.problem;
        EXPECT_TRUE(decoded.rgba.empty()) << c.name;
    }
}

// Damaged GIFs, a byte changed here and there or cut anywhere: each gives a picture of the
// size it claims or a reason, and nothing is read or written out of bounds (the sanitizer
// build checks that).
TEST(DecodeGif, SurvivesDamagedGifs) {
    // Interlaced and transparent, so damage can land in the extension as well as in rows that are
    // stored out of order. The 9 x 11 frame lies on a 12 x 12 screen.
    Frame interlaced = fullFrame(9, 11, 5);
    interlaced.interlaced = true;
    interlaced.transparent = 2;
    const std::vector<std::uint8_t> gif = writeGif(12, 12, kColors, {interlaced});
    // The fixed seed makes every run damage the same bytes in the same way, so a failure repeats.
    std::mt19937 random(5);
    int pictures = 0, reasons = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> damaged = gif;
        // One to four changes, each setting a random byte to a random value.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
        }
        // Every third round is also cut to a random length below the full size, which may be zero.
        if (round % 3 == 0) {
            damaged.resize(random() % damaged.size());
        }
        const DecodedGif decoded = DecodeGif(damaged, PictureLimits{});
        if (decoded.problem.empty()) {
            ++pictures;
            // A picture must hold exactly four bytes for each pixel of the size it gives; the
            // width is widened to size_t before multiplying.
            ASSERT_EQ(decoded.rgba.size(),
                      static_cast<std::size_t>(decoded.width) * decoded.height * 4);
        } else {
            ++reasons;
            ASSERT_TRUE(decoded.rgba.empty());
        }
    }
    // Both counts above zero show that the damage led to both outcomes.
    EXPECT_GT(pictures, 0);
    EXPECT_GT(reasons, 0);
}

}  // namespace
}  // namespace orrindale::office
