// The painter driven by hand with the callbacks libmspub makes (units: inches).
#include "office/publisher/shape_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "office/publisher/document_reader.h"

namespace orrindale::office {
namespace {

using librevenge::RVNGPropertyList;
using librevenge::RVNGPropertyListVector;

// Sizes are in inches, as libmspub sends them; the default 8.5 by 11 becomes 612 by 792 points
// once the painter scales by 72, as PageSizeIsInPoints expects.
RVNGPropertyList pageProps(double w = 8.5, double h = 11) {
    RVNGPropertyList p;
    p.insert("svg:width", w);
    p.insert("svg:height", h);
    return p;
}

// A solid fill with no outline, so tests can tell each fill colour apart by the fill it leaves on
// a shape.
RVNGPropertyList fillStyle(const char* color) {
    RVNGPropertyList p;
    p.insert("draw:fill", "solid");
    p.insert("draw:fill-color", color);
    p.insert("draw:stroke", "none");
    return p;
}

// An outline with no colour and no width; some tests send it just before strokeStyle, so the
// painter sees both style calls in a row.
RVNGPropertyList strokeMarker() {
    RVNGPropertyList p;
    p.insert("draw:fill", "none");
    p.insert("draw:stroke", "solid");
    return p;
}

// Builds on strokeMarker and adds the colour and the width in inches; 2.0 / 72 inches comes out as
// a 2 point line.
RVNGPropertyList strokeStyle(const char* color, double widthIn) {
    RVNGPropertyList p = strokeMarker();
    p.insert("svg:stroke-color", color);
    p.insert("svg:stroke-width", widthIn);
    return p;
}

// Each point becomes its own property list inside svg:points, in the given order; drawPolygon and
// drawPolyline both read them from there.
RVNGPropertyList points(std::initializer_list<std::pair<double, double>> pts) {
    RVNGPropertyListVector v;
    for (auto [x, y] : pts) {
        RVNGPropertyList pt;
        pt.insert("svg:x", x);
        pt.insert("svg:y", y);
        v.append(pt);
    }
    RVNGPropertyList p;
    p.insert("svg:points", v);
    return p;
}

// A closed rectangle as libmspub draws it: five points, the last back at the first.
RVNGPropertyList rect(double x, double y, double w, double h) {
    return points({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}});
}

// A frame in inches under the svg names that startTextObject and startTableObject read.
RVNGPropertyList box(double x, double y, double w, double h) {
    RVNGPropertyList p;
    p.insert("svg:x", x);
    p.insert("svg:y", y);
    p.insert("svg:width", w);
    p.insert("svg:height", h);
    return p;
}

// Sends the shortest full text object: an empty style first, then one paragraph holding one span
// with the given words.
void text(ShapePainter& painter, double x, double y, double w, double h, const char* s) {
    painter.setStyle(RVNGPropertyList());
    painter.startTextObject(box(x, y, w, h));
    painter.openParagraph(RVNGPropertyList());
    painter.openSpan(RVNGPropertyList());
    painter.insertText(s);
    painter.closeSpan();
    painter.closeParagraph();
    painter.endTextObject();
}

// Each test gets a new ShapePainter, so pages and linked frames from one test never carry over
// into the next.
class Painter : public ::testing::Test {
  protected:
    // Runs the whole call order the painter expects (document, page, drawing, end page, end
    // document) and returns the shapes of the single page it made.
    std::vector<Shape> paintPage(const std::function<void(ShapePainter&)>& draw) {
        painter.startDocument(RVNGPropertyList());
        painter.startPage(pageProps());
        draw(painter);
        painter.endPage();
        painter.endDocument();
        EXPECT_EQ(painter.pages().size(), 1u);
        // When no page was made, an empty list is returned so the test fails on its own checks
        // rather than reading past the end of pages().
        return painter.pages().empty() ? std::vector<Shape>{} : painter.pages().front().shapes;
    }
    ShapePainter painter;
};

// Positions are in points after scaling, so a tolerance of 0.01 absorbs rounding without hiding a
// wrong factor of 72.
void expectBox(const Box& b, double x, double y, double w, double h) {
    EXPECT_NEAR(b.x, x, 0.01);
    EXPECT_NEAR(b.y, y, 0.01);
    EXPECT_NEAR(b.width, w, 0.01);
    EXPECT_NEAR(b.height, h, 0.01);
}

// An empty page still records its size: 8.5 × 72 = 612 and 11 × 72 = 792 points.
TEST_F(Painter, PageSizeIsInPoints) {
    paintPage([](ShapePainter&) {});
    EXPECT_DOUBLE_EQ(painter.pages()[0].pageWidthPt, 612);
    EXPECT_DOUBLE_EQ(painter.pages()[0].pageHeightPt, 792);
}

TEST_F(Painter, TextBoxKeepsParagraphsRunsAndFormat) {
    auto shapes = paintPage([](ShapePainter& p) {
        p.setStyle(RVNGPropertyList());
        // The frame at (1, 2), 3 by 0.5 inches, should come out as (72, 144), 216 by 36 points,
        // with the 30 degree turn kept on the shape.
        RVNGPropertyList frame = box(1, 2, 3, 0.5);
        frame.insert("librevenge:rotate", 30.0);
        p.startTextObject(frame);
        RVNGPropertyList para;
        para.insert("fo:text-align", "center");
        p.openParagraph(para);
        RVNGPropertyList span;
        span.insert("style:font-name", "Garamond");
        // 10 / 72 inches should be read back as 10 points, within 1e-9.
        span.insert("fo:font-size", 10.0 / 72);  // libmspub gives sizes in inches
        span.insert("fo:font-weight", "bold");
        span.insert("fo:font-style", "italic");
        span.insert("style:text-underline-type", "single");
        span.insert("fo:color", "#ff0000");
        p.openSpan(span);
        // The space, tab and line break calls are expected to join the same run as characters,
        // giving "Two words\t\n", while the later span with no properties starts a second run.
        p.insertText("Two");
        p.insertSpace();
        p.insertText("words");
        p.insertTab();
        p.insertLineBreak();
        p.closeSpan();
        p.openSpan(RVNGPropertyList());
        p.insertText("plain");
        p.closeSpan();
        p.closeParagraph();
        p.openParagraph(RVNGPropertyList());
        p.openSpan(RVNGPropertyList());
        p.insertText("second");
        p.closeSpan();
        p.closeParagraph();
        p.endTextObject();
    });
    ASSERT_EQ(shapes.size(), 1u);
    const Shape& s = shapes[0];
    EXPECT_EQ(s.type, ShapeType::TextBox);
    // Each value is the inch frame times 72.
    expectBox(s.box, 72, 144, 216, 36);
    EXPECT_DOUBLE_EQ(s.rotation, 30);
    ASSERT_EQ(s.paragraphs.size(), 2u);
    EXPECT_EQ(s.paragraphs[0].align, "center");
    ASSERT_EQ(s.paragraphs[0].runs.size(), 2u);
    const TextRun& run = s.paragraphs[0].runs[0];
    EXPECT_EQ(run.text, "Two words\t\n");
    EXPECT_EQ(run.font, "Garamond");
    EXPECT_NEAR(run.sizePt, 10, 1e-9);
    EXPECT_TRUE(run.bold);
    EXPECT_TRUE(run.italic);
    EXPECT_TRUE(run.underline);
    EXPECT_EQ(run.color, (Color{255, 0, 0}));
    EXPECT_EQ(s.paragraphs[0].runs[1].text, "plain");
    // The second span sets no weight, so bold must not carry over from the first span.
    EXPECT_FALSE(s.paragraphs[0].runs[1].bold);
    EXPECT_EQ(s.paragraphs[1].runs.at(0).text, "second");
}

// Capitals are set as shown (small capitals as capitals four fifths the size where the letter
// was typed lower-case), raised and lowered runs keep their place, paragraphs their spacing.
TEST_F(Painter, TextIsCapitalisedRaisedAndSpacedAsShown) {
    // One row of the table below: the span property to set, its value, the size in points (0 for
    // no fo:font-size), the runs expected back and the script each run should get.
    struct Case {
        const char* property;
        const char* value;
        double sizePt;                                     // 0: none given
        std::vector<std::pair<std::string, double>> runs;  // text and size
        Script script;
    };
    // In the small-caps rows, "S" was typed as a capital and keeps the full size, while "traße"
    // and "über" become capitals at four fifths of it; with 20 points that is 16, and with no size
    // given the lowered letters are expected at 8 while the others stay at 0.
    const std::vector<Case> cases = {
        {"", "", 0, {{"Straße über", 0}}, Script::Baseline},
        {"fo:text-transform", "uppercase", 12, {{"STRASSE ÜBER", 12}}, Script::Baseline},
        {"fo:font-variant",
         "small-caps",
         0,
         {{"S", 0}, {"TRASSE", 8}, {" ", 0}, {"ÜBER", 8}},
         Script::Baseline},
        {"fo:font-variant",
         "small-caps",
         20,
         {{"S", 20}, {"TRASSE", 16}, {" ", 20}, {"ÜBER", 16}},
         Script::Baseline},
        {"style:text-position", "50% 67%", 0, {{"Straße über", 0}}, Script::Super},
        {"style:text-position", "super 58%", 0, {{"Straße über", 0}}, Script::Super},
        {"style:text-position", "-50% 67%", 0, {{"Straße über", 0}}, Script::Sub},
        {"style:text-position", "0% 100%", 0, {{"Straße über", 0}}, Script::Baseline},
    };
    // Each case uses its own painter so that runs and pages from one case cannot leak into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.value);
        ShapePainter fresh;
        fresh.startDocument(RVNGPropertyList());
        fresh.startPage(pageProps());
        fresh.setStyle(RVNGPropertyList());
        fresh.startTextObject(box(1, 1, 3, 1));
        RVNGPropertyList first;
        // 6 / 72 inches of space below the first paragraph should read back as 6 points, and 3 /
        // 72 inches above the second as 3.
        first.insert("fo:margin-bottom", 6.0 / 72);  // inches, as libmspub gives them
        fresh.openParagraph(first);
        RVNGPropertyList span;
        // The first row leaves property empty; an empty string here means no span property is set
        // at all.
        if (*c.property != '\0') {
            span.insert(c.property, c.value);
        }
        if (c.sizePt > 0) {
            span.insert("fo:font-size", c.sizePt / 72);
        }
        fresh.openSpan(span);
        // The word arrives in two insertText calls, yet the expected runs split only where the
        // letter case changes ("S" then "TRASSE"), so the painter is expected to join the pieces
        // before it sets capitals.
        fresh.insertText("Stra");
        // The trailing carriage return ends the paragraph and must not show up in any run.
        fresh.insertText("ße über\r");
        fresh.closeSpan();
        fresh.closeParagraph();
        RVNGPropertyList second;
        second.insert("fo:margin-top", 3.0 / 72);
        fresh.openParagraph(second);
        fresh.openSpan(RVNGPropertyList());
        fresh.insertText("next");
        fresh.closeSpan();
        fresh.closeParagraph();
        fresh.endTextObject();
        fresh.endPage();
        ASSERT_EQ(fresh.pages().size(), 1u);
        ASSERT_EQ(fresh.pages()[0].shapes.size(), 1u);
        // The frame holds only text, so the single shape on the page is the text box.
        const std::vector<Paragraph>& paragraphs = fresh.pages()[0].shapes[0].paragraphs;
        ASSERT_EQ(paragraphs.size(), 2u);
        std::vector<std::pair<std::string, double>> runs;
        for (const TextRun& run : paragraphs[0].runs) {
            runs.emplace_back(run.text, run.sizePt);
            // Every run in the first paragraph is expected to carry the case's script: positive
            // raise means Super, negative means Sub, and "0% 100%" stays on the baseline.
            EXPECT_EQ(run.script, c.script);
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_NEAR(paragraphs[0].spaceAfterPt, 6, 1e-9);
        EXPECT_EQ(paragraphs[0].spaceBeforePt, 0);
        EXPECT_NEAR(paragraphs[1].spaceBeforePt, 3, 1e-9);
        ASSERT_EQ(paragraphs[1].runs.size(), 1u);
        // The second paragraph's span sets nothing, so neither capitals nor the raise from the
        // first span may carry over into it.
        EXPECT_EQ(paragraphs[1].runs[0].text, "next") << "a new span sets letters as typed";
        EXPECT_EQ(paragraphs[1].runs[0].script, Script::Baseline);
    }
}

// A fill, an outline over the same rectangle and text just inside it, all in one layer, are
// expected to merge into a single text box with no children.
TEST_F(Painter, LayerOfFillOutlineAndTextIsOneShape) {
    auto shapes = paintPage([](ShapePainter& p) {
        p.startLayer(RVNGPropertyList());
        p.setStyle(fillStyle("#00ff00"));
        p.drawPolygon(rect(1, 1, 2, 1));
        p.setStyle(strokeMarker());
        // The second style call supplies colour and width; 2 / 72 inches should come out as a 2
        // point line.
        p.setStyle(strokeStyle("#0000ff", 2.0 / 72));
        p.drawPolygon(rect(1, 1, 2, 1));
        // The text frame sits 0.03 inches inside the rectangle on each side, yet it still counts
        // as the same shape.
        text(p, 1.03, 1.03, 1.94, 0.94, "inside");
        p.endLayer();
    });
    ASSERT_EQ(shapes.size(), 1u);
    const Shape& s = shapes[0];
    EXPECT_EQ(s.type, ShapeType::TextBox);
    EXPECT_EQ(s.fill, (Color{0, 255, 0}));
    EXPECT_EQ(s.line, (Color{0, 0, 255}));
    EXPECT_NEAR(s.lineWidthPt, 2, 1e-9);
    EXPECT_EQ(s.paragraphs.at(0).runs.at(0).text, "inside");
    EXPECT_TRUE(s.children.empty());
}

// A turned freeform arrives drawn turned, with its text's own unturned frame and angle (near
// the outline's bounds when turned a little, or when round): the outline stays as drawn, and
// the text keeps its frame and turn.
TEST_F(Painter, TurnedFreeformKeepsItsTextsFrameAndTurn) {
    // The same layer is drawn twice, first with text turned 10 degrees and then unturned, to
    // compare the two outcomes.
    auto shapes = paintPage([](ShapePainter& p) {
        for (double turn : {10.0, 0.0}) {
            p.startLayer(RVNGPropertyList());
            p.setStyle(fillStyle("#00ff00"));
            p.drawPolygon(points({{1, 1}, {3, 1.5}, {1.5, 2.5}, {1, 1}}));
            p.setStyle(RVNGPropertyList());
            // The text frame lies inside the outline's bounds of x 1 to 3 and y 1 to 2.5 inches,
            // but is not equal to them.
            RVNGPropertyList frame = box(1.05, 1.1, 1.9, 1.3);
            frame.insert("librevenge:rotate", turn);
            p.startTextObject(frame);
            p.openParagraph(RVNGPropertyList());
            p.openSpan(RVNGPropertyList());
            p.insertText("inside");
            p.closeSpan();
            p.closeParagraph();
            p.endTextObject();
            p.endLayer();
        }
    });
    ASSERT_EQ(shapes.size(), 2u);
    for (const Shape& s : shapes) {
        EXPECT_EQ(s.geometry, Geometry::Freeform);
        EXPECT_TRUE(s.path.has_value());
        EXPECT_EQ(s.rotation, 0) << "the outline is drawn as it lies";
        // The outline's bounds: x from 1 to 3 and y from 1 to 2.5 inches give (72, 72), 144 by 108
        // points, the same in both passes.
        expectBox(s.box, 72, 72, 144, 108);
        EXPECT_EQ(s.paragraphs.at(0).runs.at(0).text, "inside");
    }
    ASSERT_TRUE(shapes[0].textFrame.has_value());
    // When turned, the text keeps its own frame from the call, scaled to points, apart from the
    // outline's box.
    expectBox(shapes[0].textFrame->box, 1.05 * 72, 1.1 * 72, 1.9 * 72, 1.3 * 72);
    EXPECT_DOUBLE_EQ(shapes[0].textFrame->rotation, 10);
    // When unturned, no separate text frame is kept, and the text takes the outline's box.
    EXPECT_FALSE(shapes[1].textFrame.has_value()) << "unturned text lies in the outline's box";
}

// Layers whose pieces lie apart become groups, and a layer inside a layer becomes a group inside a
// group.
TEST_F(Painter, LayerOfShapesInDifferentPlacesIsAGroupAndNestsGroups) {
    auto shapes = paintPage([](ShapePainter& p) {
        // The outer group holds a rectangle at (1, 1) and the inner group, which reaches to the
        // text at (6, 6) to (7, 7); its bounds, x and y from 1 to 7 inches, give (72, 72), 432 by
        // 432 points.
        p.startLayer(RVNGPropertyList());  // outer group
        p.setStyle(fillStyle("#111111"));
        p.drawPolygon(rect(1, 1, 1, 1));
        p.startLayer(RVNGPropertyList());  // inner group
        p.setStyle(fillStyle("#222222"));
        p.drawPolygon(rect(4, 4, 1, 1));
        text(p, 6, 6, 1, 1, "deep");
        p.endLayer();
        p.endLayer();
        // Drawn after both layers have closed, so it lies at the page's top level as the second
        // shape.
        p.setStyle(fillStyle("#333333"));
        p.drawPolygon(rect(0, 9, 1, 1));
    });
    ASSERT_EQ(shapes.size(), 2u);
    const Shape& outer = shapes[0];
    EXPECT_EQ(outer.type, ShapeType::Group);
    expectBox(outer.box, 72, 72, 432, 432);
    ASSERT_EQ(outer.children.size(), 2u);
    EXPECT_EQ(outer.children[0].type, ShapeType::AutoShape);
    EXPECT_EQ(outer.children[0].geometry, Geometry::Rectangle);
    EXPECT_EQ(outer.children[0].fill, (Color{0x11, 0x11, 0x11}));
    const Shape& inner = outer.children[1];
    EXPECT_EQ(inner.type, ShapeType::Group);
    ASSERT_EQ(inner.children.size(), 2u);
    EXPECT_EQ(inner.children[1].type, ShapeType::TextBox);
    EXPECT_EQ(shapes[1].type, ShapeType::AutoShape);
    // rect(0, 9, 1, 1) in inches, that is (0, 648), 72 by 72 points.
    expectBox(shapes[1].box, 0, 648, 72, 72);
}

// Linked frames are found again wherever their shapes end up: alone, as one shape with its
// fill, inside nested groups, on a later page behind the page's background.
TEST_F(Painter, LinkedFramesKnowWhereTheirShapesAre) {
    // Sends one text frame with a name, an optional next name, two columns, a column gap, a left
    // padding and, when words is not empty, one paragraph with line height and left margin.
    auto linked = [](ShapePainter& p, double x, double y, const char* name, const char* next,
                     const char* words) {
        RVNGPropertyList frame = box(x, y, 1, 1);
        frame.insert("draw:name", name);
        // An empty next means the last frame of the chain, whose next name is then expected to
        // read back as an empty string.
        if (*next != '\0') {
            frame.insert("draw:chain-next-name", next);
        }
        frame.insert("fo:column-count", 2);
        frame.insert("fo:column-gap", 0.25);
        frame.insert("fo:padding-left", 0.1);
        p.setStyle(RVNGPropertyList());
        p.startTextObject(frame);
        if (*words != '\0') {
            RVNGPropertyList para;
            // The line height goes in as a percent unit of 1.5, and is expected back as a spacing
            // factor of 1.5.
            para.insert("fo:line-height", 1.5, librevenge::RVNG_PERCENT);
            para.insert("fo:margin-left", 0.5);
            p.openParagraph(para);
            p.openSpan(RVNGPropertyList());
            p.insertText(words);
            p.closeSpan();
            p.closeParagraph();
        }
        p.endTextObject();
    };
    painter.startDocument(RVNGPropertyList());
    painter.startPage(pageProps());
    // The lone text box takes index 0, so the head frame's shape lands at index 1.
    text(painter, 0, 0, 1, 1, "alone");
    // The fill and the head frame share the same rectangle, so they merge into one shape and the
    // frame's path is just {1}.
    painter.startLayer(RVNGPropertyList());  // one shape: a fill and the head frame
    painter.setStyle(fillStyle("#00ff00"));
    painter.drawPolygon(rect(2, 2, 1, 1));
    linked(painter, 2, 2, "head", "middle", "the story");
    painter.endLayer();
    // Path {2, 1, 1} reads as top-level shape 2 (the outer group), its child 1 (the inner group),
    // then that group's child 1 (the frame after the 222222 fill).
    painter.startLayer(RVNGPropertyList());  // a group holding a group holding the next frame
    painter.setStyle(fillStyle("#111111"));
    painter.drawPolygon(rect(0, 8, 1, 1));
    painter.startLayer(RVNGPropertyList());
    painter.setStyle(fillStyle("#222222"));
    painter.drawPolygon(rect(6, 8, 1, 1));
    linked(painter, 4, 4, "middle", "tail", "");
    painter.endLayer();
    painter.endLayer();
    // A second startPage arrives while the first page is still open; the test expects two pages,
    // with the tail frame on page 1.
    painter.startPage(pageProps());
    painter.setStyle(fillStyle("#ffffff"));
    // This rectangle covers the whole page, so it is expected to be dropped as the background,
    // which leaves the tail frame at index 0.
    painter.drawPolygon(rect(0, 0, 8.5, 11));  // the page's background
    linked(painter, 1, 1, "tail", "", "");
    painter.endPage();
    painter.endDocument();

    // Frames are listed in the order they were drawn: head, middle, tail.
    const std::vector<LinkedFrame>& frames = painter.linkedFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].name, "head");
    EXPECT_EQ(frames[0].next, "middle");
    EXPECT_EQ(frames[0].page, 0u);
    EXPECT_EQ(frames[0].path, (std::vector<std::size_t>{1}));
    EXPECT_EQ(frames[1].page, 0u);
    EXPECT_EQ(frames[1].path, (std::vector<std::size_t>{2, 1, 1}));
    EXPECT_EQ(frames[2].page, 1u);
    EXPECT_EQ(frames[2].path, (std::vector<std::size_t>{0}));
    EXPECT_EQ(frames[2].next, "");
    const auto& pages = painter.pages();
    EXPECT_EQ(pages[0].shapes.at(1).paragraphs.at(0).runs.at(0).text, "the story");
    EXPECT_EQ(pages[0].shapes.at(2).children.at(1).children.at(1).type, ShapeType::TextBox);
    EXPECT_EQ(pages[1].shapes.at(0).type, ShapeType::TextBox);
    // What the layout needs and the sheet does not keep.
    EXPECT_EQ(frames[0].columns, 2);
    // A column gap of 0.25 inches is 18 points, and a padding of 0.1 inches is 7.2 points.
    EXPECT_NEAR(frames[0].columnGapPt, 18, 1e-9);
    EXPECT_NEAR(frames[0].insets.left, 7.2, 1e-9);
    ASSERT_EQ(frames[0].paragraphs.size(), 1u);
    EXPECT_NEAR(frames[0].paragraphs[0].lineSpacing, 1.5, 1e-9);
    // A left margin of 0.5 inches is 36 points.
    EXPECT_NEAR(frames[0].paragraphs[0].leftPt, 36, 1e-9);
    // The middle frame was sent with no words, so it has no paragraph records.
    EXPECT_TRUE(frames[1].paragraphs.empty());
}

// A bitmap fill arrives as base64 text in draw:fill-image and is expected back decoded, with its
// mime type and the drawn frame.
TEST_F(Painter, PictureFillKeepsDecodedBytesAndType) {
    auto shapes = paintPage([](ShapePainter& p) {
        RVNGPropertyList style;
        style.insert("draw:fill", "bitmap");
        style.insert("librevenge:mime-type", "image/png");
        style.insert("draw:fill-image", "iVBORw0KGgo=");  // base64 of the PNG signature
        style.insert("draw:stroke", "none");
        p.setStyle(style);
        p.drawPolygon(rect(1, 1, 3, 2));
    });
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].type, ShapeType::Picture);
    ASSERT_TRUE(shapes[0].picture.has_value());
    EXPECT_EQ(shapes[0].picture->mimeType, "image/png");
    // The eight-byte PNG signature, the decoded form of the base64 text above.
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_EQ(shapes[0].picture->bytes, signature);
    expectBox(shapes[0].box, 72, 72, 216, 144);
}

// A cropped picture arrives whole with the part cut off each side; the bitmap is cut here.
TEST_F(Painter, ACroppedPictureIsCut) {
    // A 4 x 2 BMP, 24 bits a pixel, rows bottom up, each padded to 4 bytes.
    std::vector<std::uint8_t> bmp(54 + 2 * 12, 0);
    // Writes a 32-bit value little-endian at the given offset, as BMP headers store them.
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    // The file header: "BM", the total size, and the pixel data offset of 54, which is 14 bytes of
    // file header plus 40 of info header.
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()));
    put(10, 54);
    // The info header: its size of 40, a width of 4, a height of 2, 1 plane, 24 bits a pixel and
    // 24 bytes of pixels; each row is 4 × 3 = 12 bytes, already a multiple of 4, and all pixels
    // stay zero.
    put(14, 40);
    put(18, 4);
    put(22, 2);
    bmp[26] = 1;
    bmp[28] = 24;
    put(34, 24);
    auto shapes = paintPage([&](ShapePainter& p) {
        RVNGPropertyList style;
        style.insert("draw:fill", "bitmap");
        style.insert("librevenge:mime-type", "image/bmp");
        style.insert("draw:fill-image",
                     librevenge::RVNGBinaryData(bmp.data(), bmp.size()).getBase64Data());
        // Crop fractions are of the whole picture: a quarter of 4 columns cuts 1 from the left,
        // and half of 2 rows cuts 1 from the bottom, leaving 3 by 1.
        style.insert("libmspub:crop-left", 0.25, librevenge::RVNG_PERCENT);
        style.insert("libmspub:crop-bottom", 0.5, librevenge::RVNG_PERCENT);
        style.insert("draw:stroke", "none");
        p.setStyle(style);
        p.drawPolygon(rect(1, 1, 3, 2));
    });
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_TRUE(shapes[0].picture.has_value());
    EXPECT_EQ(shapes[0].picture->mimeType, "image/png");
    const std::vector<std::uint8_t>& png = shapes[0].picture->bytes;
    // 24 bytes reach through the PNG signature and the IHDR length and type to the width and
    // height fields.
    ASSERT_GE(png.size(), 24u);
    // Reads a big-endian 32-bit value, as PNG stores the IHDR width at offset 16 and the height at
    // 20.
    const auto big = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
               std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    };
    // Width 3 and height 1 confirm the crop was applied to the pixels, and the mime type is now
    // image/png rather than image/bmp.
    EXPECT_EQ(big(16), 3u);  // the header's width and height
    EXPECT_EQ(big(20), 1u);
    EXPECT_TRUE(shapes[0].picture->crop.empty()) << "cut already";
    expectBox(shapes[0].box, 72, 72, 216, 144);  // still the whole frame
}

// A cropped drawing (WMF, EMF) stays the same drawing and carries its crop to the workbook.
TEST_F(Painter, ACroppedDrawingKeepsItsCrop) {
    // A metafile header start (type 1, header size 9 words, version 0x0300) padded to 18 header
    // bytes plus six more zero bytes.
    std::vector<std::uint8_t> wmf = {1, 0, 9, 0, 0, 3};
    wmf.resize(18 + 6, 0);
    // An 88-byte EMF header with record type 1 and the signature bytes at offset 40 that mark an
    // enhanced metafile.
    std::vector<std::uint8_t> emf(88, 0);
    emf[0] = 1;
    emf[40] = 0x20;
    emf[41] = 0x45;
    emf[42] = 0x4D;
    emf[43] = 0x46;
    // Both pictures go through the same style and frame; each gets its own page from paintPage on
    // the same painter.
    for (const auto& [mime, bytes] : {std::pair{"image/wmf", wmf}, std::pair{"image/emf", emf}}) {
        auto shapes = paintPage([&](ShapePainter& p) {
            RVNGPropertyList style;
            style.insert("draw:fill", "bitmap");
            style.insert("librevenge:mime-type", mime);
            style.insert("draw:fill-image",
                         librevenge::RVNGBinaryData(bytes.data(), bytes.size()).getBase64Data());
            style.insert("libmspub:crop-top", 0.125, librevenge::RVNG_PERCENT);
            style.insert("libmspub:crop-right", 0.25, librevenge::RVNG_PERCENT);
            style.insert("draw:stroke", "none");
            p.setStyle(style);
            p.drawPolygon(rect(1, 1, 3, 2));
        });
        ASSERT_EQ(shapes.size(), 1u) << mime;
        ASSERT_TRUE(shapes[0].picture.has_value());
        EXPECT_EQ(shapes[0].picture->bytes, bytes) << mime;
        // The bytes must come back unchanged and the crop fractions kept as given, here top 0.125
        // and right 0.25, for later use rather than cut here.
        EXPECT_EQ(shapes[0].picture->crop, (PictureCrop{0.125, 0, 0, 0.25})) << mime;
        expectBox(shapes[0].box, 72, 72, 216, 144);
    }
}

// libmspub gives picture bytes as librevenge's base64 text: every length (each padding) and
// every byte value comes out as it went in; whitespace is skipped as librevenge skips it, and a
// stray character ends the bytes.
TEST_F(Painter, PictureBytesOfEveryLengthSurviveTheBase64Text) {
    // Lengths 0 to 300 cover each remainder modulo 3 many times, so every base64 padding case
    // (none, one or two '=') is tried.
    std::vector<std::vector<std::uint8_t>> originals;
    for (std::size_t length = 0; length <= 300; ++length) {
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i) {
            // 167 is odd, so i × 167 modulo 256 runs through all 256 values over any 256
            // consecutive i; lengths of 256 and over therefore hold every byte value.
            bytes[i] = static_cast<std::uint8_t>((i * 167 + length * 31) & 0xff);
        }
        originals.push_back(bytes);
    }
    // Three awkward texts: line breaks inside, spaces around, and a '!' in the middle.
    const std::vector<std::string> odd = {"iVBO\nRw0K\r\nGgo=", " iVBORw0KGgo= ", "iVBORw0K!Ggo="};
    auto shapes = paintPage([&](ShapePainter& p) {
        const auto drawPicture = [&](const librevenge::RVNGString& text) {
            RVNGPropertyList style;
            style.insert("draw:fill", "bitmap");
            style.insert("librevenge:mime-type", "image/png");
            style.insert("draw:fill-image", text);
            style.insert("draw:stroke", "none");
            p.setStyle(style);
            p.drawPolygon(rect(1, 1, 3, 2));
        };
        for (const auto& bytes : originals) {
            drawPicture(librevenge::RVNGBinaryData(bytes.data(), bytes.size()).getBase64Data());
        }
        for (const std::string& text : odd) {
            drawPicture(text.c_str());
        }
    });
    ASSERT_EQ(shapes.size(), originals.size() + odd.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
        ASSERT_TRUE(shapes[i].picture.has_value()) << i;
        EXPECT_EQ(shapes[i].picture->bytes, originals[i]) << i << " bytes";
    }
    for (std::size_t i = 0; i < odd.size(); ++i) {
        // With no '!', find returns npos and substr keeps the whole text; with one, only the part
        // before it is expected to count.
        const std::string text = odd[i].substr(0, odd[i].find('!'));
        // The expected bytes come from librevenge's own base64 decoder, so the painter must handle
        // whitespace the way librevenge does.
        const librevenge::RVNGBinaryData expected(text.c_str());
        const std::vector<std::uint8_t> bytes(expected.getDataBuffer(),
                                              expected.getDataBuffer() + expected.size());
        EXPECT_EQ(shapes[originals.size() + i].picture->bytes, bytes) << odd[i];
    }
}

// A 2 by 2 table whose top row is one cell spanning both columns, followed by a covered cell.
TEST_F(Painter, TableKeepsColumnsRowsCellsAndSpans) {
    auto shapes = paintPage([](ShapePainter& p) {
        RVNGPropertyList props = box(1, 1, 2, 1);
        RVNGPropertyListVector columns;
        // Column widths of 0.5 and 1.5 inches are expected back as 36 and 108 points, and row
        // heights of 0.5 inches as 36.
        for (double w : {0.5, 1.5}) {
            RVNGPropertyList c;
            c.insert("style:column-width", w);
            columns.append(c);
        }
        props.insert("librevenge:table-columns", columns);
        p.startTableObject(props);
        for (int row = 0; row < 2; ++row) {
            RVNGPropertyList r;
            r.insert("librevenge:row-height", 0.5);
            p.openTableRow(r);
            RVNGPropertyList cell;
            cell.insert("librevenge:column", 0);
            cell.insert("librevenge:row", row);
            if (row == 0) {
                cell.insert("table:number-columns-spanned", 2);
            }
            p.openTableCell(cell);
            p.openParagraph(RVNGPropertyList());
            p.openSpan(RVNGPropertyList());
            p.insertText(row == 0 ? "head" : "left");
            p.closeSpan();
            p.closeParagraph();
            p.closeTableCell();
            if (row == 0) {
                // The covered cell holds no content and is expected to add no entry, so cells has
                // two entries, not three.
                p.insertCoveredTableCell(RVNGPropertyList());
            }
            p.closeTableRow();
        }
        p.endTableObject();
    });
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].type, ShapeType::Table);
    ASSERT_TRUE(shapes[0].table.has_value());
    const Table& t = *shapes[0].table;
    EXPECT_EQ(t.columnWidths, (std::vector<double>{36, 108}));
    EXPECT_EQ(t.rowHeights, (std::vector<double>{36, 36}));
    ASSERT_EQ(t.cells.size(), 2u);
    EXPECT_EQ(t.cells[0].columnSpan, 2);
    EXPECT_EQ(t.cells[0].paragraphs.at(0).runs.at(0).text, "head");
    EXPECT_EQ(t.cells[1].row, 1);
    EXPECT_EQ(t.cells[1].paragraphs.at(0).runs.at(0).text, "left");
}

// Four two-point polylines that meet end to end around a rectangle should merge into one shape,
// while a two-point polygon on its own should become a line.
TEST_F(Painter, OutlineDrawnSideBySideIsOneShapeAndTwoPointOutlinesAreLines) {
    auto shapes = paintPage([](ShapePainter& p) {
        // The first side is 0.01 inches wide and the other three are 0.02; the expected 1.44
        // points equals 0.02 × 72.
        p.setStyle(strokeMarker());  // a rectangle whose four sides have their own lines
        p.setStyle(strokeStyle("#000000", 0.01));
        p.drawPolyline(points({{1, 1}, {3, 1}}));
        p.setStyle(strokeStyle("#000000", 0.02));
        p.drawPolyline(points({{3, 1}, {3, 2}}));
        // These two sides reuse the last style, as no setStyle comes between them.
        p.drawPolyline(points({{3, 2}, {1, 2}}));
        p.drawPolyline(points({{1, 2}, {1, 1}}));
        p.setStyle(strokeMarker());  // then a line of its own
        p.setStyle(strokeStyle("#00ff00", 3.0 / 72));
        // From (1, 6) to (7.5, 7) inches: 6.5 × 72 = 468 points wide and 72 high, starting at (72,
        // 432).
        p.drawPolygon(points({{1, 6}, {7.5, 7}}));
    });
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].type, ShapeType::AutoShape);
    // x from 1 to 3 and y from 1 to 2 inches give (72, 72), 144 by 72 points.
    expectBox(shapes[0].box, 72, 72, 144, 72);
    EXPECT_NEAR(shapes[0].lineWidthPt, 1.44, 1e-9);
    EXPECT_EQ(shapes[1].type, ShapeType::Line);
    EXPECT_EQ(shapes[1].geometry, Geometry::Line);
    EXPECT_EQ(shapes[1].line, (Color{0, 255, 0}));
    expectBox(shapes[1].box, 72, 432, 468, 72);
}

// A path of two half arcs with radius 1 is expected to be recognised as an ellipse, not kept as a
// freeform.
TEST_F(Painter, EllipsePathHasItsFullBoxAndGeometry) {
    auto shapes = paintPage([](ShapePainter& p) {
        // A circle of radius 1in around (6, 4): two half arcs, as libmspub draws ellipses.
        RVNGPropertyListVector d;
        auto step = [&d](const char* action, double x, double y) {
            RVNGPropertyList s;
            s.insert("librevenge:path-action", action);
            s.insert("svg:x", x);
            s.insert("svg:y", y);
            if (std::string(action) == "A") {
                s.insert("svg:rx", 1.0);
                s.insert("svg:ry", 1.0);
                s.insert("librevenge:rotate", 0.0);
            }
            d.append(s);
        };
        // Starts at the right edge (7, 4), arcs to the left edge (5, 4) and back again; the Z
        // step's coordinates are not read.
        step("M", 7, 4);
        step("A", 5, 4);
        step("A", 7, 4);
        step("Z", 0, 0);
        RVNGPropertyList path;
        path.insert("svg:d", d);
        p.setStyle(fillStyle("#ff7f0e"));
        p.drawPath(path);
    });
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].geometry, Geometry::Ellipse);
    // x from 5 to 7 and y from 3 to 5 inches, so (360, 216), 144 by 144 points, even though the
    // path only passes through points at y = 4.
    expectBox(shapes[0].box, 360, 216, 144, 144);
}

// Pairs each list of numbers with the action at the same place; there must be at least as many
// actions as steps, and a Z step takes an empty list.
RVNGPropertyList pathOf(std::initializer_list<std::vector<double>> steps,
                        std::initializer_list<const char*> actions) {
    RVNGPropertyListVector d;
    auto action = actions.begin();
    for (const std::vector<double>& v : steps) {
        RVNGPropertyList s;
        s.insert("librevenge:path-action", *action);
        // The action is copied before the iterator moves on, so the checks below test this step's
        // action and not the next one.
        const std::string a = *action++;
        if (a == "A") {  // rx, ry, x, y, large, sweep
            s.insert("svg:rx", v[0]);
            s.insert("svg:ry", v[1]);
            s.insert("svg:x", v[2]);
            s.insert("svg:y", v[3]);
            s.insert("librevenge:large-arc", static_cast<int>(v[4]));
            s.insert("librevenge:sweep", static_cast<int>(v[5]));
        } else if (a == "C") {  // x1, y1, x2, y2, x, y
            s.insert("svg:x1", v[0]);
            s.insert("svg:y1", v[1]);
            s.insert("svg:x2", v[2]);
            s.insert("svg:y2", v[3]);
            s.insert("svg:x", v[4]);
            s.insert("svg:y", v[5]);
        } else if (a != "Z") {
            s.insert("svg:x", v[0]);
            s.insert("svg:y", v[1]);
        }
        d.append(s);
    }
    RVNGPropertyList path;
    path.insert("svg:d", d);
    return path;
}

// Counts how many steps of a path equal the given kind.
std::size_t count(const Path& path, PathStep step) {
    return static_cast<std::size_t>(std::count(path.steps.begin(), path.steps.end(), step));
}

// Stars, arrows and wedges keep their own outline; rectangles and ellipses stay simple shapes.
TEST_F(Painter, OutlinesAreKeptAsPaths) {
    auto shapes = paintPage([](ShapePainter& p) {
        // A five-pointed star: ten corners, closed.
        p.setStyle(fillStyle("#ffcc00"));
        std::vector<std::pair<double, double>> star;
        for (int i = 0; i < 10; ++i) {
            // Even corners lie on radius 1 and odd ones on 0.4, 36 degrees apart; y is 2 − r·cos,
            // so corner 0 is the top point (2, 1), which is (144, 72) in points.
            const double r = i % 2 == 0 ? 1.0 : 0.4, a = i * 3.14159265 / 5;
            star.emplace_back(2 + r * std::sin(a), 2 - r * std::cos(a));
        }
        RVNGPropertyListVector v;
        for (auto [x, y] : star) {
            RVNGPropertyList pt;
            pt.insert("svg:x", x);
            pt.insert("svg:y", y);
            v.append(pt);
        }
        RVNGPropertyList polygon;
        polygon.insert("svg:points", v);
        // This polygon is not closed back at its first point, unlike rect; the painter is still
        // expected to close it with one Close step.
        p.drawPolygon(polygon);
        // A bent arrow: straight sides and a quarter-circle bend.
        p.setStyle(fillStyle("#3366ff"));
        // Starts at (4, 3), rises to (4, 2), and bends a quarter turn of radius 1 to (5, 1); the
        // head spans y 0.8 to 1.6 with its tip at 6.5, and a 0.6 radius arc turns back down to
        // (4.4, 3).
        p.drawPath(pathOf({{4, 3},
                           {4, 2},
                           {1, 1, 5, 1, 0, 1},
                           {6, 1},
                           {6, 0.8},
                           {6.5, 1.2},
                           {6, 1.6},
                           {6, 1.4},
                           {5, 1.4},
                           {0.6, 0.6, 4.4, 2, 0, 0},
                           {4.4, 3},
                           {}},
                          {"M", "L", "A", "L", "L", "L", "L", "L", "L", "A", "L", "Z"}));
        // An open arc, stroked only.
        p.setStyle(strokeMarker());
        p.setStyle(strokeStyle("#000000", 0.02));
        // Two points 2 inches apart with radius 1 make a half circle; being open and only stroked,
        // it is expected to become a line shape.
        p.drawPath(pathOf({{1, 5}, {1, 1, 3, 5, 0, 1}}, {"M", "A"}));
        // A plain rectangle.
        p.setStyle(fillStyle("#00ff00"));
        p.drawPolygon(rect(5, 5, 1, 1));
    });
    ASSERT_EQ(shapes.size(), 4u);

    const Shape& star = shapes[0];
    EXPECT_EQ(star.type, ShapeType::AutoShape);
    EXPECT_EQ(star.geometry, Geometry::Freeform);
    ASSERT_TRUE(star.path.has_value());
    EXPECT_TRUE(wellFormed(*star.path));
    EXPECT_EQ(star.path->points.size(), 10u);
    // The first of the ten corners is the move, so nine Line steps reach the rest and one Close
    // returns to the start.
    EXPECT_EQ(count(*star.path, PathStep::Line), 9u);
    EXPECT_EQ(count(*star.path, PathStep::Close), 1u);
    EXPECT_NEAR(star.path->points[0].x, 144, 1e-6);
    EXPECT_NEAR(star.path->points[0].y, 72, 1e-6);
    // The leftmost corner is i = 8, at 2 − sin(3π/5) ≈ 1.049 inches; the width is 2 × 0.951 and
    // the height is 1 + cos(π/5) = 1.809 inches, all times 72.
    expectBox(star.box, 144 - 72 * std::sin(3 * 3.14159265 / 5), 72, 2 * 72 * 0.9510565,
              72 * (1 + 0.809017));

    const Shape& arrow = shapes[1];
    EXPECT_EQ(arrow.geometry, Geometry::Freeform);
    ASSERT_TRUE(arrow.path.has_value());
    EXPECT_GE(count(*arrow.path, PathStep::Curve), 2u) << "each bend a Bezier curve at least";
    EXPECT_EQ(count(*arrow.path, PathStep::Close), 1u);
    // The outer bend reaches no further than its circle: the box is the arrow's, not the
    // control points'.
    expectBox(arrow.box, 288, 72 * 0.8, 72 * 2.5, 72 * 2.2);

    const Shape& arc = shapes[2];
    EXPECT_EQ(arc.type, ShapeType::Line);
    EXPECT_EQ(arc.geometry, Geometry::Freeform);
    ASSERT_TRUE(arc.path.has_value());
    EXPECT_EQ(count(*arc.path, PathStep::Close), 0u);
    // The half circle reaches up to y = 4, so its box is x 1 to 3 and y 4 to 5 inches, (72, 288),
    // 144 by 72 points.
    EXPECT_EQ(count(*arc.path, PathStep::Curve), 2u) << "a half circle in two quarters";
    expectBox(arc.box, 72, 288, 144, 72);

    EXPECT_EQ(shapes[3].geometry, Geometry::Rectangle);
    EXPECT_FALSE(shapes[3].path.has_value());
}

// A dashed two-point outline should keep its start and end in order and report the dash.
TEST_F(Painter, LinesKeepTheirDirectionAndDash) {
    auto shapes = paintPage([](ShapePainter& p) {
        p.setStyle(strokeMarker());
        RVNGPropertyList dashed = strokeStyle("#000000", 0.02);
        dashed.insert("draw:stroke", "dash");
        dashed.insert("draw:dots1", 1);
        dashed.insert("draw:dots1-length", 0.1);
        p.setStyle(dashed);
        // From (1, 6) to (4, 5): the height is expected as (5 − 6) × 72 = −72, so its sign keeps
        // the direction the line was drawn in.
        p.drawPolygon(points({{1, 6}, {4, 5}}));  // rising to the right
    });
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].geometry, Geometry::Line);
    expectBox(shapes[0].box, 72, 432, 216, -72);
    EXPECT_EQ(shapes[0].dash, LineDash::Dash);
}

// libmspub ends each paragraph's text with a carriage return and passes field codes as bare
// control characters.
TEST_F(Painter, TextComesCleanAndPlaced) {
    // Checks that paragraph ends and control characters are removed, that the vertical anchor is
    // read, and that paddings become insets.
    auto shapes = paintPage([](ShapePainter& p) {
        p.setStyle(RVNGPropertyList());
        RVNGPropertyList frame = box(1, 1, 3, 1);
        frame.insert("draw:textarea-vertical-align", "middle");
        // Paddings of 0.04, 0.08, 0.1 and 0 inches should be 2.88, 5.76, 7.2 and 0 points.
        frame.insert("fo:padding-left", 0.04);
        frame.insert("fo:padding-top", 0.08);
        frame.insert("fo:padding-right", 0.1);
        frame.insert("fo:padding-bottom", 0.0);
        p.startTextObject(frame);
        // The \x06 and \x05 bytes stand for fields and are expected to be dropped, leaving two
        // spaces in "page  of ".
        for (const char* t : {"Title\r", "page \x06 of \x05\r", "a\rb\r", "\r"}) {
            p.openParagraph(RVNGPropertyList());
            p.openSpan(RVNGPropertyList());
            p.insertText(t);
            p.closeSpan();
            p.closeParagraph();
        }
        p.endTextObject();
        p.setStyle(RVNGPropertyList());
        RVNGPropertyList bottom = box(1, 3, 3, 1);
        bottom.insert("draw:textarea-vertical-align", "bottom");
        p.startTextObject(bottom);
        // A text object with no paragraphs still makes a shape; with no padding given, it is
        // expected to have no insets at all.
        p.endTextObject();
    });
    ASSERT_EQ(shapes.size(), 2u);
    const Shape& s = shapes[0];
    EXPECT_EQ(s.textAnchor, TextAnchor::Middle);
    ASSERT_TRUE(s.textInsets.has_value());
    EXPECT_NEAR(s.textInsets->left, 2.88, 1e-9);
    EXPECT_NEAR(s.textInsets->top, 5.76, 1e-9);
    EXPECT_NEAR(s.textInsets->right, 7.2, 1e-9);
    EXPECT_NEAR(s.textInsets->bottom, 0, 1e-9);
    ASSERT_EQ(s.paragraphs.size(), 4u);
    EXPECT_EQ(s.paragraphs[0].runs.at(0).text, "Title");
    EXPECT_EQ(s.paragraphs[1].runs.at(0).text, "page  of ");
    // A carriage return inside a paragraph's text becomes a line break, and only the one at the
    // end is dropped.
    EXPECT_EQ(s.paragraphs[2].runs.at(0).text, "a\nb");
    // A paragraph holding just its ending carriage return keeps one run with empty text.
    EXPECT_EQ(s.paragraphs[3].runs.at(0).text, "");
    EXPECT_EQ(shapes[1].textAnchor, TextAnchor::Bottom);
    EXPECT_FALSE(shapes[1].textInsets.has_value());
}

// A fill covering exactly the page, (0, 0) by 8.5 × 11 inches, is expected to produce no shape;
// the next rectangle is the only one kept.
TEST_F(Painter, PageBackgroundIsNoShape) {
    auto shapes = paintPage([](ShapePainter& p) {
        p.setStyle(fillStyle("#eeeeee"));
        p.drawPolygon(rect(0, 0, 8.5, 11));
        p.setStyle(fillStyle("#123456"));
        p.drawPolygon(rect(1, 1, 1, 1));
    });
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].fill, (Color{0x12, 0x34, 0x56}));
}

// Calls that come before any page has started are expected to add nothing, and a layer left open
// is expected to close when the document ends.
TEST_F(Painter, StrayCallbacksOutsidePagesAreIgnored) {
    painter.startDocument(RVNGPropertyList());
    // An endLayer with no open layer must not underflow the layer nesting or end the document.
    painter.endLayer();
    painter.setStyle(fillStyle("#000000"));
    painter.drawPolygon(rect(0, 0, 1, 1));
    painter.insertText("nowhere");
    painter.startPage(pageProps());
    painter.startLayer(RVNGPropertyList());  // never closed: closed with the page
    painter.setStyle(fillStyle("#000000"));
    painter.drawPolygon(rect(1, 1, 1, 1));
    // endDocument comes with no endPage, yet the page must still be kept with its one shape.
    painter.endDocument();
    ASSERT_EQ(painter.pages().size(), 1u);
    EXPECT_EQ(painter.pages()[0].shapes.size(), 1u);
}

// Painted pages are put on the document's pages that hold shapes.
struct PlacementCase {
    // One placement case: its name, which document pages hold shapes, an optional painted page to
    // drop as hidden, how many pages were painted, and where each one should land.
    const char* name;
    std::vector<bool> hasShapes;
    std::optional<std::size_t> hidden;
    std::size_t painted;
    std::vector<int> expected;  // per page: index of the painted page placed there, -1 blank
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// Painted pages are handed in order to the document pages that hold shapes; pages without shapes
// stay blank.
TEST_P(Placement, PutsPaintedPagesInPlace) {
    const PlacementCase& c = GetParam();
    std::vector<ShapeClip> painted;
    for (std::size_t i = 0; i < c.painted; ++i) {
        // Each painted page is 612 by 792 points with one empty shape, so the layout's size of 100
        // can be told apart from the painted one.
        painted.push_back(ShapeClip{612, 792, {Shape{}}});
        painted.back().shapes[0].box.x = static_cast<double>(i);  // marks which painted page
    }
    PageLayout layout;
    layout.hasShapes = c.hasShapes;
    layout.hiddenPainted = c.hidden;
    layout.pageWidthPt = 100;
    layout.pageHeightPt = 200;
    // Both the painted pages and the layout go in, and the test looks only at the pages that come
    // back.
    const ShapeDocument document = PlacePaintedPages(painted, layout);
    ASSERT_EQ(document.pages.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const ShapeClip& page = document.pages[i];
        if (c.expected[i] < 0) {
            EXPECT_TRUE(page.shapes.empty()) << i;
            // A blank page is expected to take the painted pages' width when any page was painted,
            // and the layout's 100 points when none was.
            EXPECT_EQ(page.pageWidthPt, c.painted > 0 ? 612 : 100) << i;
        } else {
            ASSERT_EQ(page.shapes.size(), 1u) << i;
            EXPECT_EQ(page.shapes[0].box.x, c.expected[i]) << i;
        }
    }
}

// In hidden_page_dropped, painted page 1 is removed, so the remaining 0 and 2 take the first two
// shape-holding pages and the third layout page gets none; in disagreement, both painted pages are
// kept even though the layout expects only one.
INSTANTIATE_TEST_SUITE_P(
    Pages, Placement,
    ::testing::Values(
        PlacementCase{"blank_middle", {true, false, true}, std::nullopt, 2, {0, -1, 1}},
        PlacementCase{"blank_ends", {false, true, false}, std::nullopt, 1, {-1, 0, -1}},
        PlacementCase{"nothing_painted", {false, false}, std::nullopt, 0, {-1, -1}},
        PlacementCase{"hidden_page_dropped", {true, true, true}, std::size_t{1}, 3, {0, 2}},
        // libmspub painted a page the layout does not expect: keep what was painted.
        PlacementCase{"disagreement", {true, false}, std::nullopt, 2, {0, 1}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PlacementWithoutLayout, KeepsPaintedPages) {
    // With no layout at all, the painted pages are expected back as they are, here one page 1 by 2
    // points.
    const ShapeDocument d = PlacePaintedPages({ShapeClip{1, 2, {}}}, std::nullopt);
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].pageHeightPt, 2);
}

}  // namespace
}  // namespace orrindale::office
