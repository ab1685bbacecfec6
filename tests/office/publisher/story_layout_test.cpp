// Stories split between linked frames with the real fonts' metrics (the fonts scripts/deps.sh
// installs), on made-up stories and on a newsletter saved by Publisher.
#include "office/publisher/story_layout.h"

#include <gtest/gtest.h>
#include <libmspub/libmspub.h>
#include <librevenge-stream/librevenge-stream.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "base/utf8.h"
#include "office/publisher/font_metrics.h"
#include "office/publisher/metadata_free_stream.h"
#include "office/publisher/shape_painter.h"

namespace orrindale::office {
namespace {

namespace fs = std::filesystem;

TEST(FontFileFor, StandsInMetricCompatibleFontsAndTheKindsFallback) {
    struct Case {
        const char* family;
        bool bold, italic;
        const char* file;
    };
    const Case cases[] = {
        {"Arial", false, false, "LiberationSans-Regular.ttf"},
        {"Times New Roman", true, true, "LiberationSerif-BoldItalic.ttf"},
        {"Courier New", false, true, "LiberationMono-Italic.ttf"},
        {"Calibri", true, false, "Carlito-Bold.ttf"},
        {"Cambria", false, false, "Caladea-Regular.ttf"},
        {"Arial Narrow", false, false, "LiberationSansNarrow-Regular.ttf"},
        {"Garamond", false, false, "LiberationSerif-Regular.ttf"},
        {"Franklin Gothic Medium Cond", false, false, "LiberationSansNarrow-Regular.ttf"},
        {"Rockwell Condensed", true, false, "LiberationSansNarrow-Bold.ttf"},
        {"Rockwell", false, false, "LiberationSerif-Regular.ttf"},
        {"Franklin Gothic Book", false, false, "LiberationSans-Regular.ttf"},
        {"Microsoft Sans Serif", false, false, "LiberationSans-Regular.ttf"},
        {"Consolas", true, false, "LiberationMono-Bold.ttf"},
        {"", false, false, "LiberationSans-Regular.ttf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontFileFor(c.family, c.bold, c.italic), c.file) << c.family;
    }
}

// Every file a font can be replaced by is installed (the Debian packages scripts/deps.sh adds).
TEST(FontFileFor, EveryStandInIsInstalled) {
    if (!FontFilesRead()) {
        GTEST_SKIP() << "this build estimates metrics";
    }
    const std::vector<fs::path> folders = FontFolders();
    for (const char* family :
         {"Arial", "Times New Roman", "Courier New", "Calibri", "Cambria", "Arial Narrow"}) {
        for (int style = 0; style < 4; ++style) {
            const std::string file = FontFileFor(family, style & 1, style & 2);
            EXPECT_TRUE(std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) {
                return fs::exists(f / file);
            })) << file;
        }
    }
}

TextRun run(const std::string& text, const std::string& font = "Arial", double size = 10) {
    TextRun r;
    r.text = text;
    r.font = font;
    r.sizePt = size;
    return r;
}

// The fonts' own advances, not an estimate: Arial's capital M is 1706/2048 of an em wide and
// its i 455/2048 (Liberation Sans keeps Arial's widths); Courier New's letters are all as wide.
TEST(FontMetrics, AdvancesAreTheFontsOwn) {
    if (!FontFilesRead()) {
        GTEST_SKIP() << "this build estimates metrics";
    }
    const std::unique_ptr<TextMetrics> metrics = MakeFontMetrics(FontFolders());
    EXPECT_NEAR(metrics->advance(run("", "Arial", 12), U'M'), 12 * 1706.0 / 2048, 1e-6);
    EXPECT_NEAR(metrics->advance(run("", "Arial", 12), U'i'), 12 * 455.0 / 2048, 1e-6);
    EXPECT_NEAR(metrics->advance(run("", "Courier New", 10), U'i'), 6.0, 0.01);
    EXPECT_EQ(metrics->advance(run("", "Courier New", 10), U'i'),
              metrics->advance(run("", "Courier New", 10), U'M'));
    // Bold Arial's b is 1251/2048 wide, the regular one's 1139/2048.
    TextRun bold = run("", "Arial", 12);
    bold.bold = true;
    EXPECT_NEAR(metrics->advance(bold, U'b'), 12 * 1251.0 / 2048, 1e-6);
    EXPECT_NEAR(metrics->advance(run("", "Arial", 12), U'b'), 12 * 1139.0 / 2048, 1e-6);
    EXPECT_GT(metrics->lineHeight(run("", "Arial", 20)), 20.0);
    EXPECT_LT(metrics->lineHeight(run("", "Arial", 20)), 30.0);
}

// The text of a story part, paragraphs ended by "\r".
std::string textOf(const std::vector<Paragraph>& paragraphs) {
    std::string out;
    for (const Paragraph& p : paragraphs) {
        for (const TextRun& r : p.runs) {
            out += r.text;
        }
        out += '\r';
    }
    return out;
}

// Every character of a story with its place and run; a paragraph's end as '\r'.
struct Char {
    StoryPosition at;
    const TextRun* run;
    char32_t c;
};
std::vector<Char> charsOf(const std::vector<Paragraph>& story) {
    static const TextRun none;
    std::vector<Char> out;
    for (std::size_t p = 0; p < story.size(); ++p) {
        for (std::size_t r = 0; r < story[p].runs.size(); ++r) {
            const std::string& t = story[p].runs[r].text;
            for (std::size_t b = 0; b < t.size();) {
                const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(t, b));
                char32_t c = static_cast<unsigned char>(t[b]);
                if (length > 1) {
                    c &= 0x7Fu >> length;
                    for (std::size_t k = 1; k < length; ++k) {
                        c = (c << 6) | (static_cast<unsigned char>(t[b + k]) & 0x3Fu);
                    }
                }
                out.push_back({{p, r, b}, &story[p].runs[r], c});
                b += length;
            }
        }
        out.push_back({{p, story[p].runs.size(), 0}, &none, U'\r'});
    }
    return out;
}

// Checks what a split must hold: the frames together hold the story, once and in order; each
// line fits its column, measured afresh; a line that broke could not have taken the next word;
// each frame but the last is full: its lines fit its columns and the next line would not have.
void expectSplitHolds(const std::vector<Paragraph>& story,
                      const std::vector<ParagraphLayout>& layouts,
                      const std::vector<FrameRoom>& rooms, TextMetrics& metrics) {
    const std::vector<std::vector<Paragraph>> shares = SplitStory(story, layouts, rooms, metrics);
    ASSERT_EQ(shares.size(), rooms.size());
    std::string joined;
    for (const auto& share : shares) {
        joined += textOf(share);
    }
    std::erase(joined, '\r');  // a paragraph cut between two frames ends in each
    std::string whole = textOf(story);
    std::erase(whole, '\r');
    EXPECT_EQ(joined, whole);

    const std::vector<Char> chars = charsOf(story);
    const auto indexOf = [&](StoryPosition at) {
        std::size_t i = 0;
        while (i < chars.size() && chars[i].at < at) {
            ++i;
        }
        return i;
    };
    const std::vector<LaidLine> lines = LayOutStory(story, layouts, rooms, metrics);
    ASSERT_FALSE(lines.empty());
    std::map<std::pair<std::size_t, int>, double> used;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const LaidLine& line = lines[k];
        const FrameRoom& room = rooms[line.frame];
        const std::size_t p = line.begin.paragraph;
        const ParagraphLayout layout = p < layouts.size() ? layouts[p] : ParagraphLayout{};
        const std::size_t from = indexOf(line.begin), to = indexOf(line.end);
        const bool first = from == 0 || chars[from - 1].c == U'\r';
        const double width =
            room.columnWidthPt - layout.leftPt - layout.rightPt - (first ? layout.firstLinePt : 0);
        double x = 0, inked = 0;
        bool tab = false, breaks = false;
        std::string text;
        for (std::size_t i = from; i < to; ++i) {
            const char32_t c = chars[i].c;
            tab = tab || c == U'\t';
            breaks = c == U'\r' || c == U'\n';
            if (!breaks) {
                x += metrics.advance(*chars[i].run, c);
                inked = c == U' ' ? inked : x;
            }
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        // Lines, and so frames, end after a space, a tab or a break, never inside a word.
        if (to < chars.size()) {
            const char32_t end = chars[to - 1].c;
            EXPECT_TRUE(end == U' ' || end == U'\t' || end == U'\r' || end == U'\n') << text;
        }
        double& column = used[std::make_pair(line.frame, line.column)];
        column += line.heightPt;
        if (line.frame + 1 < rooms.size()) {
            EXPECT_LE(column, room.heightPt + 1e-6) << text;
        }
        if (to > 0 && chars[to - 1].c == U'\r') {
            column += story[chars[to - 1].at.paragraph].spaceAfterPt;
        }
        if (tab) {
            continue;  // tab stops are the layout's own reckoning
        }
        EXPECT_NEAR(inked, line.widthPt, 1e-6) << text;
        // (A word wider than the column has a line of its own.)
        const std::string trimmed = text.substr(0, text.find_last_not_of(" \r\n") + 1);
        if (trimmed.find(' ') != std::string::npos) {
            EXPECT_LE(inked, width + 1e-6) << text;
        }
        // A line that ends inside a paragraph could not have taken the next word too.
        if (!breaks && k + 1 < lines.size() && lines[k + 1].frame == line.frame &&
            lines[k + 1].column == line.column) {
            double longer = x;
            for (std::size_t i = to; i < chars.size() && chars[i].c != U' ' &&
                                     chars[i].c != U'\r' && chars[i].c != U'\n';
                 ++i) {
                longer += metrics.advance(*chars[i].run, chars[i].c);
            }
            EXPECT_GT(longer, width - 1e-6) << text;
        }
    }
    // Each frame but the last is full: the next frame's first line would not have fitted in
    // its last column.
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const LaidLine& prev = lines[k - 1];
        if (lines[k].frame != prev.frame && prev.frame + 1 < rooms.size()) {
            const std::size_t from = indexOf(lines[k].begin);
            const bool first = from == 0 || chars[from - 1].c == U'\r';
            const double before = first ? story[lines[k].begin.paragraph].spaceBeforePt : 0;
            EXPECT_EQ(prev.column, rooms[prev.frame].columns - 1);
            const double left =
                rooms[prev.frame].heightPt - used[std::make_pair(prev.frame, prev.column)];
            EXPECT_GT(before + lines[k].heightPt, left - 1e-6);
        }
    }
}

std::vector<Paragraph> sampleStory() {
    const std::string words =
        "Harbour news from the quay: the ferry returns on Monday after repairs to its hull, "
        "and tickets cost less this spring than they did last year. ";
    std::vector<Paragraph> story;
    for (int p = 0; p < 9; ++p) {
        Paragraph para;
        para.runs.push_back(run(words, p % 3 == 0 ? "Times New Roman" : "Arial", 9 + p));
        para.runs.push_back(run("Bold words follow ", "Arial", 11));
        para.runs.back().bold = true;
        para.runs.push_back(run(words + words, "Calibri", 10));
        para.spaceBeforePt = p % 2 == 0 ? 14 : 0;
        para.spaceAfterPt = 4;
        story.push_back(para);
    }
    return story;
}

// Three frames of a chain: narrow, two columns, and the last; with the real metrics.
TEST(StoryLayout, EachFrameHoldsTheLinesThatFitAndTheStoryOnce) {
    const std::unique_ptr<TextMetrics> metrics = MakeFontMetrics(FontFolders());
    const std::vector<Paragraph> story = sampleStory();
    std::vector<ParagraphLayout> layouts(story.size());
    layouts[1].lineSpacing = 1.5;
    layouts[2].lineHeightPt = 18;
    layouts[3].leftPt = 12;
    layouts[3].firstLinePt = 18;
    const std::vector<FrameRoom> rooms{{144, 200, 1}, {100, 150, 2}, {200, 100, 1}};
    expectSplitHolds(story, layouts, rooms, *metrics);
    const std::vector<std::vector<Paragraph>> shares = SplitStory(story, layouts, rooms, *metrics);
    for (const auto& share : shares) {
        EXPECT_FALSE(share.empty());
    }
    // Frames of many heights, so that frames end at every kind of line: in a paragraph, at its
    // end, before its space before.
    for (double height = 40; height < 400; height += 5.5) {
        SCOPED_TRACE(height);
        expectSplitHolds(story, layouts, {{150, height, 1}, {120, height / 2, 2}, {150, 50, 1}},
                         *metrics);
    }
}

// The real metrics split differently from the estimate: it is the fonts that decide.
TEST(StoryLayout, TheFontsDecideWhereTheFrameEnds) {
    if (!FontFilesRead()) {
        GTEST_SKIP() << "this build estimates metrics";
    }
    const std::unique_ptr<TextMetrics> metrics = MakeFontMetrics(FontFolders());
    EstimatedMetrics estimate;
    const std::vector<Paragraph> story = sampleStory();
    const std::vector<FrameRoom> rooms{{144, 200, 1}, {200, 100, 1}};
    const auto real = LayOutStory(story, {}, rooms, *metrics);
    const auto guessed = LayOutStory(story, {}, rooms, estimate);
    EXPECT_NE(real.size(), guessed.size());
}

// A frame too low for one line takes none; a word wider than the frame stays whole.
TEST(StoryLayout, NoWordIsCutAndTinyFramesStayEmpty) {
    const std::unique_ptr<TextMetrics> metrics = MakeFontMetrics(FontFolders());
    std::vector<Paragraph> story(1);
    story[0].runs.push_back(run("Supercalifragilistic words and more words", "Arial", 20));
    const std::vector<FrameRoom> rooms{{30, 5, 1}, {30, 60, 1}, {30, 60, 1}};
    const auto shares = SplitStory(story, {}, rooms, *metrics);
    EXPECT_TRUE(shares[0].empty());
    ASSERT_FALSE(shares[1].empty());
    EXPECT_EQ(shares[1][0].runs.at(0).text.rfind("Supercalifragilistic ", 0), 0u);
    expectSplitHolds(story, {}, rooms, *metrics);
}

// Chains as a damaged document may name them: a loop, a frame that holds text of its own, a
// frame whose shape is gone, a next frame that does not exist. No text is lost or doubled.
TEST(LinkedFrames, OddChainsLoseNoText) {
    EstimatedMetrics metrics;
    auto textBox = [](const std::string& text) {
        Shape s;
        s.type = ShapeType::TextBox;
        s.box = Box{0, 0, 60, 30};
        if (!text.empty()) {
            s.paragraphs.push_back(Paragraph{{run(text)}, "", 0, 0});
        }
        return s;
    };
    auto frame = [](const char* name, const char* next, std::optional<std::size_t> index) {
        LinkedFrame f;
        f.name = name;
        f.next = next;
        f.box = Box{0, 0, 60, 30};
        if (index) {
            f.page = 0;
            f.path = {*index};
        }
        return f;
    };
    const std::string story = "one two three four five six seven eight nine ten eleven twelve";
    struct Case {
        const char* what;
        std::vector<Shape> shapes;
        std::vector<LinkedFrame> frames;
    };
    const Case cases[] = {
        {"a loop after the head",
         {textBox(story), textBox(""), textBox("")},
         {frame("a", "b", 0), frame("b", "c", 1), frame("c", "b", 2)}},
        {"a frame with its own text",
         {textBox(story), textBox("own words"), textBox("")},
         {frame("a", "b", 0), frame("b", "c", 1), frame("c", "", 2)}},
        {"a frame whose shape is gone",
         {textBox(story), textBox("")},
         {frame("a", "b", 0), frame("b", "c", std::nullopt), frame("c", "", 1)}},
        {"a next frame that does not exist",
         {textBox(story), textBox("")},
         {frame("a", "b", 0), frame("b", "z", 1)}},
        {"a whole loop, no head",
         {textBox(story), textBox("")},
         {frame("a", "b", 0), frame("b", "a", 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ShapeClip> pages(1);
        pages[0].shapes = c.shapes;
        std::string before;
        for (const Shape& shape : pages[0].shapes) {
            before += textOf(shape.paragraphs);
        }
        LayOutLinkedFrames(pages, c.frames, metrics);
        std::string after;
        for (const Shape& shape : pages[0].shapes) {
            after += textOf(shape.paragraphs);
        }
        std::erase(before, '\r');
        std::erase(after, '\r');
        EXPECT_EQ(after, before);
    }
}

// Text wraps around shapes in front of its frame: no line is set where a kept-out box lies, a
// line gets the widest stretch beside the boxes or goes below them, and the story stays whole.
TEST(StoryLayout, TextWrapsAroundTheShapesInFront) {
    EstimatedMetrics metrics;  // 5 pt letters, 2.5 pt spaces, 12 pt lines at 10 pt
    std::vector<Paragraph> story(1);
    std::string words;
    for (int k = 0; k < 200; ++k) {
        words += std::string{static_cast<char>('a' + k % 26), static_cast<char>('z' - k % 26), ' '};
    }
    story[0].runs.push_back(run(words));
    struct Case {
        const char* what;
        std::vector<Box> keepOut;  // in the first frame, two columns 60 wide, 10 apart
        bool lessText;             // than the first frame holds with nothing in front
    };
    const Case cases[] = {
        {"nothing in front", {}, false},
        {"the right half of the first column", {{30, 20, 40, 40}}, true},
        {"the left half of the first column", {{-5, 20, 35, 40}}, true},
        {"across the whole first column", {{-10, 24, 100, 30}}, true},
        {"across both columns", {{-10, 24, 200, 30}}, true},
        {"in the gap between the columns", {{61, 0, 8, 100}}, false},
        {"a sliver narrower than a word", {{12, 10, 48, 30}}, true},
        {"below the frame", {{0, 130, 60, 40}}, false},
        {"two boxes side by side", {{10, 30, 10, 20}, {35, 40, 10, 20}}, true},
    };
    FrameRoom plain{60, 120, 2};
    plain.columnGapPt = 10;
    // Where the first frame's text ends.
    const auto reach = [&](const std::vector<LaidLine>& lines) {
        StoryPosition end;
        for (const LaidLine& line : lines) {
            end = line.frame == 0 ? line.end : end;
        }
        return end;
    };
    const StoryPosition plainReach = reach(LayOutStory(story, {}, {plain, {60, 500, 1}}, metrics));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameRoom room = plain;
        room.keepOut = c.keepOut;
        const std::vector<FrameRoom> rooms{room, {60, 500, 1}};
        const std::vector<LaidLine> lines = LayOutStory(story, {}, rooms, metrics);
        for (const LaidLine& line : lines) {
            if (line.frame != 0) {
                continue;
            }
            const double left = line.column * 70 + line.leftPt, right = left + line.roomPt;
            const double top = line.topPt, bottom = line.topPt + line.heightPt;
            EXPECT_LE(line.widthPt, line.roomPt + 1e-6);
            EXPECT_GE(line.leftPt, 0);
            EXPECT_LE(line.leftPt + line.roomPt, 60 + 1e-6);
            for (const Box& box : c.keepOut) {
                const bool meets = box.x < right && box.x + box.width > left && box.y < bottom &&
                                   box.y + box.height > top;
                EXPECT_FALSE(meets) << "a line at " << top << " from " << left << " to " << right;
            }
        }
        EXPECT_EQ(reach(lines) < plainReach, c.lessText);
        const std::vector<std::vector<Paragraph>> shares = SplitStory(story, {}, rooms, metrics);
        std::string joined;
        for (const auto& share : shares) {
            joined += textOf(share);
        }
        std::erase(joined, '\r');
        EXPECT_EQ(joined, words);
    }
}

// What a frame's text wraps around: pictures and drawn shapes in front of it that meet its text
// area, each grown by the wrap distance; a picture's caption with it; never text boxes, lines,
// shapes behind the frame, or a page border's strips that do not meet it.
TEST(LinkedFrames, TheShapesTheTextWrapsAround) {
    auto shape = [](ShapeType type, Box box) {
        Shape s;
        s.type = type;
        s.box = box;
        if (type == ShapeType::Picture) {
            s.picture = Picture{"image/png", {}, {}};
        } else if (type == ShapeType::AutoShape) {
            s.fill = Color{};
        } else if (type == ShapeType::Line) {
            s.geometry = Geometry::Line;
            s.line = Color{};
        }
        return s;
    };
    auto group = [](std::vector<Shape> members) {
        Shape g;
        g.type = ShapeType::Group;
        g.children = std::move(members);
        return g;
    };
    const Shape frameShape = shape(ShapeType::TextBox, {100, 100, 100, 200});
    const double d = kWrapDistancePt;
    struct Case {
        const char* what;
        std::vector<Shape> before, after;  // the page's shapes behind and in front of the frame
        std::vector<Box> expected;         // from the text area's corner (104, 104)
    };
    const Case cases[] = {
        {"a picture in front",
         {},
         {shape(ShapeType::Picture, {150, 150, 80, 60})},
         {{46 - d, 46 - d, 80 + 2 * d, 60 + 2 * d}}},
        {"a picture behind", {shape(ShapeType::Picture, {150, 150, 80, 60})}, {}, {}},
        {"a text box, a line, an empty shape",
         {},
         {shape(ShapeType::TextBox, {150, 150, 80, 60}), shape(ShapeType::Line, {90, 200, 200, 0}),
          [&] {
              Shape s = shape(ShapeType::AutoShape, {150, 150, 80, 60});
              s.fill.reset();
              return s;
          }()},
         {}},
        {"a shape drawn wider than the page, given backwards",
         {},
         {shape(ShapeType::AutoShape, {300, 250, -250, 10})},
         {{-54 - d, 146 - d, 250 + 2 * d, 10 + 2 * d}}},
        {"a picture with its caption",
         {},
         {group({shape(ShapeType::Picture, {90, 120, 60, 50}),
                 shape(ShapeType::TextBox, {90, 170, 60, 20})})},
         {{-14 - d, 66 - d, 60 + 2 * d, 20 + 2 * d}, {-14 - d, 16 - d, 60 + 2 * d, 50 + 2 * d}}},
        {"a page border's strips around the frame",
         {},
         {group({shape(ShapeType::AutoShape, {10, 10, 20, 500}),
                 shape(ShapeType::AutoShape, {400, 10, 20, 500})})},
         {}},
        {"a shape beside the text area, inside the wrap distance",
         {},
         {shape(ShapeType::AutoShape, {197, 150, 20, 20})},
         {{93 - d, 46 - d, 20 + 2 * d, 20 + 2 * d}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeClip page;
        page.shapes = c.before;
        LinkedFrame frame;
        frame.box = frameShape.box;
        frame.insets = Insets{4, 4, 4, 4};
        frame.page = 0;
        frame.path = {page.shapes.size()};
        page.shapes.push_back(frameShape);
        page.shapes.insert(page.shapes.end(), c.after.begin(), c.after.end());
        const std::vector<Box> boxes = WrappedAround(page, frame);
        ASSERT_EQ(boxes.size(), c.expected.size());
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            EXPECT_NEAR(boxes[k].x, c.expected[k].x, 1e-9);
            EXPECT_NEAR(boxes[k].y, c.expected[k].y, 1e-9);
            EXPECT_NEAR(boxes[k].width, c.expected[k].width, 1e-9);
            EXPECT_NEAR(boxes[k].height, c.expected[k].height, 1e-9);
        }
    }
}

// A picture over the first frame of a chain: that frame takes fewer words, the rest flows on
// into the next, and the story stays whole.
TEST(LinkedFrames, APictureInFrontPushesTheTextOn) {
    EstimatedMetrics metrics;
    std::string words;
    for (int k = 0; k < 60; ++k) {
        words += "word" + std::to_string(k) + " ";
    }
    auto wordsIn = [](const Shape& s) {
        std::size_t n = 0;
        for (const Paragraph& p : s.paragraphs) {
            for (const TextRun& r : p.runs) {
                std::istringstream in(r.text);
                for (std::string w; in >> w;) {
                    ++n;
                }
            }
        }
        return n;
    };
    std::size_t firstShare[2] = {0, 0};
    for (const bool picture : {false, true}) {
        SCOPED_TRACE(picture);
        ShapeClip page;
        Shape head;
        head.type = ShapeType::TextBox;
        head.box = Box{0, 0, 80, 100};
        head.paragraphs.push_back(Paragraph{{run(words)}, "", 0, 0});
        Shape next = head;
        next.box.x = 100;
        next.paragraphs.clear();
        page.shapes = {head, next};
        if (picture) {
            Shape p;
            p.type = ShapeType::Picture;
            p.picture = Picture{"image/png", {}, {}};
            p.box = Box{-10, 30, 100, 40};
            page.shapes.push_back(p);
        }
        std::vector<LinkedFrame> frames(2);
        frames[0].name = "a";
        frames[0].next = "b";
        frames[1].name = "b";
        for (std::size_t k = 0; k < 2; ++k) {
            frames[k].box = page.shapes[k].box;
            frames[k].page = 0;
            frames[k].path = {k};
        }
        std::vector<ShapeClip> pages{page};
        LayOutLinkedFrames(pages, frames, metrics);
        firstShare[picture] = wordsIn(pages[0].shapes[0]);
        EXPECT_EQ(firstShare[picture] + wordsIn(pages[0].shapes[1]), 60u);
    }
    EXPECT_GT(firstShare[0], 0u);
    EXPECT_GT(firstShare[1], 0u);
    EXPECT_LT(firstShare[1], firstShare[0]);
}

// A master page's chain is drawn on every page that shows it, under the same frame names: the
// copy on each page is split there as on the first page, never continued on another page.
TEST(LinkedFrames, AMasterPagesChainSplitsOnEveryPage) {
    EstimatedMetrics metrics;
    const std::string story =
        "one two three four five six seven eight nine ten eleven twelve "
        "thirteen fourteen fifteen sixteen seventeen eighteen";
    auto frame = [](const char* name, const char* next, std::size_t page, std::size_t index) {
        LinkedFrame f;
        f.name = name;
        f.next = next;
        f.box = Box{0, 0, 60, 30};
        f.page = page;
        f.path = {index};
        return f;
    };
    std::vector<ShapeClip> pages(3);
    std::vector<LinkedFrame> frames;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (int k = 0; k < 2; ++k) {
            Shape s;
            s.type = ShapeType::TextBox;
            s.box = Box{0, 0, 60, 30};
            if (k == 0) {
                s.paragraphs.push_back(Paragraph{{run(story)}, "", 0, 0});
            }
            pages[page].shapes.push_back(s);
        }
        frames.push_back(frame("head", "tail", page, 0));
        frames.push_back(frame("tail", "", page, 1));
    }
    LayOutLinkedFrames(pages, frames, metrics);
    const std::string first = textOf(pages[0].shapes[0].paragraphs);
    const std::string second = textOf(pages[0].shapes[1].paragraphs);
    EXPECT_FALSE(second.empty()) << "the story does not fit its first frame";
    EXPECT_LT(first.size(), story.size());
    for (const ShapeClip& page : pages) {
        EXPECT_EQ(textOf(page.shapes[0].paragraphs), first);
        EXPECT_EQ(textOf(page.shapes[1].paragraphs), second);
    }
}

#ifdef ORRINDALE_DOCUMENTS_DIR

// A newsletter saved by Publisher 2002+: its chains as libmspub names them, laid out; a chain of
// three frames gives each frame the lines that fit with the real metrics, the story once.
TEST(StoryLayout, TheNewslettersChainOfThreeFramesSplitsByTheFonts) {
    const std::string path =
        (fs::path(ORRINDALE_DOCUMENTS_DIR) / "poi-SampleNewsletter.pub").string();
    librevenge::RVNGFileStream file(path.c_str());
    MetadataFreeStream input(file);  // its document-properties stream stops libmspub
    ShapePainter painter;
    ASSERT_TRUE(libmspub::MSPUBDocument::parse(&input, &painter));
    std::vector<ShapeClip> pages = painter.takePages();
    const std::vector<LinkedFrame>& frames = painter.linkedFrames();

    std::map<std::string, std::size_t> byName;
    std::set<std::string> continued;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        byName[frames[k].name] = k;
        continued.insert(frames[k].next);
        ASSERT_TRUE(frames[k].page.has_value()) << frames[k].name;
    }
    auto shapeOf = [&](const LinkedFrame& f) -> const Shape& {
        const Shape* s = &pages.at(*f.page).shapes.at(f.path.at(0));
        for (std::size_t i = 1; i < f.path.size(); ++i) {
            s = &s->children.at(f.path[i]);
        }
        return *s;
    };
    // Chains of three, each with the story in its head frame and its rooms.
    struct Chain {
        std::vector<std::size_t> frames;
        std::vector<Paragraph> story;
    };
    std::vector<Chain> chains;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (continued.count(frames[k].name) != 0) {
            continue;
        }
        Chain chain;
        for (std::size_t at = k;;) {
            chain.frames.push_back(at);
            const auto next = byName.find(frames[at].next);
            if (next == byName.end()) {
                break;
            }
            at = next->second;
        }
        chain.story = shapeOf(frames[k]).paragraphs;
        for (std::size_t i = 1; i < chain.frames.size(); ++i) {
            EXPECT_TRUE(shapeOf(frames[chain.frames[i]]).paragraphs.empty());
        }
        if (chain.frames.size() == 3) {
            chains.push_back(chain);
        }
    }
    ASSERT_FALSE(chains.empty());

    const std::unique_ptr<TextMetrics> metrics = MakeFontMetrics(FontFolders());
    LayOutLinkedFrames(pages, frames, *metrics);
    for (const Chain& chain : chains) {
        std::vector<FrameRoom> rooms;
        std::string shown;
        for (std::size_t f : chain.frames) {
            rooms.push_back(RoomOf(frames[f]));
            shown += textOf(shapeOf(frames[f]).paragraphs);
        }
        const LinkedFrame& head = frames[chain.frames.front()];
        expectSplitHolds(chain.story, head.paragraphs, rooms, *metrics);
        std::erase(shown, '\r');
        std::string story = textOf(chain.story);
        std::erase(story, '\r');
        EXPECT_EQ(shown, story) << head.name;
        // Each frame holds some of the story: the newsletter's stories are written to fill
        // their frames, and where a picture lies in front of a frame the text wraps around it
        // and goes on into the next (laid out over the picture, the last frames held nothing).
        for (std::size_t f : chain.frames) {
            EXPECT_FALSE(shapeOf(frames[f]).paragraphs.empty()) << frames[f].name;
        }
    }
}

#endif

}  // namespace
}  // namespace orrindale::office
