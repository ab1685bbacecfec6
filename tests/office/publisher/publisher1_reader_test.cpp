// Publisher 1.0 documents written in memory by the project's writer, read back by the reader
// the worker uses beside libmspub.
#include "office/publisher/publisher1_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "office/publisher/shape_painter.h"
#include "pubwriter/document.h"
#include "pubwriter/publisher1_file.h"

namespace orrindale::office {
namespace {

namespace pw = orrindale::pubwriter;

constexpr std::int64_t kInch = pw::kEmuPerInch;

std::vector<std::uint8_t> twoPageDocument() {
    pw::Document document(8 * kInch + kInch / 2, 11 * kInch);
    document.setLayout(pw::Layout::Publisher1);
    document.addPage();
    document.addPage();
    document.addTextBox(pw::Parent::page(0), {kInch, kInch, 4 * kInch, kInch}, {{"First page", {}}},
                        pw::Color{255, 255, 0});
    document.addRectangle(pw::Parent::page(1), {kInch, 2 * kInch, kInch, kInch},
                          pw::Color{0, 0, 255}, pw::Border{0.5, {}});
    document.addTextBox(pw::Parent::page(1), {kInch, 4 * kInch, 2 * kInch, kInch},
                        {{"Page XX of two", {}}});
    return pw::buildPublisher1File(document);
}

std::vector<ShapeClip> paint(const std::vector<std::uint8_t>& bytes, bool* read = nullptr) {
    ShapePainter painter;
    const bool ok = PaintPublisher1Document(bytes, painter);
    if (read != nullptr) {
        *read = ok;
    }
    return painter.takePages();
}

std::string textOf(const Shape& shape) {
    std::string text;
    for (const Paragraph& paragraph : shape.paragraphs) {
        for (const TextRun& run : paragraph.runs) {
            text += run.text;
        }
    }
    return text;
}

TEST(Publisher1Reader, ReadsEveryPageWithItsShapesInPlace) {
    bool read = false;
    const std::vector<ShapeClip> pages = paint(twoPageDocument(), &read);
    ASSERT_TRUE(read);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].pageWidthPt, 612);
    ASSERT_EQ(pages[0].shapes.size(), 1u);
    EXPECT_EQ(textOf(pages[0].shapes[0]), "First page");
    EXPECT_EQ(pages[0].shapes[0].box, (Box{72, 72, 288, 72}));
    EXPECT_EQ(pages[0].shapes[0].fill, (Color{255, 255, 0}));
    ASSERT_EQ(pages[1].shapes.size(), 2u);
    EXPECT_EQ(pages[1].shapes[0].box, (Box{72, 144, 72, 72}));
    EXPECT_EQ(pages[1].shapes[0].lineWidthPt, 0.5);
}

// Publisher 1.0 keeps a page number in the text as '#' and 0x05: it shows the number of the page
// the text is on.
TEST(Publisher1Reader, APageNumberShowsThePagesNumber) {
    std::vector<std::uint8_t> bytes = twoPageDocument();
    const std::string marker = "XX";
    auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    ASSERT_NE(at, bytes.end());
    at[0] = '#';
    at[1] = 0x05;
    const std::vector<ShapeClip> pages = paint(bytes);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[1].shapes.size(), 2u);
    EXPECT_EQ(textOf(pages[1].shapes[1]), "Page 2 of two");
}

// A damaged document is refused as a whole or read as far as it goes; it never reads outside
// the bytes (the sanitizer run checks that) and a refused one paints nothing.
TEST(Publisher1Reader, DamagedDocumentsNeverReadPastTheirBytes) {
    const std::vector<std::uint8_t> whole = twoPageDocument();
    int refused = 0;
    for (std::size_t size = 0; size < whole.size(); size += 7) {
        bool read = true;
        const std::vector<std::uint8_t> cut(whole.begin(),
                                            whole.begin() + static_cast<std::ptrdiff_t>(size));
        const std::vector<ShapeClip> pages = paint(cut, &read);
        if (!read) {
            ++refused;
            EXPECT_TRUE(pages.empty()) << size;
        }
    }
    EXPECT_GT(refused, 0);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
            std::vector<std::uint8_t> changed = whole;
            changed[i] = value;
            bool read = true;
            const std::vector<ShapeClip> pages = paint(changed, &read);
            if (!read) {
                EXPECT_TRUE(pages.empty()) << i;
            }
        }
    }
}

}  // namespace
}  // namespace orrindale::office
