#include "office/publisher/publisher_server.h"

#include <gtest/gtest.h>
#include <libmspub/libmspub.h>
#include <librevenge-stream/librevenge-stream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "office/pictures/picture_conversion.h"
#include "office/publisher/font_metrics.h"
#include "office/publisher/metadata_free_stream.h"
#include "office/publisher/reader_protocol.h"
#include "office/publisher/shape_painter.h"
#include "office/publisher/story_layout.h"
#include "office/shape_codec.h"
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
    const std::size_t stories = storyWords(path);
    EXPECT_GT(stories, 1000u);
    EXPECT_LE(shown, stories);
    EXPECT_GE(shown * 100, stories * 99);
}

// The words of a text, in order.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if ((static_cast<unsigned char>(c) & 0x80) != 0 ||
            std::isalnum(static_cast<unsigned char>(c)) != 0) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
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

TEST_F(PublisherServer, APublisher1DocumentIsCalledAnUnsupportedVersion) {
    // Publisher 1.0 predates the compound-file format; the user hears the version, not damage.
    const std::string path = fixture("publisher-1.0.pub");
    EXPECT_EQ(openError(path), fileNamed(path) +
                                   " was made by Publisher 1.0; documents of that version are "
                                   "not supported.");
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
