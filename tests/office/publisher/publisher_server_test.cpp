#include "office/publisher/publisher_server.h"

#include <gtest/gtest.h>
#include <libmspub/libmspub.h>
#include <librevenge-stream/librevenge-stream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "office/pictures/picture_conversion.h"
#include "office/publisher/font_metrics.h"
#include "office/publisher/group_nesting.h"
#include "office/publisher/metadata_free_stream.h"
#include "office/publisher/reader_protocol.h"
#include "office/publisher/shape_painter.h"
#include "office/publisher/story_layout.h"
#include "office/shape_codec.h"
#include "pubwriter/pub_file.h"
#include "test_doubles/temp_folder.h"

namespace orrindale::office {
namespace {

namespace fs = std::filesystem;
using automation::AutomationError;
using automation::Object;
using automation::toInt32;

// A worker script in `folder`: a shell script the server starts as its document reader.
std::string workerScript(const test::TempFolder& folder, const std::string& script) {
    const std::string path = folder.file("worker.sh", script);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

class PublisherServer : public ::testing::Test {
  protected:
    Object start(PublisherOptions options = {}) {
        return Object(CreatePublisherApplication(clipboard, options));
    }
    // The description of the error that Open raises, or "" when it opens.
    std::string openError(const std::string& path, PublisherOptions options = {}) {
        Object app = start(std::move(options));
        try {
            app.call("Open", {path});
        } catch (const AutomationError& e) {
            return e.description();
        }
        return "";
    }
    // A worker that answers `document` for any file: the server's members on a chosen model.
    PublisherOptions answering(const ShapeDocument& document) {
        const fs::path answer = dir.file(
            "answer", std::string(1, reader_protocol::kDocument) + EncodeShapeDocument(document));
        PublisherOptions options;
        options.workerPath = workerScript(dir, "#!/bin/sh\ncat '" + answer.string() + "'\n");
        return options;
    }

    MemoryClipboard clipboard;
    test::TempFolder dir;
};

Shape box(ShapeType type, double x, double y) {
    Shape s;
    s.type = type;
    s.box = {x, y, 10, 10};
    return s;
}

Shape group(std::vector<Shape> children) {
    Shape g;
    g.type = ShapeType::Group;
    g.children = std::move(children);
    return g;
}

// Page 1: a text box, a group (autoshape, inner group (picture, line)), a table.
ShapeDocument modelDocument() {
    ShapeClip page1{612, 792, {}};
    page1.shapes = {box(ShapeType::TextBox, 1, 1),
                    group({box(ShapeType::AutoShape, 2, 2),
                           group({box(ShapeType::Picture, 3, 3), box(ShapeType::Line, 4, 4)})}),
                    box(ShapeType::Table, 5, 5)};
    for (const char* text : {"first", "second"}) {
        TextRun run;
        run.text = text;
        Paragraph p;
        p.runs.push_back(run);
        page1.shapes[0].paragraphs.push_back(p);
    }
    ShapeClip page2{612, 792, {}};
    ShapeClip page3{595, 842, {box(ShapeType::AutoShape, 9, 9)}};
    return ShapeDocument{{page1, page2, page3}};
}

std::vector<int> typesOf(const Object& shapes) {
    std::vector<int> out;
    for (const Object& s : shapes.items()) {
        out.push_back(toInt32(s.get("Type")));
    }
    return out;
}

TEST_F(PublisherServer, HasABlankActiveDocumentBeforeOpen) {
    Object app = start();
    Object doc = app.object("ActiveDocument");
    doc.put("ViewTwoPageSpread", false);
    EXPECT_FALSE(automation::toBool(doc.get("viewtwopagespread")));
    EXPECT_EQ(toInt32(doc.object("Pages").get("Count")), 1);
    EXPECT_EQ(toInt32(doc.object("Pages").object("Item", {1}).object("Shapes").get("count")), 0);
}

TEST_F(PublisherServer, OpenMakesTheDocumentActiveWithPagesInOrder) {
    Object app = start(answering(modelDocument()));
    app.object("ActiveDocument").put("ViewTwoPageSpread", false);
    app.call("open", {std::string("/any/file.pub")});
    Object doc = app.object("ActiveDocument");
    EXPECT_EQ(automation::toText(doc.get("FullName")), "/any/file.pub");
    Object pages = doc.object("Pages");
    ASSERT_EQ(toInt32(pages.get("Count")), 3);
    std::vector<int> counts, numbers;
    for (const Object& page : pages.items()) {
        counts.push_back(toInt32(page.object("Shapes").get("Count")));
        numbers.push_back(toInt32(page.get("PageNumber")));
    }
    EXPECT_EQ(counts, (std::vector<int>{3, 0, 1}));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(typesOf(pages.object("Item", {1}).object("Shapes")), (std::vector<int>{17, 6, 19}));
    Object text = pages.object("Item", {1}).object("Shapes").object("Item", {1});
    EXPECT_EQ(automation::toText(text.object("TextFrame").object("TextRange").get("Text")),
              "first\rsecond");
    EXPECT_DOUBLE_EQ(automation::toDouble(text.get("Left")), 1);
    EXPECT_THROW(pages.object("Item", {4}), AutomationError);
    EXPECT_THROW(pages.object("Item", {0}), AutomationError);
}

TEST_F(PublisherServer, UngroupPutsMembersInTheGroupsPlaceOnce) {
    Object app = start(answering(modelDocument()));
    app.call("Open", {std::string("x.pub")});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes");
    // The page transfer's walk: every group met once is ungrouped; exposed groups stay.
    for (const Object& shape : shapes.items()) {
        if (toInt32(shape.get("Type")) == 6) {
            shape.call("Ungroup");
        }
    }
    EXPECT_EQ(typesOf(shapes), (std::vector<int>{17, 1, 6, 19}));
    Object inner = shapes.object("Item", {3});
    inner.call("Ungroup");
    EXPECT_EQ(typesOf(shapes), (std::vector<int>{17, 1, 13, 9, 19}));
    EXPECT_THROW(inner.get("Type"), AutomationError);  // the group is gone
}

TEST_F(PublisherServer, UngroupOfANonGroupFails) {
    Object app = start(answering(modelDocument()));
    app.call("Open", {std::string("x.pub")});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes");
    try {
        shapes.object("Item", {1}).call("Ungroup");
        FAIL() << "Ungroup of a text box succeeded";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.description(), "This member can only be accessed for a group.");
    }
    EXPECT_EQ(typesOf(shapes), (std::vector<int>{17, 6, 19}));
}

TEST_F(PublisherServer, RangeCopyPutsThePagesShapesOnTheClipboard) {
    const ShapeDocument model = modelDocument();
    Object app = start(answering(model));
    app.call("Open", {std::string("x.pub")});
    Object pages = app.object("ActiveDocument").object("Pages");
    pages.object("Item", {1}).object("Shapes").object("Range").call("Copy");
    ASSERT_TRUE(clipboard.shapes().has_value());
    EXPECT_EQ(*clipboard.shapes(), model.pages[0]);

    pages.object("Item", {3}).object("Shapes").object("Range").call("Copy");
    EXPECT_EQ(*clipboard.shapes(), model.pages[2]);
    EXPECT_EQ(clipboard.shapes()->pageWidthPt, 595);
}

TEST_F(PublisherServer, CloseAndQuitEndTheObjects) {
    Object app = start(answering(modelDocument()));
    app.call("Open", {std::string("x.pub")});
    Object doc = app.object("ActiveDocument");
    Object pages = doc.object("Pages");
    doc.call("Close");
    EXPECT_THROW(pages.get("Count"), AutomationError);
    app.call("Quit");
    EXPECT_THROW(app.object("ActiveDocument"), AutomationError);
}

std::string fileNamed(const std::string& path) {
    return "\"" + path + "\"";
}

TEST_F(PublisherServer, MissingFolderAndForeignFilesFailWithTheirName) {
    const std::string missing = (dir.dir() / "no such.pub").string();
    EXPECT_EQ(openError(missing),
              "Publisher cannot open " + fileNamed(missing) + ": the file does not exist.");
    const std::string folder = dir.path();
    EXPECT_EQ(openError(folder),
              "Publisher cannot open " + fileNamed(folder) + ": it is a folder, not a file.");
    const std::string empty = dir.file("empty.pub", "");
    EXPECT_EQ(openError(empty),
              fileNamed(empty) + " is empty (0 bytes), so it is not a Publisher document.");
    const std::string text = dir.file("-notes.pub", "just some text, renamed\n");
    EXPECT_EQ(openError(text), fileNamed(text) + " is not a Publisher document or is damaged.");
}

TEST_F(PublisherServer, UnreadableFileFails) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const fs::path locked = dir.file("locked.pub", "x");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(openError(locked.string()),
              "Publisher cannot open " + fileNamed(locked.string()) + ": Permission denied.");
}

// A FIFO would block an ordinary open until a writer comes, a device would never end: both are
// refused by their type at once (under the time limit, a stalled read says it took too long).
TEST_F(PublisherServer, SpecialFilesFailByTheirType) {
    const std::string fifo = (dir.dir() / "x.pub").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (dir.dir() / "zero.pub").string();
    fs::create_symlink("/dev/zero", zero);
    PublisherOptions options;
    options.timeLimit = std::chrono::seconds(20);
    for (const std::string& path : {fifo, zero}) {
        EXPECT_EQ(openError(path, options),
                  "Publisher cannot open " + fileNamed(path) + ": not a regular file.");
    }
}

struct WorkerCase {
    const char* name;
    const char* script;    // the worker's body
    const char* expected;  // the description after the file name part
};

class BrokenWorker : public PublisherServer, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(BrokenWorker, BecomesOneErrorNamingTheFile) {
    PublisherOptions options;
    options.workerPath = workerScript(dir, std::string("#!/bin/sh\n") + GetParam().script);
    options.timeLimit = std::chrono::milliseconds(700);
    const std::string doc = dir.file("doc.pub", "x");
    const auto started = std::chrono::steady_clock::now();
    const std::string error = openError(doc, options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(error,
              std::string(GetParam().expected)
                  .replace(std::string(GetParam().expected).find("FILE"), 4, fileNamed(doc)));
}

INSTANTIATE_TEST_SUITE_P(
    Worker, BrokenWorker,
    ::testing::Values(
        WorkerCase{"hangs", "exec sleep 30\n",
                   "Reading FILE took longer than 0.7 seconds and was stopped; the file is "
                   "probably damaged."},
        WorkerCase{"crashes", "kill -SEGV $$\n",
                   "Reading FILE made the document reader fail (signal 11, Segmentation fault); "
                   "the file is probably damaged."},
        // Killed from outside at every try: not blamed on the file.
        WorkerCase{"is_killed", "kill -KILL $$\n",
                   "Reading FILE was stopped twice by something outside this program (signal 9, "
                   "Killed); the file itself need not be damaged."},
        WorkerCase{"answers_garbage", "printf 'Dgarbage'\n",
                   "Reading FILE failed: the document reader's answer was garbled."},
        WorkerCase{"answers_nothing", "exit 3\n",
                   "Reading FILE failed: the document reader gave no usable answer (exit status "
                   "3)."},
        WorkerCase{"runs_out_of_memory", "printf O\n",
                   "Reading FILE needed more than 1024 MB of memory and was stopped; the file is "
                   "probably damaged."}),
    [](const auto& param) { return std::string(param.param.name); });

// Notes (pictures left out) travel before the document in the answer and reach `noted` on
// Open; an answer whose notes do not add up is garbled, like any other.
TEST_F(PublisherServer, NotesInTheAnswerReachTheCallerOrMakeItGarbled) {
    ShapeDocument document;
    document.pages.push_back(ShapeClip{612, 792, {box(ShapeType::TextBox, 1, 2)}});
    const std::string encoded = EncodeShapeDocument(document);
    const auto noted = [&](std::uint64_t length, const std::string& notes) {
        std::string answer(1 + reader_protocol::kNumberBytes, reader_protocol::kNotedDocument);
        reader_protocol::PutNumber(answer.data() + 1, length);
        return answer + notes + encoded;
    };
    const std::string two = "page 1: picture left out: a\npage 2: picture left out: b\n";
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> notes;  // none: the answer is garbled
    };
    const std::vector<Case> cases = {
        {"two notes",
         noted(two.size(), two),
         {"page 1: picture left out: a", "page 2: picture left out: b"}},
        {"no notes", noted(0, ""), {}},
        {"notes longer than the answer", noted(1 << 20, two), {}},
        {"a note without its line end", noted(two.size() - 1, two.substr(0, two.size() - 1)), {}},
        {"no length", std::string(1, reader_protocol::kNotedDocument) + "abc", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path answer = dir.file("answer", c.answer);
        PublisherOptions options;
        options.workerPath = workerScript(dir, "#!/bin/sh\ncat '" + answer.string() + "'\n");
        std::vector<std::string> told;
        options.noted = [&](const std::string&, const std::vector<std::string>& notes) {
            told = notes;
        };
        const std::string doc = dir.file("doc.pub", "x");
        const std::string error = openError(doc, options);
        if (c.notes.empty() && std::string(c.name) != "no notes") {
            EXPECT_EQ(error, "Reading " + fileNamed(doc) +
                                 " failed: the document reader's answer was garbled.");
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(told, c.notes);
    }
}

TEST_F(PublisherServer, MissingWorkerFails) {
    PublisherOptions options;
    options.workerPath = (dir.dir() / "no-worker").string();
    const std::string doc = dir.file("doc.pub", "x");
    EXPECT_EQ(openError(doc, options), "Publisher cannot read " + fileNamed(doc) +
                                           ": its document reader " +
                                           fileNamed(options.workerPath) +
                                           " could not be started (No such file or directory).");
}

TEST_F(PublisherServer, AFailedOpenKeepsTheApplicationUsable) {
    Object app = start();
    EXPECT_THROW(app.call("Open", {(dir.dir() / "none.pub").string()}), AutomationError);
    EXPECT_EQ(toInt32(app.object("ActiveDocument").object("Pages").get("Count")), 1);
}

#ifdef ORRINDALE_FIXTURE_DIR

std::string fixture(const std::string& name) {
    return (fs::path(ORRINDALE_FIXTURE_DIR) / name).string();
}

// The real worker on documents written by the project's .pub writer.
TEST_F(PublisherServer, ReadsShapesOfAWrittenDocument) {
    Object app = start();
    app.call("Open", {fixture("one-page.pub")});
    Object pages = app.object("ActiveDocument").object("Pages");
    ASSERT_EQ(toInt32(pages.get("Count")), 1);
    Object shapes = pages.object("Item", {1}).object("Shapes");
    EXPECT_EQ(typesOf(shapes), (std::vector<int>{17, 1, 1, 9}));
    Object text = shapes.object("Item", {1});
    EXPECT_EQ(automation::toText(text.object("TextFrame").object("TextRange").get("Text")),
              "Hello from Orrindale");
    const std::vector<double> box = {
        automation::toDouble(text.get("Left")), automation::toDouble(text.get("Top")),
        automation::toDouble(text.get("Width")), automation::toDouble(text.get("Height"))};
    EXPECT_EQ(box, (std::vector<double>{72, 72, 288, 72}));

    shapes.object("Range").call("Copy");
    const std::optional<ShapeClip> copied = clipboard.shapes();
    ASSERT_TRUE(copied.has_value());
    const ShapeClip& clip = *copied;
    EXPECT_EQ(clip.pageWidthPt, 612);
    ASSERT_EQ(clip.shapes.size(), 4u);
    EXPECT_EQ(clip.shapes[1].fill, (Color{0x1f, 0x77, 0xb4}));
    EXPECT_EQ(clip.shapes[1].line, (Color{0, 0, 0}));
    EXPECT_EQ(clip.shapes[2].geometry, Geometry::Ellipse);
    EXPECT_EQ(clip.shapes[3].line, (Color{0x2c, 0xa0, 0x2c}));
}

// Each text on a page, in the page's order.
std::vector<std::string> textsOf(const Object& page) {
    std::vector<std::string> out;
    for (const Object& shape : page.object("Shapes").items()) {
        out.push_back(
            automation::toText(shape.object("TextFrame").object("TextRange").get("Text")));
    }
    return out;
}

// A story through three frames on two pages: each frame shows its own share once, and the text
// boxes around the chain keep their own text.
TEST_F(PublisherServer, LinkedFramesShowOnlyTheirShareOfTheStory) {
    Object app = start();
    app.call("Open", {fixture("linked-frames.pub")});
    Object pages = app.object("ActiveDocument").object("Pages");
    ASSERT_EQ(toInt32(pages.get("Count")), 2);
    EXPECT_EQ(textsOf(pages.object("Item", {1})),
              (std::vector<std::string>{
                  "Masthead stands alone", "Harbour news\rThe ferry returns on Monday",
                  "after repairs to its hull\rTickets cost less this spring"}));
    EXPECT_EQ(textsOf(pages.object("Item", {2})),
              (std::vector<std::string>{"Continued from page one", "Footer stands alone"}));
}

// Each shape of a page as the clipboard carries it: its text, or its fill colour.
std::vector<std::string> looksOf(Object page, MemoryClipboard& clipboard) {
    page.object("Shapes").object("Range").call("Copy");
    std::vector<std::string> out;
    for (const Shape& shape : clipboard.shapes().value_or(ShapeClip{}).shapes) {
        std::string text;
        for (const Paragraph& paragraph : shape.paragraphs) {
            text += text.empty() ? "" : "\r";
            for (const TextRun& run : paragraph.runs) {
                text += run.text;
            }
        }
        if (text.empty() && shape.fill) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "#%02x%02x%02x", shape.fill->r, shape.fill->g,
                          shape.fill->b);
            text = hex;
        }
        out.push_back(text);
    }
    return out;
}

#ifdef ORRINDALE_DOCUMENTS_DIR

// Words: runs of letters and digits (any character beyond ASCII counts as a letter).
template <typename Unit>
std::size_t countWords(const std::vector<Unit>& text) {
    std::size_t words = 0;
    bool inWord = false;
    for (const Unit unit : text) {
        const auto code = static_cast<unsigned>(unit);
        const bool letter = code >= 0x80 || std::isalnum(static_cast<int>(code)) != 0;
        words += letter && !inWord ? 1 : 0;
        inWord = letter;
    }
    return words;
}

// The words of all stories of a Publisher 2002+ document, read straight from its text stream
// (the Quill TEXT chunk: every story end to end, UTF-16).
std::size_t storyWords(const std::string& path) {
    librevenge::RVNGFileStream file(path.c_str());
    const std::unique_ptr<librevenge::RVNGInputStream> quill(
        file.getSubStreamByName("Quill/QuillSub/CONTENTS"));
    if (!quill) {
        return 0;
    }
    quill->seek(0, librevenge::RVNG_SEEK_END);
    const auto size = static_cast<unsigned long>(quill->tell());
    quill->seek(0, librevenge::RVNG_SEEK_SET);
    unsigned long got = 0;
    const unsigned char* bytes = quill->read(size, got);
    const auto u16 = [&](unsigned long at) -> unsigned long {
        return at + 2 <= got ? bytes[at] | bytes[at + 1] << 8 : 0;
    };
    const auto u32 = [&](unsigned long at) { return u16(at) | u16(at + 2) << 16; };
    // Lists of 24-byte chunk references, each list naming the next.
    for (unsigned long list = 0x18, lists = 0; list + 8 <= got && lists < 100; ++lists) {
        for (unsigned long i = 0, at = list + 8; i < u16(list + 2) && at + 24 <= got;
             ++i, at += 24) {
            if (std::string(reinterpret_cast<const char*>(bytes + at + 2), 4) == "TEXT") {
                std::vector<std::uint16_t> text;
                for (unsigned long k = u32(at + 16); k + 2 <= u32(at + 16) + u32(at + 20); k += 2) {
                    text.push_back(static_cast<std::uint16_t>(u16(k)));
                }
                return countWords(text);
            }
        }
        list = u32(list + 4);
    }
    return 0;
}

// The texts of every shape of a document that has one, group members too.
void collectTexts(const Object& shapes, std::vector<std::string>& out) {
    for (const Object& shape : shapes.items()) {
        if (toInt32(shape.get("Type")) == 6) {
            collectTexts(shape.object("GroupItems"), out);
            continue;
        }
        try {
            out.push_back(
                automation::toText(shape.object("TextFrame").object("TextRange").get("Text")));
        } catch (const AutomationError&) {
        }
    }
}

// A Publisher 2002+ newsletter whose stories run on through two or three linked frames each:
// the text boxes together hold the document's stories once, none repeated, next to nothing lost
// (a story's last character does not come through, which may shorten a word but not drop one).
TEST_F(PublisherServer, LinkedFramesShowTheStoriesOnce) {
    const std::string path =
        (fs::path(ORRINDALE_DOCUMENTS_DIR) / "poi-SampleNewsletter.pub").string();
    Object app = start();
    app.call("Open", {path});
    std::vector<std::string> texts;
    for (const Object& page : app.object("ActiveDocument").object("Pages").items()) {
        collectTexts(page.object("Shapes"), texts);
    }
    std::size_t shown = 0;
    for (const std::string& text : texts) {
        shown += countWords(std::vector<char>(text.begin(), text.end()));
    }
    // The two running heads' page number fields, a "#" in the stories, show a number each.
    const std::size_t stories = storyWords(path) + 2;
    EXPECT_GT(stories, 1000u);
    EXPECT_LE(shown, stories);
    EXPECT_GE(shown * 100, stories * 99);
}

// Words of a text, in order (runs of letters and digits).
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x80 || std::isalnum(code) != 0) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// Publisher 98 and 2000 keep a text frame's place in its chain in the frame itself: the second
// frame of a chain continues the story where the first one ends, and shows none of it again.
TEST_F(PublisherServer, Publisher98LinkedFramesShareTheirStory) {
    const std::string path =
        (fs::path(ORRINDALE_DOCUMENTS_DIR) / "poi-Sample98-linked.pub").string();
    Object app = start();
    app.call("Open", {path});
    const std::vector<std::string> texts =
        textsOf(app.object("ActiveDocument").object("Pages").object("Item", {1}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FALSE(wordsOf(texts[1]).empty()) << "the story does not fit its first frame";
    std::vector<std::string> shown = wordsOf(texts[0]);
    const std::vector<std::string> second = wordsOf(texts[1]);
    shown.insert(shown.end(), second.begin(), second.end());
    EXPECT_EQ(shown, wordsOf("This is some text on the first page\r"
                             "It\u2019s in times new roman, font size 10, all normal"));
}

// The newsletter's linked frames through the worker hold the words the story layout gives
// them with the fonts' metrics, frame by frame; the estimate would have split them elsewhere.
TEST_F(PublisherServer, LinkedFramesSplitWhereTheFontsBreakTheLines) {
    const std::string path =
        (fs::path(ORRINDALE_DOCUMENTS_DIR) / "poi-SampleNewsletter.pub").string();
    librevenge::RVNGFileStream file(path.c_str());
    MetadataFreeStream input(file);
    ShapePainter painter;
    ASSERT_TRUE(libmspub::MSPUBDocument::parse(&input, &painter));
    const std::vector<ShapeClip> painted = painter.takePages();
    auto laidOut = [&](TextMetrics& metrics) {
        std::vector<ShapeClip> pages = painted;
        LayOutLinkedFrames(pages, painter.linkedFrames(), metrics);
        std::vector<std::vector<std::string>> frames;
        for (const LinkedFrame& frame : painter.linkedFrames()) {
            const Shape* shape = &pages.at(*frame.page).shapes.at(frame.path.at(0));
            for (std::size_t i = 1; i < frame.path.size(); ++i) {
                shape = &shape->children.at(frame.path[i]);
            }
            std::string text;
            for (const Paragraph& p : shape->paragraphs) {
                for (const TextRun& r : p.runs) {
                    text += r.text;
                }
                text += ' ';
            }
            frames.push_back(wordsOf(text));
        }
        return frames;
    };
    const std::unique_ptr<TextMetrics> fonts = MakeFontMetrics(FontFolders());
    EstimatedMetrics estimate;
    const auto expected = laidOut(*fonts);
    ASSERT_GE(expected.size(), 6u);
    EXPECT_NE(expected, laidOut(estimate));

    Object app = start();
    app.call("Open", {path});
    Object pages = app.object("ActiveDocument").object("Pages");
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const LinkedFrame& frame = painter.linkedFrames()[k];
        Object shape = pages.object("Item", {static_cast<int>(*frame.page + 1)})
                           .object("Shapes")
                           .object("Item", {static_cast<int>(frame.path[0] + 1)});
        for (std::size_t i = 1; i < frame.path.size(); ++i) {
            shape =
                shape.object("GroupItems").object("Item", {static_cast<int>(frame.path[i] + 1)});
        }
        const std::string text =
            automation::toText(shape.object("TextFrame").object("TextRange").get("Text"));
        EXPECT_EQ(wordsOf(text), expected[k]) << frame.name;
    }
}

// Publisher 98 and later keep a page number field as one character that its character style
// marks: the newsletter's running heads show the number of the page they are on.
TEST_F(PublisherServer, Publisher2002PageNumberFieldsShowTheirPage) {
    Object app = start();
    app.call("Open", {(fs::path(ORRINDALE_DOCUMENTS_DIR) / "poi-SampleNewsletter.pub").string()});
    Object pages = app.object("ActiveDocument").object("Pages");
    ASSERT_EQ(toInt32(pages.get("Count")), 4);
    std::vector<std::vector<std::string>> heads;
    for (int k = 1; k <= 4; ++k) {
        heads.emplace_back();
        for (const std::string& look : looksOf(pages.object("Item", {k}), clipboard)) {
            if (look.rfind("PAGE", 0) == 0) {
                heads.back().push_back(look);
            }
        }
    }
    EXPECT_EQ(heads, (std::vector<std::vector<std::string>>{{}, {"PAGE 2"}, {"PAGE 3"}, {}}));
}

// Real documents rewritten so that their master page holds shapes (see documents/NOTICE): the
// master page's shapes show behind the page's own on every page, and the master page is no
// sheet of its own. In the newsletter (2002 and later) the master page is the old page 2, whose
// running head's page number shows each page's own number.
TEST_F(PublisherServer, RealMasterPagesShowBehindEveryPage) {
    const auto open = [&](const std::string& name) {
        Object app = start();
        app.call("Open", {(fs::path(ORRINDALE_DOCUMENTS_DIR) / name).string()});
        std::vector<std::vector<std::string>> pages;
        for (const Object& page : app.object("ActiveDocument").object("Pages").items()) {
            pages.push_back(looksOf(page, clipboard));
        }
        return pages;
    };
    // "PAGE n" as the page numbered `number` shows it.
    const auto numbered = [](std::vector<std::string> looks, int number) {
        for (std::string& look : looks) {
            if (look.rfind("PAGE ", 0) == 0) {
                look = "PAGE " + std::to_string(number);
            }
        }
        return looks;
    };
    const auto original = open("poi-SampleNewsletter.pub");
    ASSERT_EQ(original.size(), 4u);
    const auto rewritten = open("poi-SampleNewsletter-master.pub");
    const std::vector<std::vector<std::string>> own = {original[0], original[2], original[3]};
    ASSERT_EQ(rewritten.size(), own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        std::vector<std::string> expected = numbered(original[1], number);
        const std::vector<std::string> mine = numbered(own[i], number);
        expected.insert(expected.end(), mine.begin(), mine.end());
        EXPECT_EQ(rewritten[i], expected) << "page " << number;
    }

    // Publisher 98 and 2000: page 2's rectangle moved onto the master page, drawn first on both
    // pages and nowhere else; each text by its first line.
    const auto firstLines = [](std::vector<std::string> looks) {
        for (std::string& look : looks) {
            look = look.substr(0, look.find('\r'));
        }
        return looks;
    };
    // Page 2's table has no text of its own (its cells hold it) and is seen by its fill: none in
    // the 98 document, white in the 2000 one.
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"poi-Sample98-master.pub", ""}, {"poi-Sample2000-master.pub", "#ffffff"}};
    for (const auto& [name, table] : documents) {
        SCOPED_TRACE(name);
        const auto pages = open(name);
        ASSERT_EQ(pages.size(), 2u);
        ASSERT_FALSE(pages[0].empty());
        const std::string rectangle = pages[0][0];
        EXPECT_EQ(rectangle, "") << "a shape without text";
        EXPECT_EQ(firstLines(pages[0]),
                  (std::vector<std::string>{rectangle, "This is some text on the first page",
                                            "This is in bold and italic"}));
        EXPECT_EQ(
            firstLines(pages[1]),
            (std::vector<std::string>{rectangle, "This is the second page", table,
                                      "This text is on page two", "More text, more hyperlinks"}));
    }
}

// `drawing`, a Publisher 2002+ drawing stream, with the shapes of its first page put inside
// `levels` more groups nested in one another; empty when it holds no page.
std::string nestFirstPage(const std::string& drawing, std::size_t levels) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(drawing[at]) |
                                          static_cast<unsigned char>(drawing[at + 1]) << 8);
    };
    const auto length = [&](std::size_t at) { return u16(at + 4) | u16(at + 6) << 16; };
    const auto put = [](std::string& out, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out[at + i] = static_cast<char>(value >> (8 * i));
        }
    };
    // The first drawing container, its page's group container and that group's own shape.
    // (The drawing group's container is followed by four bytes of Publisher's own.)
    std::size_t dg = 0;
    while (dg + 8 <= drawing.size() && u16(dg + 2) != 0xF002) {
        dg += 8 + length(dg) + (u16(dg + 2) == 0xF000 ? 4 : 0);
    }
    std::size_t page = dg + 8;
    while (page + 8 <= drawing.size() && u16(page + 2) != 0xF003) {
        page += 8 + length(page);
    }
    if (page + 16 > drawing.size()) {
        return {};
    }
    const std::size_t shapes = page + 16 + length(page + 8), end = page + 8 + length(page);
    const auto added = static_cast<std::uint32_t>(8 * levels);
    std::string out = drawing.substr(0, shapes);
    put(out, dg + 4, length(dg) + added);
    put(out, page + 4, length(page) + added);
    for (std::size_t level = 1; level <= levels; ++level) {
        std::string group(8, '\0');
        put(group, 0, 0xF003000F);
        put(group, 4, static_cast<std::uint32_t>(end - shapes + 8 * (levels - level)));
        out += group;
    }
    return out + drawing.substr(shapes);
}

// A Publisher 2002+ document (the newsletter) whose first page's shapes sit inside groups nested
// 100,000 deep is refused with the program's own answer, without reaching the reader's
// recursion; nested one level short of the limit it converts, every text of the page there.
TEST_F(PublisherServer, A2002DocumentNestedAtAnyDepthConvertsOrIsRefusedClearly) {
    const std::string source =
        (fs::path(ORRINDALE_DOCUMENTS_DIR) / "poi-SampleNewsletter.pub").string();
    librevenge::RVNGFileStream file(source.c_str());
    const std::unique_ptr<librevenge::RVNGInputStream> stream(
        file.getSubStreamByName("Escher/EscherStm"));
    ASSERT_TRUE(stream);
    std::string drawing;
    while (!stream->isEnd()) {
        unsigned long got = 0;
        const unsigned char* bytes = stream->read(64 * 1024, got);
        ASSERT_NE(bytes, nullptr);
        drawing.append(reinterpret_cast<const char*>(bytes), got);
    }
    ASSERT_FALSE(nestFirstPage(drawing, 0).empty());
    // The first page's own depth, below what any other page reaches.
    const std::size_t own = OfficeArtGroupDepth(nestFirstPage(drawing, 5000)) - 5000;
    const auto firstPageTexts = [&](const std::string& path) {
        Object app = start();
        app.call("Open", {path});
        std::vector<std::string> texts;
        collectTexts(
            app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes"),
            texts);
        return texts;
    };
    const std::vector<std::string> expected = firstPageTexts(source);
    ASSERT_GT(expected.size(), 5u);
    for (const std::size_t depth : {std::size_t(kMaxShapeNesting - 1), std::size_t{100000}}) {
        const std::string nested = nestFirstPage(drawing, depth - own);
        ASSERT_EQ(OfficeArtGroupDepth(nested), depth);
        const std::string path = (dir.dir() / "nested.pub").string();
        pubwriter::rewriteCompoundFile(source, path, {{"Escher/EscherStm", nested}});
        if (depth < static_cast<std::size_t>(kMaxShapeNesting)) {
            EXPECT_EQ(firstPageTexts(path), expected) << depth << " levels";
        } else {
            EXPECT_EQ(openError(path), fileNamed(path) + " nests groups too deeply (more than " +
                                           std::to_string(kMaxShapeNesting) +
                                           " levels) to be read.");
        }
    }
}

#endif

// Publisher 2.0 keeps a shape's coordinates two bytes earlier than later versions, and its text
// boxes' text numbers elsewhere: the shapes land where they were and keep their text.
TEST_F(PublisherServer, APublisher2DocumentsShapesLandWhereTheyWere) {
    Object app = start();
    app.call("Open", {fixture("publisher-2.0.pub")});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes");
    ASSERT_EQ(typesOf(shapes), (std::vector<int>{17, 1, 1}));
    std::vector<std::vector<double>> boxes;
    for (const Object& shape : shapes.items()) {
        boxes.push_back(
            {automation::toDouble(shape.get("Left")), automation::toDouble(shape.get("Top")),
             automation::toDouble(shape.get("Width")), automation::toDouble(shape.get("Height"))});
    }
    EXPECT_EQ(boxes, (std::vector<std::vector<double>>{
                         {72, 72, 288, 72}, {72, 216, 216, 144}, {360, 216, 144, 144}}));
    EXPECT_EQ(automation::toText(
                  shapes.object("Item", {1}).object("TextFrame").object("TextRange").get("Text")),
              "Written the Publisher 2.0 way");
}

// The text of a table's cell, its paragraphs joined by "\r".
std::string cellText(const Table& table, int row, int column) {
    for (const TableCell& cell : table.cells) {
        if (cell.row == row && cell.column == column) {
            std::string text;
            for (const Paragraph& paragraph : cell.paragraphs) {
                text += text.empty() ? "" : "\r";
                for (const TextRun& run : paragraph.runs) {
                    text += run.text;
                }
            }
            return text;
        }
    }
    return "(no cell)";
}

// Publisher 2.0 to 97 keep a table's cells in one text, each ended by 0x0F.
TEST_F(PublisherServer, APublisher95TableLandsAsCells) {
    Object app = start();
    app.call("Open", {fixture("publisher-95-table.pub")});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes");
    ASSERT_EQ(typesOf(shapes), (std::vector<int>{17, 19}));
    shapes.object("Range").call("Copy");
    const std::optional<ShapeClip> copied = clipboard.shapes();
    ASSERT_TRUE(copied.has_value());
    ASSERT_EQ(copied->shapes.size(), 2u);
    const Shape& shape = copied->shapes[1];
    EXPECT_EQ(shape.box, (Box{72, 216, 432, 72}));
    ASSERT_TRUE(shape.table.has_value());
    const Table& table = *shape.table;
    EXPECT_EQ(table.columnWidths, (std::vector<double>{144, 144, 144}));
    EXPECT_EQ(table.rowHeights, (std::vector<double>{36, 36}));
    const std::vector<std::vector<std::string>> expected = {{"Item", "Size", "Price"},
                                                            {"Apples", "2 kg", "3.50"}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(cellText(table, row, column), expected[row][column]) << row << column;
        }
    }
}

// Publisher 2.0 keeps colours and widths in single bytes, in places of its own; its tables are
// read as those of later versions.
TEST_F(PublisherServer, APublisher2DocumentsFillsBordersAndTablesAreItsOwn) {
    Object app = start();
    app.call("Open", {fixture("publisher-2.0-format.pub")});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes");
    ASSERT_EQ(typesOf(shapes), (std::vector<int>{1, 1, 17, 19}));
    shapes.object("Range").call("Copy");
    const std::optional<ShapeClip> copied = clipboard.shapes();
    ASSERT_TRUE(copied.has_value());
    ASSERT_EQ(copied->shapes.size(), 4u);
    const std::vector<Shape>& s = copied->shapes;
    EXPECT_EQ(s[0].fill, (Color{0, 0, 255}));
    EXPECT_EQ(s[0].line, (Color{255, 0, 0}));
    EXPECT_EQ(s[0].lineWidthPt, 2);
    EXPECT_EQ(s[1].geometry, Geometry::Ellipse);
    EXPECT_EQ(s[1].fill, (Color{255, 255, 0}));
    EXPECT_EQ(s[1].line, (Color{0, 255, 0}));
    EXPECT_EQ(s[1].lineWidthPt, 1);
    EXPECT_EQ(s[2].fill, (Color{0, 255, 255}));
    EXPECT_FALSE(s[2].line.has_value());
    ASSERT_TRUE(s[3].table.has_value());
    EXPECT_EQ(cellText(*s[3].table, 0, 0), "North");
    EXPECT_EQ(cellText(*s[3].table, 0, 1), "12");
    EXPECT_EQ(cellText(*s[3].table, 1, 0), "South");
    EXPECT_EQ(cellText(*s[3].table, 1, 1), "7");
}

#ifdef ORRINDALE_DOCUMENTS_DIR

// A committed document with some of its bytes rewritten, each checked first: {offset, was, now}.
struct ByteChange {
    std::size_t offset;
    unsigned char was;
    unsigned char now;
};
std::string changedDocument(const test::TempFolder& dir, const std::string& name,
                            const std::vector<ByteChange>& changes) {
    const fs::path original = fs::path(ORRINDALE_DOCUMENTS_DIR) / name;
    std::string bytes(fs::file_size(original), '\0');
    std::ifstream(original, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    for (const ByteChange& change : changes) {
        EXPECT_EQ(static_cast<unsigned char>(bytes.at(change.offset)), change.was) << change.offset;
        bytes[change.offset] = static_cast<char>(change.now);
    }
    return dir.file("changed-" + name, bytes);
}

// The table of page 2 of POI's Publisher 98 and 2000 samples, as the clipboard carries it.
std::optional<Table> tableOfPage2(Object& app, MemoryClipboard& clipboard,
                                  const std::string& path) {
    app.call("Open", {path});
    app.object("ActiveDocument")
        .object("Pages")
        .object("Item", {2})
        .object("Shapes")
        .object("Range")
        .call("Copy");
    for (const Shape& shape : clipboard.shapes().value_or(ShapeClip{}).shapes) {
        if (shape.table) {
            return shape.table;
        }
    }
    return std::nullopt;
}

// Publisher 98 and 2000 keep a table in a chunk of its own, its cells in a list of their own
// and its text in the Quill stream: the text lands cell by cell, in the table's columns and rows.
TEST_F(PublisherServer, Publisher98And2000TablesLandAsCells) {
    for (const char* name : {"poi-Sample98-linked.pub", "poi-Sample2000.pub"}) {
        SCOPED_TRACE(name);
        Object app = start();
        const std::optional<Table> table =
            tableOfPage2(app, clipboard, (fs::path(ORRINDALE_DOCUMENTS_DIR) / name).string());
        ASSERT_TRUE(table.has_value());
        ASSERT_EQ(table->columnWidths.size(), 2u);
        ASSERT_EQ(table->rowHeights.size(), 3u);
        EXPECT_NEAR(table->columnWidths[0], 1782000 / 12700.0, 0.01);
        EXPECT_NEAR(table->rowHeights[2], 216000 / 12700.0, 0.01);
        const std::vector<std::vector<std::string>> expected = {{"Table on page 2", "Top right"},
                                                                {"P2 table left", "P2 table right"},
                                                                {"Bottom Left", "Bottom Right"}};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 2; ++column) {
                EXPECT_EQ(cellText(*table, row, column), expected[row][column]) << row << column;
            }
        }
    }
}

// Publisher 98 splits a cell diagonally as two cells that start at the same row and column,
// each with its own text: the cell shows both. (The sample's last cell is moved under the one
// before it, as Publisher lists the second half of a split cell.)
TEST_F(PublisherServer, BothHalvesOfADiagonallySplitCellShowTheirText) {
    const std::string path =
        changedDocument(dir, "poi-Sample98-linked.pub", {{0xD2F1, 1, 0}, {0xD2F2, 1, 0}});
    Object app = start();
    const std::optional<Table> table = tableOfPage2(app, clipboard, path);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(cellText(*table, 2, 0), "Bottom Left\rBottom Right");
    EXPECT_EQ(cellText(*table, 0, 1), "Top right");
}

// Publisher 98 and 2000 keep the parts of a Design Gallery object (a logo's frame, picture and
// text) under a chunk of type 0x0E: they are drawn, with their text. (The sample's last text box
// of page 2 is put under such an object, made of the page's chunk 0x128.)
TEST_F(PublisherServer, PartsOfADesignGalleryObjectAreDrawn) {
    const std::string path = changedDocument(dir, "poi-Sample98-linked.pub",
                                             {{0xD044, 0x33, 0x0E}, {0xC388, 0x27, 0x28}});
    Object app = start();
    app.call("Open", {path});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {2}).object("Shapes");
    std::vector<std::string> texts;
    collectTexts(shapes, texts);
    bool shown = false;
    for (const std::string& text : texts) {
        shown = shown || text.find("Within doc to page 1") != std::string::npos;
    }
    EXPECT_TRUE(shown);
}

#endif

TEST_F(PublisherServer, KeepsPagesWithNothingOnThem) {
    Object app = start();
    app.call("Open", {fixture("blank-middle-page.pub")});
    std::vector<int> counts;
    for (const Object& page : app.object("ActiveDocument").object("Pages").items()) {
        counts.push_back(toInt32(page.object("Shapes").get("Count")));
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 2}));
}

TEST_F(PublisherServer, ReadsFortyPagesInOrder) {
    Object app = start();
    app.call("Open", {fixture("forty-pages.pub")});
    Object pages = app.object("ActiveDocument").object("Pages");
    ASSERT_EQ(toInt32(pages.get("Count")), 40);
    int n = 0;
    for (const Object& page : pages.items()) {
        ++n;
        Object first = page.object("Shapes").object("Item", {1});
        const std::string text =
            automation::toText(first.object("TextFrame").object("TextRange").get("Text"));
        EXPECT_NE(text.find(std::to_string(n)), std::string::npos) << text;
    }
}

TEST_F(PublisherServer, GroupsNestAndUngroup) {
    Object app = start();
    app.call("Open", {fixture("groups.pub")});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes");
    EXPECT_EQ(typesOf(shapes), (std::vector<int>{6, 6, 1}));
    for (const Object& shape : shapes.items()) {
        if (toInt32(shape.get("Type")) == 6) {
            shape.call("Ungroup");
        }
    }
    EXPECT_EQ(typesOf(shapes), (std::vector<int>{1, 1, 1, 6, 1}));
}

// A picture inside a group is drawn with the group's other members.
TEST_F(PublisherServer, APictureInAGroupIsDrawn) {
    Object app = start();
    app.call("Open", {fixture("picture-in-group.pub")});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes");
    ASSERT_EQ(typesOf(shapes), (std::vector<int>{6}));
    EXPECT_EQ(typesOf(shapes.object("Item", {1}).object("GroupItems")), (std::vector<int>{1, 13}));
}

TEST_F(PublisherServer, PictureKeepsItsBytes) {
    Object app = start();
    app.call("Open", {fixture("picture.pub")});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes");
    EXPECT_EQ(typesOf(shapes), (std::vector<int>{13, 17}));
    shapes.object("Range").call("Copy");
    const std::optional<ShapeClip> copied = clipboard.shapes();
    ASSERT_TRUE(copied.has_value());
    const Shape& picture = copied->shapes.at(0);
    ASSERT_TRUE(picture.picture.has_value());
    EXPECT_EQ(picture.picture->mimeType, "image/wmf");
    ASSERT_GE(picture.picture->bytes.size(), 4u);
    // A placeable WMF starts with its key, 0x9AC6CDD7; a plain one with type 1 or 2.
    const auto& b = picture.picture->bytes;
    EXPECT_TRUE((b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A) ||
                (b[0] <= 2 && b[1] == 0));
}

// Pictures the workbook cannot store as they are arrive as PNG, converted in the reader under
// its limits: the drawing that claims 20000 x 20000 pixels is drawn smaller, the bitmap that
// claims 30000 x 30000 is left out with a note in its place, and the document still opens.
TEST_F(PublisherServer, PictureBombsAreConvertedSmallerOrLeftOutWithANote) {
    Object app = start();
    app.call("Open", {fixture("picture-bomb.pub")});
    Object shapes =
        app.object("ActiveDocument").object("Pages").object("Item", {1}).object("Shapes");
    EXPECT_EQ(typesOf(shapes), (std::vector<int>{13, 17, 13, 17}));
    shapes.object("Range").call("Copy");
    const std::optional<ShapeClip> copied = clipboard.shapes();
    ASSERT_TRUE(copied.has_value());
    ASSERT_EQ(copied->shapes.size(), 4u);
    for (std::size_t i : {0u, 2u}) {
        const Shape& picture = copied->shapes[i];
        ASSERT_TRUE(picture.picture.has_value()) << i;
        EXPECT_EQ(picture.picture->mimeType, "image/png") << i;
        EXPECT_EQ(StoredPictureFormatOf(picture.picture->bytes), StoredPictureFormat::Png) << i;
    }
    const Shape& note = copied->shapes[1];
    EXPECT_EQ(note.box, (Box{324, 72, 216, 216}));
    ASSERT_EQ(note.paragraphs.size(), 1u);
    ASSERT_EQ(note.paragraphs[0].runs.size(), 1u);
    EXPECT_EQ(note.paragraphs[0].runs[0].text,
              "Picture left out: its 30000 x 30000 pixels are more than the 16,000,000 this "
              "program converts.");
}

TEST_F(PublisherServer, DamagedWrittenDocumentsFailOneByOne) {
    for (const char* name : {"not-ole.pub", "truncated.pub"}) {
        EXPECT_EQ(openError(fixture(name)),
                  fileNamed(fixture(name)) + " is not a Publisher document or is damaged.");
    }
    EXPECT_EQ(openError(fixture("empty.pub")),
              fileNamed(fixture("empty.pub")) +
                  " is empty (0 bytes), so it is not a Publisher document.");
}

// Publisher 1.0 wrote a format of its own, which the reader reads beside libmspub.
TEST_F(PublisherServer, APublisher1DocumentsPagesAndShapesLandWhereTheyWere) {
    Object app = start();
    app.call("Open", {fixture("publisher-1.0-shapes.pub")});
    Object pages = app.object("ActiveDocument").object("Pages");
    ASSERT_EQ(toInt32(pages.get("Count")), 3);
    EXPECT_EQ(toInt32(pages.object("Item", {2}).object("Shapes").get("Count")), 0);
    EXPECT_EQ(textsOf(pages.object("Item", {3})), (std::vector<std::string>{"Third page"}));
    Object shapes = pages.object("Item", {1}).object("Shapes");
    ASSERT_EQ(typesOf(shapes), (std::vector<int>{17, 1, 1, 9}));
    std::vector<std::vector<double>> boxes;
    for (const Object& shape : shapes.items()) {
        boxes.push_back(
            {automation::toDouble(shape.get("Left")), automation::toDouble(shape.get("Top")),
             automation::toDouble(shape.get("Width")), automation::toDouble(shape.get("Height"))});
    }
    EXPECT_EQ(
        boxes,
        (std::vector<std::vector<double>>{
            {72, 72, 288, 72}, {72, 216, 216, 144}, {360, 216, 144, 144}, {72, 432, 432, 72}}));
    EXPECT_EQ(automation::toText(
                  shapes.object("Item", {1}).object("TextFrame").object("TextRange").get("Text")),
              "Written the Publisher 1.0 way\rSecond paragraph");

    shapes.object("Range").call("Copy");
    const std::optional<ShapeClip> copied = clipboard.shapes();
    ASSERT_TRUE(copied.has_value());
    const ShapeClip& clip = *copied;
    EXPECT_EQ(clip.pageWidthPt, 612);
    EXPECT_EQ(clip.pageHeightPt, 792);
    ASSERT_EQ(clip.shapes.size(), 4u);
    const Shape& text = clip.shapes[0];
    EXPECT_FALSE(text.fill.has_value());
    EXPECT_EQ(text.line, (Color{0, 0, 0}));
    ASSERT_EQ(text.paragraphs.size(), 2u);
    ASSERT_FALSE(text.paragraphs[0].runs.empty());
    EXPECT_EQ(text.paragraphs[0].runs[0].sizePt, 18);
    EXPECT_TRUE(text.paragraphs[0].runs[0].bold);
    EXPECT_EQ(text.paragraphs[0].runs[0].font, "Times New Roman");
    ASSERT_FALSE(text.paragraphs[1].runs.empty());
    EXPECT_TRUE(text.paragraphs[1].runs[0].italic);
    EXPECT_EQ(text.paragraphs[1].runs[0].sizePt, 10);
    EXPECT_EQ(text.paragraphs[1].runs[0].color, (Color{255, 0, 0}));
    EXPECT_EQ(clip.shapes[1].fill, (Color{0, 0, 255}));
    EXPECT_EQ(clip.shapes[1].line, (Color{0, 0, 0}));
    EXPECT_EQ(clip.shapes[1].lineWidthPt, 2);
    EXPECT_EQ(clip.shapes[2].geometry, Geometry::Ellipse);
    EXPECT_EQ(clip.shapes[2].fill, (Color{255, 255, 0}));
    EXPECT_FALSE(clip.shapes[2].line.has_value());
    EXPECT_EQ(clip.shapes[3].geometry, Geometry::Line);
    EXPECT_EQ(clip.shapes[3].line, (Color{255, 0, 0}));
}

TEST_F(PublisherServer, ADamagedPublisher1DocumentFailsWithItsVersion) {
    // The signature of a Publisher 1.0 document and nothing else.
    const std::string path = fixture("publisher-1.0.pub");
    EXPECT_EQ(openError(path), fileNamed(path) +
                                   " was made by Publisher 1.0 and cannot be read; the file is "
                                   "probably damaged.");
}

// libmspub reads nested groups recursively; on the reader's large stack 20,000 levels are read
// and the program's own limit is what the user hears of.
TEST_F(PublisherServer, DeeplyNestedGroupsAreReportedAsTooDeep) {
    const std::string path = fixture("deep-nesting.pub");
    EXPECT_EQ(openError(path), fileNamed(path) + " nests groups too deeply (more than " +
                                   std::to_string(kMaxShapeNesting) + " levels) to be read.");
    // Still here, and the next document opens.
    EXPECT_EQ(openError(fixture("one-page.pub")), "");
}

TEST_F(PublisherServer, DocumentOverTheMemoryLimitFails) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer builds run the reader without a memory limit";
#endif
    PublisherOptions options;
    options.memoryLimitBytes = std::size_t{16} << 20;
    const std::string path = fixture("forty-pages.pub");
    EXPECT_EQ(openError(path, options), "Reading " + fileNamed(path) +
                                            " needed more than 16 MB of memory and was stopped; "
                                            "the file is probably damaged.");
}

#endif

#ifdef ORRINDALE_PUBWRITER

// Writes `description` with the project's .pub writer into the test's folder.
std::string writeDocument(test::TempFolder& dir, const std::string& name,
                          const std::string& description) {
    const fs::path text = dir.file(name + ".txt", description);
    const fs::path document = dir.dir() / (name + ".pub");
    const std::string write = std::string("'") + ORRINDALE_PUBWRITER + "' '" + text.string() +
                              "' '" + document.string() + "'";
    EXPECT_EQ(std::system(write.c_str()), 0);
    return document.string();
}

// A master page's shapes show behind each page's own, and alone on a page with nothing of its
// own; the master page is no page of its own. Publisher 97 and 2.0 keep it the same way (the
// colours are ones 2.0's palette holds).
TEST_F(PublisherServer, MasterPageShapesShowBehindEachPagesOwn) {
    const std::string pages = R"(page
text 1in 3in 6in 1in
  p: First page's own text
end
master
rect 0.5in 0.5in 7.5in 0.5in fill #0000ff
text 0.5in 10in 7.5in 0.5in
  p: Harbour Gazette
end
page
rect 1in 3in 2in 2in fill #ff0000
page
)";
    for (const std::string layout : {"publisher-97", "publisher-2.0"}) {
        SCOPED_TRACE(layout);
        Object app = start();
        app.call("Open",
                 {writeDocument(dir, "master-" + layout, "layout " + layout + "\n" + pages)});
        Object document = app.object("ActiveDocument").object("Pages");
        ASSERT_EQ(toInt32(document.get("Count")), 3);
        EXPECT_EQ(
            looksOf(document.object("Item", {1}), clipboard),
            (std::vector<std::string>{"#0000ff", "Harbour Gazette", "First page's own text"}));
        EXPECT_EQ(looksOf(document.object("Item", {2}), clipboard),
                  (std::vector<std::string>{"#0000ff", "Harbour Gazette", "#ff0000"}));
        EXPECT_EQ(looksOf(document.object("Item", {3}), clipboard),
                  (std::vector<std::string>{"#0000ff", "Harbour Gazette"}));
    }
}

// A page number field shows the number of the page it is drawn on, also in a master page's text
// box; a date field, which Publisher updates whenever it shows the document, the day the document
// is read, in the field's format. Publisher 2.0 writes a page number after a "#".
TEST_F(PublisherServer, FieldsShowThePageNumberAndTheDate) {
    const std::time_t now = std::time(nullptr);
    const std::tm today = *std::localtime(&now);
    char month[16];
    std::strftime(month, sizeof month, "%B", &today);
    const std::string date = std::string(month) + " " + std::to_string(today.tm_mday) + ", " +
                             std::to_string(today.tm_year + 1900);
    const std::string pages = R"(master
text 0.5in 10in 7.5in 0.5in
  p: Page {page} of the Gazette
end
page
page
page
text 1in 1in 6in 1in
  p: This is page {page}
)";
    struct Case {
        std::string layout, more, ownText;
    };
    for (const Case& c :
         {Case{"publisher-97", "  p date=6: Printed {date}\n", "This is page 3\rPrinted " + date},
          Case{"publisher-2.0", "", "This is page 3"}}) {
        SCOPED_TRACE(c.layout);
        Object app = start();
        app.call("Open", {writeDocument(dir, "fields-" + c.layout,
                                        "layout " + c.layout + "\n" + pages + c.more + "end\n")});
        Object document = app.object("ActiveDocument").object("Pages");
        ASSERT_EQ(toInt32(document.get("Count")), 3);
        EXPECT_EQ(textsOf(document.object("Item", {1})),
                  (std::vector<std::string>{"Page 1 of the Gazette"}));
        EXPECT_EQ(textsOf(document.object("Item", {2})),
                  (std::vector<std::string>{"Page 2 of the Gazette"}));
        EXPECT_EQ(textsOf(document.object("Item", {3})),
                  (std::vector<std::string>{"Page 3 of the Gazette", c.ownText}));
    }
}

// A field in a table cell shows no character of its own in the table's text, where the cells
// are counted off: each cell keeps its own text, the field showing the page's number.
TEST_F(PublisherServer, FieldsInTableCellsStayInTheirCells) {
    for (const char* layout : {"publisher-97", "publisher-95", "publisher-2.0"}) {
        SCOPED_TRACE(layout);
        Object app = start();
        app.call("Open", {writeDocument(dir, std::string("table-fields-") + layout,
                                        std::string("layout ") + layout + R"(
page-size 8.5in 11in
page
text 1in 1in 4in 1in
  p: Front page
end
page
table 1in 3in 6in 1in 3 2 border 1 #000000
  p: Page {page}
  p: {page}
  p: Size
  p: Apples {page} {page}
  p: 2 kg
  p: 3.50
end
)")});
        Object shapes =
            app.object("ActiveDocument").object("Pages").object("Item", {2}).object("Shapes");
        shapes.object("Range").call("Copy");
        const std::optional<ShapeClip> copied = clipboard.shapes();
        ASSERT_TRUE(copied.has_value());
        ASSERT_EQ(copied->shapes.size(), 1u);
        ASSERT_TRUE(copied->shapes[0].table.has_value());
        const std::vector<std::vector<std::string>> expected = {{"Page 2", "2", "Size"},
                                                                {"Apples 2 2", "2 kg", "3.50"}};
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 3; ++column) {
                EXPECT_EQ(cellText(*copied->shapes[0].table, row, column), expected[row][column])
                    << row << column;
            }
        }
    }
}

// Deeper than the shape model takes, from just over its limit to the deepest chain the
// Publisher 97 layout can hold (its chunk ids are 16 bits; the writer stops at 60,000): the
// answer is the program's own.
TEST_F(PublisherServer, GroupsNestedTooDeeplyForTheModelFail) {
    for (int depth : {kMaxShapeNesting + 500, 60000}) {
        const fs::path description = dir.file(
            "nested.txt", "page-size 8.5in 11in\npage\ngroup depth=" + std::to_string(depth) +
                              "\n  rect 1in 1in 2in 2in fill #d62728\nend\n");
        const fs::path document = dir.dir() / "nested.pub";
        const std::string write = std::string("'") + ORRINDALE_PUBWRITER + "' '" +
                                  description.string() + "' '" + document.string() + "'";
        ASSERT_EQ(std::system(write.c_str()), 0);
        PublisherOptions options;
        options.timeLimit = std::chrono::seconds(120);
        EXPECT_EQ(openError(document.string(), options),
                  fileNamed(document.string()) + " nests groups too deeply (more than " +
                      std::to_string(kMaxShapeNesting) + " levels) to be read.")
            << depth << " levels";
    }
}

#endif

}  // namespace
}  // namespace orrindale::office
