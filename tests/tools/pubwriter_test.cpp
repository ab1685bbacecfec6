// The writer's library: documents built in code and from descriptions, read back with libmspub.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pubwriter/contents_stream.h"
#include "pubwriter/description.h"
#include "pubwriter/document.h"
#include "pubwriter/pub_file.h"
#include "pubwriter/wmf_picture.h"
#include "tools/contents_reader.h"
#include "test_doubles/temp_folder.h"
#include "tools/drawing_recorder.h"

namespace orrindale::testing {
namespace {

using namespace orrindale::pubwriter;

// Every Box, page size and line end in these tests is in EMUs, so kInch scales figures given in
// inches; sizes given in millimetres use 36000 EMUs per millimetre, as 297 * 36000 for the long
// side of A4.
constexpr std::int64_t kInch = kEmuPerInch;

// Each test gets its own temporary folder, so files written by one test never meet those of
// another.
class PubWriterTest : public ::testing::Test {
  protected:

    // Writes `document` and reads it back; fails the test when libmspub refuses it.
    DrawingRecorder roundTrip(const Document& document, const std::string& name = "doc.pub") {
        // Callers can pass another name so that several round trips in one test write separate
        // files.
        const std::filesystem::path path = folder_ / name;
        writePubFile(document, path);
        DrawingRecorder recorder;
        // EXPECT_TRUE rather than ASSERT lets the recorder be returned even when reading fails;
        // callers then stop on their own ASSERT_EQ of the page count.
        EXPECT_TRUE(readWithLibmspub(path.string(), recorder));
        return recorder;
    }

    // temp_ must stay declared before folder_: members are initialised in declaration order, so
    // folder_ calls temp_.dir() only once the folder object exists.
    const test::TempFolder temp_;
    const std::filesystem::path folder_ = temp_.dir();
};

// Three pages are added but only two are read back: the empty middle page is not among the
// recorded pages, so the rectangle on page index 2 appears as pages[1].
TEST_F(PubWriterTest, PageSizeAndPositionsFollowTheDocument) {
    // A4 landscape: positions are stored from the page centre, so a size other than Letter
    // shows whether they come back from the top-left corner.
    Document document(297 * 36000, 210 * 36000);
    document.addPage();
    document.addPage();
    // addPage returns the new page's index counted from 0, so third is 2 and the rectangle goes on
    // the last page.
    const std::size_t third = document.addPage();
    // A Box is left, top, width, height: {1in, 2in, 3in, 0.5in} comes back as left 1, top 2, right
    // 1 + 3 = 4 and bottom 2 + 0.5 = 2.5 inches.
    document.addRectangle(Parent::page(third), {kInch, 2 * kInch, 3 * kInch, kInch / 2},
                          Color{0x12, 0x34, 0x56}, std::nullopt);
    // This box spans 0.25 to 2.25 inches across and 0.25 to 0.25 + 1 = 1.25 inches down, which the
    // left and bottom checks below confirm.
    document.addTextBox(Parent::page(0), {kInch / 4, kInch / 4, 2 * kInch, kInch}, {{"first", {}}});

    const DrawingRecorder recorder = roundTrip(document);
    ASSERT_EQ(recorder.pages.size(), 2u);
    // 297 mm / 25.4 is about 11.69 inches and 210 mm / 25.4 about 8.27 inches, so width and height
    // are not swapped.
    EXPECT_NEAR(recorder.pages[0].widthInches, 297 / 25.4, 1e-3);
    EXPECT_NEAR(recorder.pages[0].heightInches, 210 / 25.4, 1e-3);
    ASSERT_EQ(recorder.pages[0].items.size(), 1u);
    EXPECT_NEAR(recorder.pages[0].items[0].bounds.left, 0.25, 1e-3);
    EXPECT_NEAR(recorder.pages[0].items[0].bounds.bottom, 1.25, 1e-3);
    ASSERT_EQ(recorder.pages[1].items.size(), 1u);
    const RecordedItem& rectangle = recorder.pages[1].items[0];
    EXPECT_EQ(rectangle.fillColor, "#123456");
    EXPECT_NEAR(rectangle.bounds.left, 1.0, 1e-3);
    EXPECT_NEAR(rectangle.bounds.top, 2.0, 1e-3);
    EXPECT_NEAR(rectangle.bounds.right, 4.0, 1e-3);
    EXPECT_NEAR(rectangle.bounds.bottom, 2.5, 1e-3);
}

TEST_F(PubWriterTest, ParagraphStylesComeBackPerParagraph) {
    Document document(8 * kInch, 10 * kInch);
    document.addPage();
    TextStyle heading;
    heading.sizePoints = 24;
    heading.bold = true;
    heading.color = Color{0xC0, 0x00, 0x00};
    TextStyle note;
    note.sizePoints = 8.5;
    note.italic = true;
    // Each paragraph carries its own style; an empty TextStyle {} is the default, neither bold nor
    // italic, at the size the writer picks.
    document.addTextBox(Parent::page(0), {kInch, kInch, 5 * kInch, kInch},
                        {{"Heading", heading}, {"Body text", {}}, {"Small note", note}});
    // The second box starts with the heading style again, so its plain follow-up paragraph shows
    // that a style does not carry over to the next paragraph or box.
    document.addTextBox(Parent::page(0), {kInch, 3 * kInch, 5 * kInch, kInch},
                        {{"Second box", heading}, {"Plain", {}}});

    const DrawingRecorder recorder = roundTrip(document);
    ASSERT_EQ(recorder.pages.size(), 1u);
    ASSERT_EQ(recorder.pages[0].items.size(), 2u);
    const auto& first = recorder.pages[0].items[0].paragraphs;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].text, "Heading");
    EXPECT_NEAR(first[0].sizePoints, 24, 1e-6);
    EXPECT_TRUE(first[0].bold);
    EXPECT_FALSE(first[0].italic);
    // Colours come back as lowercase hex, so Color{0xC0, 0x00, 0x00} reads "#c00000".
    EXPECT_EQ(first[0].color, "#c00000");
    EXPECT_EQ(first[1].text, "Body text");
    EXPECT_FALSE(first[1].bold);
    EXPECT_EQ(first[2].text, "Small note");
    EXPECT_NEAR(first[2].sizePoints, 8.5, 1e-6);
    EXPECT_TRUE(first[2].italic);
    const auto& second = recorder.pages[0].items[1].paragraphs;
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].text, "Second box");
    EXPECT_NEAR(second[0].sizePoints, 24, 1e-6);
    EXPECT_EQ(second[1].text, "Plain");
    EXPECT_FALSE(second[1].bold);
}

TEST_F(PubWriterTest, LinesKeepTheirDirection) {
    Document document(8 * kInch, 10 * kInch);
    document.addPage();
    // The arguments are the two end points x1, y1, x2, y2, here (1in, 5in) to (4in, 2in); as page
    // y grows downwards, this line rises to the right. The Border is a width in points and a
    // colour.
    document.addLine(Parent::page(0), kInch, 5 * kInch, 4 * kInch, 2 * kInch,
                     Border{0.5, Color{0, 0, 0xFF}});
    // A second line with another width, 2.25 points, shows that widths are kept per line rather
    // than shared.
    document.addLine(Parent::page(0), kInch, 6 * kInch, 4 * kInch, 7 * kInch,
                     Border{2.25, Color{0, 0, 0}});

    const DrawingRecorder recorder = roundTrip(document);
    ASSERT_EQ(recorder.pages.size(), 1u);
    ASSERT_EQ(recorder.pages[0].items.size(), 2u);
    const auto& rising = recorder.pages[0].items[0];
    ASSERT_EQ(rising.points.size(), 2u);
    // Either end may come first; the line must join bottom-left to top-right.
    const auto low =
        rising.points[0].first < rising.points[1].first ? rising.points[0] : rising.points[1];
    const auto high =
        rising.points[0].first < rising.points[1].first ? rising.points[1] : rising.points[0];
    EXPECT_NEAR(low.first, 1.0, 1e-6);
    EXPECT_NEAR(low.second, 5.0, 1e-6);
    EXPECT_NEAR(high.first, 4.0, 1e-6);
    EXPECT_NEAR(high.second, 2.0, 1e-6);
    EXPECT_NEAR(rising.strokeWidthPoints, 0.5, 1e-3);
    // The blue border of Color{0, 0, 0xFF} reads back as "#0000ff".
    EXPECT_EQ(rising.strokeColor, "#0000ff");
    EXPECT_NEAR(recorder.pages[0].items[1].strokeWidthPoints, 2.25, 1e-3);
}

TEST_F(PubWriterTest, NestedGroupsComeBackAsNestedLayers) {
    Document document(8 * kInch, 10 * kInch);
    document.addPage();
    ShapeId group = document.addGroup(Parent::page(0));
    // Each pass puts a rectangle into the current group, then makes a new group inside it and
    // moves down into that one; the 49 passes below the first group give 50 groups, 49 rectangles
    // and, with the final ellipse, 100 shapes, which is the flatten count and the depth of 50
    // checked below.
    for (int level = 1; level < 50; ++level) {
        // level * kInch / 100 gives each rectangle its own left edge, 0.01 inch from the one
        // before.
        document.addRectangle(Parent::group(group), {level * kInch / 100, kInch, kInch, kInch},
                              Color{}, std::nullopt);
        group = document.addGroup(Parent::group(group));
    }
    document.addEllipse(Parent::group(group), {kInch, kInch, kInch, kInch}, Color{}, std::nullopt);

    const DrawingRecorder recorder = roundTrip(document);
    ASSERT_EQ(recorder.pages.size(), 1u);
    EXPECT_EQ(layerDepth(recorder.pages[0].items), 50);
    EXPECT_EQ(flatten(recorder.pages[0].items).size(), 50u + 49u + 1u);
}

// Group boxes are updated as members are added, since they are checked straight from
// document.shapes() without writing any file.
TEST_F(PubWriterTest, GroupBoxesCoverTheirMembers) {
    Document document(8 * kInch, 10 * kInch);
    document.addPage();
    const ShapeId outer = document.addGroup(Parent::page(0));
    const ShapeId inner = document.addGroup(Parent::group(outer));
    document.addRectangle(Parent::group(inner), {kInch, kInch, kInch, kInch}, {}, {});
    // The outer group must cover the inner group's square from 1 to 2 inches each way and this
    // ellipse from 3 to 4 across and 4 to 6 down, so its box is left 1, top 1, width 4 - 1 = 3 and
    // height 6 - 1 = 5 inches.
    document.addEllipse(Parent::group(outer), {3 * kInch, 4 * kInch, kInch, 2 * kInch}, {}, {});
    EXPECT_EQ(document.shapes()[inner].box, (Box{kInch, kInch, kInch, kInch}));
    EXPECT_EQ(document.shapes()[outer].box, (Box{kInch, kInch, 3 * kInch, 5 * kInch}));
}

TEST_F(PubWriterTest, RefusesShapesWithoutAValidParent) {
    Document document(8 * kInch, 10 * kInch);
    // Before any addPage there is no page 0, so even a shape with an empty box is refused.
    EXPECT_THROW(document.addRectangle(Parent::page(0), {}, {}, {}), std::invalid_argument);
    document.addPage();
    const ShapeId rectangle = document.addRectangle(Parent::page(0), {}, {}, {});
    // Only groups can be parents: naming a rectangle as the parent is refused like an unknown id.
    EXPECT_THROW(document.addEllipse(Parent::group(rectangle), {}, {}, {}), std::invalid_argument);
    EXPECT_THROW(document.addEllipse(Parent::group(99), {}, {}, {}), std::invalid_argument);
    // A negative width is refused even under a valid parent.
    EXPECT_THROW(document.addRectangle(Parent::page(0), {0, 0, -1, 1}, {}, {}),
                 std::invalid_argument);
    // The constructor itself refuses a page width of zero.
    EXPECT_THROW(Document(0, kInch), std::invalid_argument);
}

TEST_F(PubWriterTest, ALinkedTextBoxContinuesOneTextBox) {
    Document document(8 * kInch, 10 * kInch);
    document.addPage();
    const ShapeId rectangle = document.addRectangle(Parent::page(0), {}, {}, {});
    // {{"a"}} is one paragraph in the default style.
    const ShapeId head = document.addTextBox(Parent::page(0), {}, {{"a"}});
    // Only an existing text box can start a chain: linking from a rectangle or from an id that no
    // shape has is refused.
    EXPECT_THROW(document.addLinkedTextBox(rectangle, Parent::page(0), {}, {{"b"}}),
                 std::invalid_argument);
    EXPECT_THROW(document.addLinkedTextBox(99, Parent::page(0), {}, {{"b"}}),
                 std::invalid_argument);
    document.addLinkedTextBox(head, Parent::page(0), {}, {{"b"}});
    // A text box takes at most one continuation, so linking from head a second time throws.
    EXPECT_THROW(document.addLinkedTextBox(head, Parent::page(0), {}, {{"c"}}),
                 std::invalid_argument);
}

TEST_F(PubWriterTest, ContainerHoldsExactlyTheContentsStream) {
    Document document(8 * kInch, 10 * kInch);
    document.addPage();
    document.addTextBox(Parent::page(0), {kInch, kInch, kInch, kInch}, {{"x", {}}});
    // The name holds blanks and a non-ASCII letter, so the comparison also covers how such a path
    // reaches the container code.
    const std::filesystem::path path = folder_ / "name with blanks and ü.pub";
    writePubFile(document, path);
    const auto contents = readContentsStream(path.string());
    ASSERT_TRUE(contents);
    // The stream read back out of the container must be byte for byte what buildContentsStream
    // makes from the same document.
    EXPECT_EQ(*contents, buildContentsStream(document));
}

TEST_F(PubWriterTest, UnwritableTargetFailsAndLeavesNothing) {
    Document document(8 * kInch, 10 * kInch);
    document.addPage();
    const std::filesystem::path path = folder_ / "missing folder" / "doc.pub";
    // The write throws runtime_error and must not create the missing folder along the way.
    EXPECT_THROW(writePubFile(document, path), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST_F(PubWriterTest, TextOutsideWindows1252IsRefused) {
    Document document(8 * kInch, 10 * kInch);
    document.addPage();
    // addTextBox takes the text as given; the refusal only comes when the contents stream is
    // built.
    document.addTextBox(Parent::page(0), {}, {{"\xE6\x97\xA5\xE6\x9C\xAC", {}}});
    EXPECT_THROW(buildContentsStream(document), std::invalid_argument);
}

TEST_F(PubWriterTest, PagesPastTheReservedChunkIdsAllComeBack) {
    // Chunk ids 0x108 to 0x119 include ids a reader takes for master pages; the writer skips
    // them, so three hundred pages must all be read as ordinary pages, in order.
    Document document(8 * kInch, 10 * kInch);
    constexpr int kPages = 300;
    // Each page gets one rectangle whose top is 1 + page / 100 inches, 3.99 inches on the last
    // page, so the check below proves that every page came back and that they came back in order.
    for (int page = 0; page < kPages; ++page) {
        document.addPage();
        document.addRectangle(Parent::page(static_cast<std::size_t>(page)),
                              {kInch, kInch + page * kInch / 100, kInch, kInch}, Color{},
                              std::nullopt);
    }
    const DrawingRecorder recorder = roundTrip(document);
    ASSERT_EQ(recorder.pages.size(), static_cast<std::size_t>(kPages));
    for (int page = 0; page < kPages; ++page) {
        ASSERT_EQ(recorder.pages[page].items.size(), 1u);
        EXPECT_NEAR(recorder.pages[page].items[0].bounds.top, 1.0 + page / 100.0, 1e-6);
    }
}

TEST_F(PubWriterTest, TooManyStyledRunsAreRefusedNotMangled) {
    Document document(8 * kInch, 10 * kInch);
    document.addPage();
    std::vector<Paragraph> paragraphs;
    TextStyle bold;
    bold.bold = true;
    // Alternating bold and plain paragraphs makes each paragraph a new styled run, 200 in all,
    // which buildContentsStream must refuse rather than write in a damaged form.
    for (int i = 0; i < 200; ++i) {
        paragraphs.push_back({"line", i % 2 == 0 ? bold : TextStyle{}});
    }
    document.addTextBox(Parent::page(0), {kInch, kInch, kInch, kInch}, paragraphs);
    EXPECT_THROW(buildContentsStream(document), std::invalid_argument);
}

TEST(Windows1252, ConvertsLatinTextAndTypographicMarks) {
    // Multi-byte UTF-8 sequences map to one code-page byte each, while plain ASCII passes through
    // unchanged; each of the three cases below throws invalid_argument instead.
    EXPECT_EQ(toWindows1252("Caf\xC3\xA9 \xE2\x80\x93 5 \xE2\x82\xAC"), "Caf\xE9 \x96 5 \x80");
    EXPECT_EQ(toWindows1252("plain"), "plain");
    EXPECT_THROW(toWindows1252("\xC3"), std::invalid_argument);              // cut sequence
    EXPECT_THROW(toWindows1252("a\fb"), std::invalid_argument);              // ends a text box
    EXPECT_THROW(toWindows1252("\xF0\x9F\x98\x80"), std::invalid_argument);  // emoji
}

// Reads a little-endian 16-bit value, so bytes 0x34, 0x12 give 0x1234; at() throws out_of_range
// rather than reading past the end, so a bad record size fails the test instead of overrunning the
// buffer.
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

TEST(WmfPictureTest, WritesAConsistentPlaceableMetafile) {
    // 400 by 300 units at 100 units per inch gives a picture 4 by 3 inches.
    WmfPicture picture(400, 300, 100);
    picture.fillRectangle(0, 0, 400, 300, Color{1, 2, 3});
    picture.fillEllipse(10, 10, 50, 50, Color{4, 5, 6});
    picture.fillPolygon({{0, 0}, {10, 0}, {5, 8}}, Color{7, 8, 9});
    const std::vector<std::uint8_t> bytes = picture.bytes();

    ASSERT_GT(bytes.size(), 22u + 18u);
    // The first four bytes, read as one little-endian 32-bit value, must hold the fixed key.
    EXPECT_EQ(u16(bytes, 0) | (u16(bytes, 2) << 16), 0x9AC6CDD7u);
    EXPECT_EQ(u16(bytes, 10), 400);  // right
    EXPECT_EQ(u16(bytes, 12), 300);  // bottom
    EXPECT_EQ(u16(bytes, 14), 100);  // units per inch
    // The header checksum is the XOR of its first ten 16-bit words, bytes 0 to 19, and is stored
    // in the word at byte 20.
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2) {
        checksum ^= u16(bytes, i);
    }
    EXPECT_EQ(u16(bytes, 20), checksum);
    const std::size_t header = 22;
    // The 32-bit field 6 bytes into the second header gives the size of everything after the first
    // 22 bytes in 16-bit words, so words * 2 must equal the rest of the file.
    const std::uint32_t words = u16(bytes, header + 6) | (u16(bytes, header + 8) << 16);
    EXPECT_EQ(words * 2u, bytes.size() - header);
    // Walk the records: each size must stay inside the file and the last must be the end.
    std::size_t at = header + 18;
    std::uint16_t function = 0xFFFF;
    int records = 0;
    while (at + 6 <= bytes.size()) {
        const std::uint32_t size = u16(bytes, at) | (u16(bytes, at + 2) << 16);
        function = u16(bytes, at + 4);
        // A size below 3 could not hold the record's own 6-byte head, and a size of zero would
        // leave at unchanged and loop for ever.
        ASSERT_GE(size, 3u);
        at += size * 2;
        ++records;
    }
    // The walk must end exactly at the end of the file, on a final record whose function number is
    // 0.
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(function, 0x0000);
    EXPECT_EQ(records, 4 + 3 * 4 + 1);
    // A zero width, a two-point polygon and a rectangle 40000 units wide are each refused with
    // invalid_argument.
    EXPECT_THROW(WmfPicture(0, 10), std::invalid_argument);
    EXPECT_THROW(picture.fillPolygon({{0, 0}, {1, 1}}, Color{}), std::invalid_argument);
    EXPECT_THROW(picture.fillRectangle(0, 0, 40000, 1, Color{}), std::invalid_argument);
}

TEST(Description, BuildsTheDescribedShapesInItsUnits) {
    std::istringstream in(
        "# a comment\n"
        "page-size 210mm 29.7cm\n"
        "page\n"
        "rect 1in 72pt 25.4mm 2.54cm fill #010203 border 0.5 #ffffff\n"
        "group\n"
        "  line 0 0 1in 1in\n"
        "  text 1in 1in 1in 1in\n"
        "    p size=20 bold italic underline color=#ff0000: Title: with a colon\n"
        "    p:\n"
        "  end\n"
        "end\n"
        "page\n"
        "group depth=3\n"
        "  picture 0 0 1in 1in canvas 10 10\n"
        "    rect 0 0 10 10 #000000\n"
        "  end\n"
        "end\n");
    // page-size takes mm and cm, so 210mm and 29.7cm give 210 * 36000 and 297 * 36000 EMUs; the
    // rect's four values, in in, pt, mm and cm, are each one inch.
    const Document document = parseDescription(in, "test", ".");
    EXPECT_EQ(document.pageWidth(), 210 * 36000);
    EXPECT_EQ(document.pageHeight(), 297 * 36000);
    ASSERT_EQ(document.pageCount(), 2u);
    const std::vector<Shape>& shapes = document.shapes();
    ASSERT_EQ(shapes.size(), 8u);
    EXPECT_EQ(shapes[0].kind, ShapeKind::Rectangle);
    EXPECT_EQ(shapes[0].box, (Box{kInch, kInch, kInch, kInch}));
    EXPECT_EQ(shapes[0].fill, (Color{1, 2, 3}));
    ASSERT_TRUE(shapes[0].border);
    EXPECT_DOUBLE_EQ(shapes[0].border->widthPoints, 0.5);
    EXPECT_EQ(shapes[1].kind, ShapeKind::Group);
    EXPECT_EQ(shapes[2].parent.index, 1u);
    EXPECT_EQ(shapes[3].kind, ShapeKind::TextBox);
    ASSERT_EQ(shapes[3].paragraphs.size(), 2u);
    // Only the first colon ends the attributes, so later colons stay in the text, and "p:" with
    // nothing after it gives an empty paragraph.
    EXPECT_EQ(shapes[3].paragraphs[0].text, "Title: with a colon");
    EXPECT_DOUBLE_EQ(shapes[3].paragraphs[0].style.sizePoints, 20);
    EXPECT_TRUE(shapes[3].paragraphs[0].style.bold && shapes[3].paragraphs[0].style.italic &&
                shapes[3].paragraphs[0].style.underline);
    EXPECT_EQ(shapes[3].paragraphs[1].text, "");
    EXPECT_EQ(shapes[7].kind, ShapeKind::Picture);
    EXPECT_EQ(shapes[7].page, 1u);
    EXPECT_EQ(shapes[7].parent.index, 6u);
    EXPECT_EQ(shapes[6].parent.index, 5u);
    EXPECT_EQ(shapes[5].parent.index, 4u);
    EXPECT_EQ(shapes[4].parent.kind, Parent::Kind::Page);
}

// One refused description: its test name, its text, and the line number counted from 1 that the
// error must name.
struct BadDescription {
    const char* name;
    const char* text;
    int line;
};

class DescriptionErrors : public ::testing::TestWithParam<BadDescription> {};

// parseDescription must throw DescriptionError with "bad.txt:<line>:" in its message; accepting
// the text fails the test, and any other exception type makes it error out.
TEST_P(DescriptionErrors, NameTheLine) {
    std::istringstream in(GetParam().text);
    try {
        parseDescription(in, "bad.txt", ".");
        FAIL() << "accepted: " << GetParam().text;
    } catch (const DescriptionError& error) {
        EXPECT_NE(
            std::string(error.what()).find("bad.txt:" + std::to_string(GetParam().line) + ":"),
            std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DescriptionErrors,
    ::testing::Values(
        BadDescription{"ShapeBeforeAnyPage", "rect 0 0 1 1\n", 1},
        BadDescription{"UnknownCommand", "page\nrectangle 0 0 1 1\n", 2},
        BadDescription{"TooFewValues", "page\nrect 0 0 1\n", 2},
        BadDescription{"ColourByName", "page\nrect 0 0 1in 1in fill red\n", 2},
        BadDescription{"NegativeWidth", "page\nrect 0 0 -1in 1in\n", 2},
        BadDescription{"UnknownUnit", "page\nrect 0 0 1xx 1in\n", 2},
        BadDescription{"TextLineWithoutP", "page\ntext 0 0 1 1\n  words without p\nend\n", 3},
        BadDescription{"FontSizeZero", "page\ntext 0 0 1 1\n  p size=0: x\nend\n", 3},
        BadDescription{"TextOutsideTheCodePage", "page\ntext 0 0 1 1\n  p: \xE6\x97\xA5\nend\n", 3},
        BadDescription{"PageInsideAGroup", "page\ngroup\n  page\nend\n", 3},
        BadDescription{"GroupDepthZero", "page\ngroup depth=0\nend\n", 2},
        BadDescription{"GroupTooDeep", "page\ngroup depth=999999\nend\n", 2},
        BadDescription{"EndWithoutABlock", "page\nend\n", 2},
        BadDescription{"BlockNeverEnded", "page\ngroup\n", 2},
        BadDescription{"MissingPictureFile", "page\npicture 0 0 1 1 file no-such.wmf\n", 2},
        BadDescription{"CircleInAPicture", "page\npicture 0 0 1 1\n  circle 1 2 3\nend\n", 3},
        BadDescription{"PageSizeAfterAPage", "page\npage-size 1in 1in\n", 2},
        BadDescription{"NoPage", "# nothing\n", 1},
        BadDescription{"LayoutAfterAPage", "page\nlayout publisher-2.0\n", 2},
        BadDescription{"UnknownLayout", "layout publisher-3.0\npage\n", 1},
        BadDescription{"SecondMasterPage", "master\npage\nmaster\n", 3},
        BadDescription{"OnlyAMasterPage", "master\nrect 0 0 1 1\n", 2},
        BadDescription{"DateFormatZero", "page\ntext 0 0 1 1\n  p date=0: {date}\nend\n", 3},
        BadDescription{"LinkedTextWithoutATextBefore", "page\nrect 0 0 1 1\nlinked-text 0 0 1 1\n",
                       3}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace orrindale::testing
