/*
 * Tests for the shape codec. Clips and whole documents must come back equal after encoding and
 * decoding, and neither decoder may accept the other kind's bytes. The decoder must also refuse an
 * earlier format version, truncated or trailing bytes, oversized counts, non-finite numbers,
 * unknown enum values, outlines whose steps and points disagree, and nesting beyond
 * kMaxShapeNesting. A few tests find the bytes to patch from the encoder's own output and then
 * hand-edit them. The encoder throws std::length_error for an inconsistent outline or for nesting
 * that is too deep.
 */
#include "office/shape_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace orrindale::office {
namespace {

// Builds a one-run paragraph whose run fields are all non-default; italic is the opposite of bold,
// so both style flags are exercised as true and as false across the two kinds of call.
Paragraph paragraph(std::string text, bool bold = false) {
    TextRun run;
    run.text = std::move(text);
    run.font = "Arial";
    run.sizePt = 10.5;
    run.bold = bold;
    run.italic = !bold;
    run.underline = true;
    run.color = Color{1, 2, 3};
    Paragraph p;
    p.runs.push_back(run);
    p.align = "center";
    return p;
}

// A clip that uses every field of the model.
ShapeClip richClip() {
    ShapeClip clip;
    clip.pageWidthPt = 612;
    clip.pageHeightPt = 792;

    Shape text;
    text.type = ShapeType::TextBox;
    text.box = {72, 72, 288, 72};
    text.rotation = 15;
    text.paragraphs = {paragraph("Hello\tworld\nagain"), paragraph("Ünïcode", true)};
    text.paragraphs[0].spaceAfterPt = 6;
    text.paragraphs[1].spaceBeforePt = 3.5;
    text.paragraphs[0].runs[0].script = Script::Super;
    text.paragraphs[1].runs[0].script = Script::Sub;

    Shape picture;
    picture.type = ShapeType::Picture;
    picture.box = {1.5, 2.5, 3.5, 4.5};
    // The crop carries four values; per the comment on the earlier-format test, the crop is the
    // field added by version 5.
    picture.picture = Picture{"image/wmf", {1, 0, 9, 0, 0, 255}, {0.125, 0.25, 0.5, 0.0625}};
    picture.line = Color{9, 8, 7};
    picture.lineWidthPt = 0.75;

    Shape table;
    table.type = ShapeType::Table;
    table.table = Table{{50, 60}, {20}, {TableCell{0, 0, 1, 2, {paragraph("cell")}}}};

    Shape inner;
    inner.type = ShapeType::AutoShape;
    inner.geometry = Geometry::Ellipse;
    inner.fill = Color{255, 0, 128};
    Shape group;
    group.type = ShapeType::Group;
    // The group holds an autoshape and a whole text box, so a child shape has to carry its
    // paragraphs and runs through the nested encoding.
    group.children = {inner, text};

    Shape star;
    star.type = ShapeType::AutoShape;
    star.geometry = Geometry::Freeform;
    star.box = {10, 20, 30, 40};
    star.fill = Color{200, 100, 0};
    star.dash = LineDash::DashDot;
    star.path = Path{{PathStep::Move, PathStep::Line, PathStep::Curve, PathStep::Close},
                     {{10, 20}, {40, 20}, {40, 30}, {30, 60}, {10, 60}}};
    star.textAnchor = TextAnchor::Middle;
    star.textInsets = Insets{1, 2, 3, 4};
    star.textFrame = TurnedBox{{12, 24, 26, 30}, 15};
    star.paragraphs = {paragraph("in a star")};

    Shape arrow;
    arrow.type = ShapeType::Line;
    arrow.geometry = Geometry::Line;
    // The last box value is negative, and the round trip must keep it as is.
    arrow.box = {0, 100, 50, -20};
    arrow.line = Color{};
    arrow.arrowAtEnd = true;

    clip.shapes = {text, picture, table, group, star, arrow};
    return clip;
}

TEST(ShapeCodec, RoundTripsEveryField) {
    const ShapeClip clip = richClip();
    const std::optional<ShapeClip> back = DecodeShapeClip(EncodeShapeClip(clip));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, clip);
}

TEST(ShapeCodec, RoundTripsDocumentsAndEmptyPages) {
    ShapeDocument document;
    document.pages = {richClip(), ShapeClip{595, 842, {}}, richClip()};
    document.version = "2002 or later";
    const std::optional<ShapeDocument> back = DecodeShapeDocument(EncodeShapeDocument(document));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, document);
    // An empty document, with no pages and a default version, must still decode.
    EXPECT_TRUE(DecodeShapeDocument(EncodeShapeDocument(ShapeDocument{})).has_value());
}

TEST(ShapeCodec, ClipAndDocumentAreNotMistakenForEachOther) {
    EXPECT_FALSE(DecodeShapeClip(EncodeShapeDocument(ShapeDocument{{richClip()}})).has_value());
    EXPECT_FALSE(DecodeShapeDocument(EncodeShapeClip(richClip())).has_value());
}

// The format before pictures carried their crop (version 4) read a picture's bytes and went on
// with the next field: a clip of it is refused rather than read with shifted fields.
TEST(ShapeCodec, RefusesAClipOfTheEarlierFormat) {
    std::string bytes = EncodeShapeClip(richClip());
    ASSERT_TRUE(DecodeShapeClip(bytes).has_value());
    // The version byte sits right after the 12-character tag, at index 12; the current format
    // writes 5 there.
    const std::size_t version = std::string_view("OrrShapeClip").size();
    ASSERT_EQ(bytes[version], '\x05');
    bytes[version] = '\x04';
    EXPECT_FALSE(DecodeShapeClip(bytes).has_value());
}

TEST(ShapeCodec, RejectsEveryTruncationAndTrailingBytes) {
    const std::string bytes = EncodeShapeClip(richClip());
    // Every proper prefix must be refused, from the empty string up to one byte short.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(DecodeShapeClip(std::string_view(bytes).substr(0, n)).has_value()) << n;
    }
    // One extra zero byte is also refused, so the decoder has to use up its input exactly.
    EXPECT_FALSE(DecodeShapeClip(bytes + '\0').has_value());
}

TEST(ShapeCodec, SurvivesEverySingleByteCorruption) {
    // Every byte flipped in turn: the decoder answers something or nothing, and never reads
    // out of bounds (the sanitizer build checks that) or allocates what a count claims.
    const std::string bytes = EncodeShapeClip(richClip());
    int rejected = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each byte has its low bit, then its high bit, then all its bits flipped, giving three
        // decodes per byte.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bad = bytes;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            rejected += DecodeShapeClip(bad).has_value() ? 0 : 1;
        }
    }
    // This only proves the decoder refuses something; the real check is that no flip crashes it.
    EXPECT_GT(rejected, 0);
}

// Overwrites four bytes at the offset with v in little-endian order, so 0x01020304 becomes the
// bytes 04 03 02 01. The caller must give an offset at least four bytes inside the string.
std::string withU32At(std::string bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(v >> (8 * i));
    }
    return bytes;
}

TEST(ShapeCodec, RejectsCountsLargerThanTheInput) {
    // The shape count is the last field of an empty clip's encoding.
    const std::string bytes = EncodeShapeClip(ShapeClip{612, 792, {Shape{}}});
    // The one-shape encoding shares the empty clip's prefix, so the count sits 4 bytes before that
    // prefix ends. Writing 1 there changes nothing, while 2 and 0xFFFFFFFF claim shapes the input
    // cannot hold.
    const std::size_t countAt = EncodeShapeClip(ShapeClip{612, 792, {}}).size() - 4;
    ASSERT_TRUE(DecodeShapeClip(withU32At(bytes, countAt, 1)).has_value());
    EXPECT_FALSE(DecodeShapeClip(withU32At(bytes, countAt, 0xFFFFFFFF)).has_value());
    EXPECT_FALSE(DecodeShapeClip(withU32At(bytes, countAt, 2)).has_value());
}

TEST(ShapeCodec, RejectsNonFiniteNumbersAndUnknownTypes) {
    ShapeClip clip;
    clip.pageWidthPt = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(DecodeShapeClip(EncodeShapeClip(clip)).has_value());
    clip.pageWidthPt = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(DecodeShapeClip(EncodeShapeClip(clip)).has_value());

    Shape odd;
    // A cast value outside the named shape types, which decoding must refuse.
    odd.type = static_cast<ShapeType>(2);
    EXPECT_FALSE(DecodeShapeClip(EncodeShapeClip(ShapeClip{1, 1, {odd}})).has_value());
    Shape badCell;
    badCell.type = ShapeType::Table;
    // A cell with a negative row index.
    badCell.table = Table{{}, {}, {TableCell{-1, 0, 1, 1, {}}}};
    EXPECT_FALSE(DecodeShapeClip(EncodeShapeClip(ShapeClip{1, 1, {badCell}})).has_value());
}

// An outline whose steps and points disagree is refused in both directions, as are unknown
// dash and anchor values.
TEST(ShapeCodec, RefusesOutlinesWhoseStepsAndPointsDisagree) {
    Shape s;
    s.geometry = Geometry::Freeform;
    s.path = Path{{PathStep::Move, PathStep::Line}, {{0, 0}, {5, 5}}};
    const std::string good = EncodeShapeClip(ShapeClip{1, 1, {s}});
    ASSERT_TRUE(DecodeShapeClip(good).has_value());
    // The step count and steps as encoded: 2, Move, Line.
    const std::string steps("\x02\x00\x00\x00\x00\x01", 6);
    const std::size_t at = good.find(steps);
    ASSERT_NE(at, std::string::npos);
    for (char replaced : {'\x02', '\x03', '\x04', '\x00'}) {
        std::string bad = good;
        bad[at + 5] = replaced;  // Curve wants 3 points, Close none, 4 is no step, Move is fine
        EXPECT_EQ(DecodeShapeClip(bad).has_value(), replaced == '\x00') << int(replaced);
    }
    std::string notMoveFirst = good;
    // Turning the first step into Line breaks the rule that an outline starts with Move.
    notMoveFirst[at + 4] = '\x01';
    EXPECT_FALSE(DecodeShapeClip(notMoveFirst).has_value());

    Shape wrong = s;
    // With one point short, the encoder throws instead of writing an outline it would later
    // refuse; an infinite coordinate throws the same error.
    wrong.path->points.pop_back();
    EXPECT_THROW(EncodeShapeClip(ShapeClip{1, 1, {wrong}}), std::length_error);
    wrong.path->points = {{0, 0}, {std::numeric_limits<double>::infinity(), 1}};
    EXPECT_THROW(EncodeShapeClip(ShapeClip{1, 1, {wrong}}), std::length_error);

    Shape odd;
    odd.dash = static_cast<LineDash>(9);
    EXPECT_FALSE(DecodeShapeClip(EncodeShapeClip(ShapeClip{1, 1, {odd}})).has_value());
    odd = Shape{};
    odd.textAnchor = static_cast<TextAnchor>(3);
    EXPECT_FALSE(DecodeShapeClip(EncodeShapeClip(ShapeClip{1, 1, {odd}})).has_value());
}

// Wraps a bare autoshape in depth - 1 groups: depth 1 gives the autoshape alone, and depth 3 gives
// a group in a group around it.
Shape nested(int depth) {
    Shape s;
    s.type = ShapeType::AutoShape;
    for (int i = 1; i < depth; ++i) {
        Shape g;
        g.type = ShapeType::Group;
        g.children.push_back(std::move(s));
        s = std::move(g);
    }
    return s;
}

TEST(ShapeCodec, NestingUpToTheLimitPassesBeyondItIsRefused) {
    // The leaf counts as one level, so exactly kMaxShapeNesting levels must round trip, while one
    // more is refused at encode time.
    const ShapeClip deepest{1, 1, {nested(kMaxShapeNesting)}};
    const std::optional<ShapeClip> back = DecodeShapeClip(EncodeShapeClip(deepest));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, deepest);
    EXPECT_THROW(EncodeShapeClip(ShapeClip{1, 1, {nested(kMaxShapeNesting + 1)}}),
                 std::length_error);
}

}  // namespace
}  // namespace orrindale::office
