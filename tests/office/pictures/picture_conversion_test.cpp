/*
 * Tests the conversion of pictures to PNG. ConvertToPng is run on BMP, TIFF, SVG, GIF, damaged
 * input and text, with crops and pixel limits; PicturesToConvertIn is checked for its signature
 * search; and ConvertDocumentPictures must convert a ShapeDocument's pictures in place, putting a
 * framed note where one cannot be converted. Helpers build small inputs with gdk-pixbuf or as SVG
 * text, and read results back with gdk-pixbuf's loader for their size and edge colours. PixbufLog
 * turns any gdk-pixbuf warning during a test into a failure.
 */
#include "office/pictures/picture_conversion.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_writer.h"
#include "pubwriter/bitmap_picture.h"

namespace orrindale::office {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// A 4 x 3 single-colour bitmap without alpha, saved in the gdk-pixbuf format named by type, such
// as "bmp", "tiff" or "png". A failed save fails the test.
std::vector<std::uint8_t> smallBitmap(const char* type) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
    // gdk_pixbuf_fill takes 0xRRGGBBAA; a pixbuf without alpha has nothing for the last byte to
    // fill.
    gdk_pixbuf_fill(pixbuf, 0x66CC33FF);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr));
    g_object_unref(pixbuf);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

// An SVG whose declared size is width x height, drawn as one filled rectangle, so its size is all
// the conversion has to go on.
std::vector<std::uint8_t> drawing(int width, int height) {
    return bytesOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                   "\" height=\"" + std::to_string(height) + "\"><rect width=\"" +
                   std::to_string(width) + "\" height=\"" + std::to_string(height) +
                   "\" fill=\"#3366cc\"/></svg>");
}

// Counts what gdk-pixbuf says on its log: a damaged picture must give an answer, not lines on
// the terminal.
struct PixbufLog {
    int messages = 0;
    guint handler = 0;
    // The handler receives this object's address and is removed in the destructor, so messages are
    // counted only while the log lives, and it must stay in place meanwhile.
    PixbufLog() {
        handler = g_log_set_handler(
            "GdkPixbuf",
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                        G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
                ++static_cast<PixbufLog*>(self)->messages;
                // Besides being counted, each message fails the test at once and shows its text.
                ADD_FAILURE() << "GdkPixbuf said: " << message;
            },
            this);
    }
    ~PixbufLog() { g_log_remove_handler("GdkPixbuf", handler); }
};

// Gives (-1, -1) when the bytes do not load as a picture.
std::pair<int, int> sizeOfPng(const std::vector<std::uint8_t>& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    std::pair<int, int> size{-1, -1};
    if (pixbuf != nullptr) {
        size = {gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
    }
    g_object_unref(loader);
    return size;
}

// A 4 x 2 bitmap, red on its left half and blue on its right, as BMP.
std::vector<std::uint8_t> halvesBitmap() {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 2);
    gdk_pixbuf_fill(pixbuf, 0xFF0000FF);
    // A sub-pixbuf shares its parent's pixels, so filling the right 2 x 2 paints the parent's
    // right half blue. Releasing it leaves those pixels as they are.
    GdkPixbuf* right = gdk_pixbuf_new_subpixbuf(pixbuf, 2, 0, 2, 2);
    gdk_pixbuf_fill(right, 0x0000FFFF);
    g_object_unref(right);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "bmp", nullptr, nullptr));
    g_object_unref(pixbuf);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

// The size of a PNG and the colours of its top row's first and last pixels, as 0xRRGGBB.
struct PngLooks {
    int width = -1, height = -1;
    // first and last are the top row's leftmost and rightmost pixels.
    unsigned first = 0, last = 0;
    bool operator==(const PngLooks&) const = default;
};
PngLooks looksOf(const std::vector<std::uint8_t>& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    PngLooks looks;
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
        looks.width = gdk_pixbuf_get_width(pixbuf);
        looks.height = gdk_pixbuf_get_height(pixbuf);
        // Only the top row is read, so the row stride is not needed, and pixel x starts at x *
        // channels.
        const guchar* row = gdk_pixbuf_get_pixels(pixbuf);
        const int step = gdk_pixbuf_get_n_channels(pixbuf);
        const auto rgb = [&](int x) {
            // Packs the three bytes as 0xRRGGBB: a pixel of 255, 0, 0 gives 0xFF0000.
            return unsigned(row[x * step]) << 16 | unsigned(row[x * step + 1]) << 8 |
                   row[x * step + 2];
        };
        looks.first = rgb(0);
        looks.last = rgb(looks.width - 1);
    }
    g_object_unref(loader);
    return looks;
}

// Publisher's crop: fractions of the picture cut off each side. A crop that would leave nothing
// and room left around a picture (negative crops) leave the picture whole.
TEST(ConvertToPng, CutsACroppedPicturesSidesOff) {
    constexpr unsigned red = 0xFF0000, blue = 0x0000FF;
    struct Case {
        const char* what;
        PictureCrop crop;
        PngLooks looks;
    };
    // Going by the cases, the values cut top, bottom, left and right. For example, {0, 0.5, 0.25,
    // 0.25} leaves one row of the 4 x 2 bitmap and columns 1 and 2, which are red then blue. Left
    // and right cuts of 0.6 each add up to more than the whole width, so the picture stays 4 x 2.
    const std::vector<Case> cases = {
        {"none", {}, {4, 2, red, blue}},
        {"right half", {0, 0, 0, 0.5}, {2, 2, red, red}},
        {"left half", {0, 0, 0.5, 0}, {2, 2, blue, blue}},
        {"bottom half and a quarter each side", {0, 0.5, 0.25, 0.25}, {2, 1, red, blue}},
        {"more than all", {0, 0, 0.6, 0.6}, {4, 2, red, blue}},
        {"room around it", {-0.1, -0.1, -0.1, -0.1}, {4, 2, red, blue}},
    };
    const std::vector<std::uint8_t> bitmap = halvesBitmap();
    for (const Case& c : cases) {
        // Default limits; only the crop changes from case to case.
        const PngConversion result = ConvertToPng(bitmap, {}, c.crop);
        ASSERT_TRUE(result.png.has_value()) << c.what << ": " << result.problem;
        EXPECT_EQ(looksOf(*result.png), c.looks) << c.what;
    }
}

struct ConversionCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // width -1 marks a case that must give no PNG.
    int width, height;    // of the PNG; -1 when there is none
    std::string problem;  // the start of the reason when there is none
};

TEST(ConvertToPng, ConvertsWithinTheLimitsAndSaysWhyNot) {
    const std::vector<std::uint8_t> bmp = smallBitmap("bmp");
    // The expected drawing sizes keep each drawing's shape: square, or four to one (4098 / 1024 is
    // about 40000 / 10000). The claimed bitmap is 30000 x 30000 = 900,000,000 pixels, over the
    // 16,000,000 limit.
    const std::vector<ConversionCase> cases = {
        {"a small BMP", bmp, 4, 3, ""},
        {"a small TIFF", smallBitmap("tiff"), 4, 3, ""},
        {"a drawing of 20000 x 20000 pixels, drawn smaller", drawing(20000, 20000), 2049, 2049, ""},
        {"a drawing of 40000 x 10000 pixels, drawn smaller", drawing(40000, 10000), 4098, 1024, ""},
        {"a bitmap claiming 30000 x 30000 pixels",
         pubwriter::runLengthBitmap(30000, 30000, {200, 0, 0}), -1, -1,
         "its 30000 x 30000 pixels are more than the 16,000,000 this program converts"},
        {"a bitmap cut short", std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 30), -1, -1,
         "it could not be read ("},
        {"text", bytesOf("just some text, renamed\n"), -1, -1, "it could not be read ("},
        {"nothing", {}, -1, -1, "it could not be read ("},
    };
    // Installed before any conversion, so every conversion here is covered; the final check
    // requires no messages at all.
    PixbufLog log;
    for (const ConversionCase& c : cases) {
        const PngConversion result = ConvertToPng(c.bytes);
        // An expected failure must give no PNG and a reason that starts with the expected text.
        if (c.width < 0) {
            EXPECT_FALSE(result.png.has_value()) << c.name;
            EXPECT_EQ(result.problem.rfind(c.problem, 0), 0u) << c.name << ": " << result.problem;
            continue;
        }
        ASSERT_TRUE(result.png.has_value()) << c.name << ": " << result.problem;
        // The bytes must really be PNG, not the input passed through unchanged.
        EXPECT_EQ(StoredPictureFormatOf(*result.png), StoredPictureFormat::Png) << c.name;
        EXPECT_EQ(sizeOfPng(*result.png), std::make_pair(c.width, c.height)) << c.name;
    }
    EXPECT_EQ(log.messages, 0);
}

TEST(ConvertToPng, ABitmapLargerThanASheetNeedsIsKeptSmaller) {
    PictureLimits limits;
    // 12 pixels exceed the limit of 3, and the expected 2 x 1 result has 2.
    limits.maxStoredPixels = 3;  // the 4 x 3 bitmap has 12
    const PngConversion result = ConvertToPng(smallBitmap("bmp"), limits);
    ASSERT_TRUE(result.png.has_value()) << result.problem;
    EXPECT_EQ(sizeOfPng(*result.png), std::make_pair(2, 1));
}

// GIFs take the GIF module's way; one it leaves (cut short, or to be scaled down) the general
// converter's, with the same outcome as before that module existed.
TEST(ConvertToPng, GifsAreConvertedWhicheverWayTheyTake) {
    using namespace gif_fixture;
    const std::vector<std::uint8_t> gif = writeGif(4, 3, kColors, {fullFrame(4, 3, 5)});
    PixbufLog log;
    const PngConversion whole = ConvertToPng(gif);
    ASSERT_TRUE(whole.png.has_value()) << whole.problem;
    EXPECT_EQ(sizeOfPng(*whole.png), std::make_pair(4, 3));
    PictureLimits small;
    // The same limit of 3 pixels that scales the BMP must bring the 12-pixel GIF down to 2 x 1
    // too.
    small.maxStoredPixels = 3;
    const PngConversion scaled = ConvertToPng(gif, small);
    ASSERT_TRUE(scaled.png.has_value()) << scaled.problem;
    EXPECT_EQ(sizeOfPng(*scaled.png), std::make_pair(2, 1));
    // Only the first 30 bytes, so the GIF cannot be read by either path.
    const PngConversion cut = ConvertToPng({gif.begin(), gif.begin() + 30});
    EXPECT_FALSE(cut.png.has_value());
    EXPECT_EQ(cut.problem.rfind("it could not be read (", 0), 0u) << cut.problem;
}

// Every picture is labelled image/wmf whatever its bytes, so the expected outcomes differ by the
// bytes alone.
Shape pictureShape(std::vector<std::uint8_t> bytes, Box box) {
    Shape s;
    s.type = ShapeType::Picture;
    s.box = box;
    s.picture = Picture{"image/wmf", std::move(bytes), {}};
    return s;
}

// A document whose bytes hold a GIF or TIFF signature is guessed to hold a picture to convert,
// and which converter it needs.
TEST(PicturesToConvertIn, LooksForTheSignaturesOfBitmapsToConvert) {
    // 300 filler bytes around each signature, so signatures must be found away from the start of
    // the document.
    const std::string around(300, 'x');
    struct Case {
        std::string bytes;
        bool gif, other;
    };
    // "GIF" without its version and "II*" without its zero byte match nothing. "MM\0*" counts as
    // much as "II*\0", and one document may set both flags.
    const Case cases[] = {
        {around + "GIF89a" + around, true, false},
        {around + "GIF87a", true, false},
        {around + std::string("II*\0", 4) + around, false, true},
        {std::string("MM\0*", 4) + around + "GIF89a", true, true},
        {around + "GIF" + around + "II*" + around, false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        const PicturesToConvert found = PicturesToConvertIn(bytesOf(c.bytes));
        // The size identifies the case, because the bytes contain zero bytes and long filler.
        EXPECT_EQ(found.gif, c.gif) << c.bytes.size();
        EXPECT_EQ(found.other, c.other) << c.bytes.size();
    }
    // A PNG's own signature must match neither kind.
    const PicturesToConvert png = PicturesToConvertIn(smallBitmap("png"));
    EXPECT_FALSE(png.gif || png.other);
}

// Pictures the workbook stores as they are stay untouched; others become PNG; one that cannot
// be converted, also inside a group, gives way to a framed note in its place.
TEST(ConvertDocumentPictures, ConvertsOrLeavesOutWithANote) {
    const std::vector<std::uint8_t> png = smallBitmap("png");
    ShapeDocument document;
    // The picture that cannot be converted sits inside a group on the second page, so groups and
    // page numbering are both exercised.
    document.pages.resize(2);
    document.pages[0].shapes.push_back(pictureShape(png, {1, 2, 3, 4}));
    document.pages[0].shapes.push_back(pictureShape(smallBitmap("bmp"), {5, 6, 7, 8}));
    Shape group;
    group.type = ShapeType::Group;
    group.children.push_back(
        pictureShape(pubwriter::runLengthBitmap(30000, 30000, {0, 0, 0}), {9, 10, 11, 12}));
    document.pages[1].shapes.push_back(group);

    const std::vector<std::string> notes = ConvertDocumentPictures(document);

    // Only the failed picture gives a note, and its page is counted from 1: index 1 is "page 2".
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "page 2: picture left out: its 30000 x 30000 pixels are more than the "
                         "16,000,000 this program converts"}));
    // A PNG is kept byte for byte, while the BMP becomes a 4 x 3 PNG.
    EXPECT_EQ(document.pages[0].shapes[0].picture->bytes, png);
    EXPECT_EQ(document.pages[0].shapes[1].picture->mimeType, "image/png");
    EXPECT_EQ(sizeOfPng(document.pages[0].shapes[1].picture->bytes), std::make_pair(4, 3));
    // The note takes the picture's place among the group's children and keeps its box.
    const Shape& note = document.pages[1].shapes[0].children.at(0);
    EXPECT_EQ(note.type, ShapeType::TextBox);
    EXPECT_FALSE(note.picture.has_value());
    EXPECT_EQ(note.box, (Box{9, 10, 11, 12}));
    // A line is set, which gives the note its frame.
    EXPECT_TRUE(note.line.has_value());
    ASSERT_EQ(note.paragraphs.size(), 1u);
    EXPECT_EQ(note.paragraphs[0].runs.at(0).text,
              "Picture left out: its 30000 x 30000 pixels are more than the 16,000,000 this "
              "program converts.");
}

}  // namespace
}  // namespace orrindale::office
