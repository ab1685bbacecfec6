// Reads every generated fixture and sample document back with libmspub and checks that the
// pages, texts, positions and nesting are the ones their descriptions ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "office/publisher/large_stack.h"
#include "tools/contents_reader.h"
#include "tools/drawing_recorder.h"

namespace orrindale::testing {
namespace {

// Both folders come from compile-time definitions, so the tests find their documents wherever the
// build puts them and do not depend on the working folder.
const std::filesystem::path kFixtures = ORRINDALE_FIXTURE_DIR;
const std::filesystem::path kSamples = ORRINDALE_SAMPLES_DIR;

// One fixture's expectations, page by page: the size of pageShapes is the page count libmspub must
// report, and pageTexts needs an entry for each of those pages because the loop indexes both
// vectors with the same page number.
struct FixtureCase {
    const char* file;
    std::vector<std::string> pageShapes;  // describe() of each page libmspub reports
    std::vector<std::vector<std::string>> pageTexts;
};

// Lets googletest name a failing case by its file instead of dumping the struct's bytes.
void PrintTo(const FixtureCase& c, std::ostream* out) {
    *out << c.file;
}

class FixtureReadback : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureReadback, LibmspubReadsPagesShapesAndTexts) {
    const FixtureCase& c = GetParam();
    DrawingRecorder recorder;
    ASSERT_TRUE(readWithLibmspub((kFixtures / c.file).string(), recorder));
    // Asserted rather than expected, so the loop below never indexes pageShapes or pageTexts past
    // their end.
    ASSERT_EQ(recorder.pages.size(), c.pageShapes.size());
    for (std::size_t i = 0; i < recorder.pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // Every fixture page is letter size, 8.5 by 11 inches.
        EXPECT_DOUBLE_EQ(recorder.pages[i].widthInches, 8.5);
        EXPECT_DOUBLE_EQ(recorder.pages[i].heightInches, 11.0);
        EXPECT_EQ(describe(recorder.pages[i].items), c.pageShapes[i]);
        EXPECT_EQ(pageTexts(recorder.pages[i]), c.pageTexts[i]);
    }
}

// Builds the forty-page case in a loop: page n holds one text item reading "Page n", so page 7
// expects "text" and {"Page 7"}.
std::vector<FixtureCase> fixtureCases() {
    FixtureCase forty{"forty-pages.pub", {}, {}};
    for (int n = 1; n <= 40; ++n) {
        forty.pageShapes.push_back("text");
        forty.pageTexts.push_back({"Page " + std::to_string(n)});
    }
    // A shape string lists a page's items in order; G[...] encloses a group's children, so
    // groups.pub has a two-item group, a group holding a rectangle and a further group, then a
    // lone ellipse.
    return {
        {"one-page.pub", {"text rect ellipse line"}, {{"Hello from Orrindale"}}},
        forty,
        // libmspub leaves out pages with nothing on them.
        {"blank-middle-page.pub", {"text", "rect text"}, {{"First page"}, {"Third page"}}},
        {"groups.pub", {"G[rect ellipse] G[rect G[rect text]] ellipse"}, {{"Inner group text"}}},
        {"picture.pub", {"picture text"}, {{"A hill, a house and the sun"}}},
    };
}

// googletest names allow only letters, digits and underscores: the name is cut at the first dot
// and dashes become underscores, so "blank-middle-page.pub" becomes "blank_middle_page".
std::string fixtureTestName(const ::testing::TestParamInfo<FixtureCase>& param) {
    std::string name = param.param.file;
    name = name.substr(0, name.find('.'));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureReadback, ::testing::ValuesIn(fixtureCases()),
                         fixtureTestName);

// Bounds are left, top, right and bottom in inches, with a thousandth of an inch of slack on each
// edge.
void expectBounds(const RecordedItem& item, Bounds expected) {
    EXPECT_NEAR(item.bounds.left, expected.left, 1e-3);
    EXPECT_NEAR(item.bounds.top, expected.top, 1e-3);
    EXPECT_NEAR(item.bounds.right, expected.right, 1e-3);
    EXPECT_NEAR(item.bounds.bottom, expected.bottom, 1e-3);
}

void expectPoint(std::pair<double, double> point, double x, double y) {
    EXPECT_NEAR(point.first, x, 1e-6);
    EXPECT_NEAR(point.second, y, 1e-6);
}

TEST(OnePageFixture, ShapesSitWhereTheDescriptionPutsThem) {
    DrawingRecorder recorder;
    ASSERT_TRUE(readWithLibmspub((kFixtures / "one-page.pub").string(), recorder));
    ASSERT_EQ(recorder.pages.size(), 1u);
    const std::vector<RecordedItem>& items = recorder.pages[0].items;
    ASSERT_EQ(items.size(), 4u);
    // Right is left plus width and bottom is top plus height: 1 + 4 = 5 and 1 + 1 = 2.
    expectBounds(items[0], {1, 1, 5, 2});  // text box 1in,1in 4in x 1in
    // The rectangle and the ellipse arrive as items with children: the fill is checked on the
    // first child and the stroke on the last.
    ASSERT_FALSE(items[1].children.empty());
    expectBounds(items[1].children[0], {1, 3, 4, 5});
    EXPECT_EQ(items[1].children[0].fillColor, "#1f77b4");
    EXPECT_EQ(items[1].children.back().strokeColor, "#000000");
    ASSERT_FALSE(items[2].children.empty());
    expectBounds(items[2].children[0], {5, 3, 7, 5});
    EXPECT_EQ(items[2].children[0].fillColor, "#ff7f0e");
    // The line is the only item checked through points rather than bounds: from (1, 6) to (7.5, 7)
    // inches, 3 points wide.
    ASSERT_EQ(items[3].points.size(), 2u);
    expectPoint(items[3].points[0], 1.0, 6.0);
    expectPoint(items[3].points[1], 7.5, 7.0);
    EXPECT_EQ(items[3].strokeColor, "#2ca02c");
    EXPECT_NEAR(items[3].strokeWidthPoints, 3.0, 1e-3);
}

TEST(PictureFixture, CarriesAPlaceableMetafile) {
    DrawingRecorder recorder;
    ASSERT_TRUE(readWithLibmspub((kFixtures / "picture.pub").string(), recorder));
    ASSERT_EQ(recorder.pages.size(), 1u);
    // Flattened so that a picture inside a group is found as well.
    const std::vector<const RecordedItem*> items = flatten(recorder.pages[0].items);
    const auto picture = std::find_if(items.begin(), items.end(),
                                      [](const RecordedItem* i) { return i->fill == "bitmap"; });
    ASSERT_NE(picture, items.end());
    EXPECT_EQ((*picture)->imageMimeType, "image/wmf");
    // More than 40 bytes are required, which also keeps the four-byte copy below inside the image.
    ASSERT_GT((*picture)->image.size(), 40u);
    // The image's first four bytes must equal this fixed key.
    const std::vector<std::uint8_t> key((*picture)->image.begin(), (*picture)->image.begin() + 4);
    EXPECT_EQ(key, (std::vector<std::uint8_t>{0xD7, 0xCD, 0xC6, 0x9A}));
    expectBounds(**picture, {1.5, 1, 7, 5});
}

TEST(BlankMiddlePageFixture, FileHoldsThreePagesTheMiddleOneEmpty) {
    // The raw contents stream is read without libmspub, so the empty middle page that libmspub
    // drops is still visible here.
    const auto contents = readContentsStream((kFixtures / "blank-middle-page.pub").string());
    ASSERT_TRUE(contents);
    const std::vector<Chunk> chunks = listChunks(*contents);
    std::vector<std::uint16_t> pages;
    for (const Chunk& chunk : chunks) {
        // Chunks of type 0x14 are taken as the pages, in the order the stream lists them.
        if (chunk.type == 0x14) {
            pages.push_back(chunk.id);
        }
    }
    ASSERT_EQ(pages.size(), 3u);
    // operator[] creates a zero count for any id that no chunk names as its parent, which is how
    // the middle page reads 0.
    std::map<std::uint16_t, int> childrenOf;
    for (const Chunk& chunk : chunks) {
        ++childrenOf[chunk.parent];
    }
    EXPECT_GT(childrenOf[pages[0]], 0);
    EXPECT_EQ(childrenOf[pages[1]], 0);
    EXPECT_GT(childrenOf[pages[2]], 0);
}

// Deep nesting is checked without letting libmspub near it in this process.
TEST(DeepNestingFixture, GroupChainIsTwentyThousandLevelsDeep) {
    const auto contents = readContentsStream((kFixtures / "deep-nesting.pub").string());
    ASSERT_TRUE(contents);
    const std::vector<Chunk> chunks = listChunks(*contents);
    // Each id must be unique; if an id repeats, emplace keeps the first chunk and the walk below
    // follows that one.
    std::map<std::uint16_t, Chunk> byId;
    for (const Chunk& chunk : chunks) {
        EXPECT_TRUE(byId.emplace(chunk.id, chunk).second) << "duplicate chunk id " << chunk.id;
    }
    const auto rectangle =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == 0x05; });
    ASSERT_NE(rectangle, chunks.end());
    int groups = 0;
    std::uint16_t parent = rectangle->parent;
    // Climbs from the 0x05 chunk through parents of type 0x0F, counting them; it stops at an id
    // missing from the map or at any other type. The count check comes first so byId[parent] never
    // inserts an empty chunk.
    while (byId.count(parent) != 0 && byId[parent].type == 0x0F) {
        ++groups;
        parent = byId[parent].parent;
    }
    EXPECT_EQ(groups, 20000);  // as deep-nesting.txt asks
    ASSERT_EQ(byId.count(parent), 1u);
    EXPECT_EQ(byId[parent].type, 0x14) << "the outermost group sits on a page";
}

// On the default stack libmspub runs out of stack a few thousand levels down; on the reader's
// large stack it reads all 20,000 and draws the rectangle at the bottom. The recording, as
// deep as the document, is taken apart there too.
TEST(DeepNestingFixture, LibmspubReadsItOnTheReadersLargeStack) {
    const std::string path = (kFixtures / "deep-nesting.pub").string();
    bool parsed = false;
    std::size_t pages = 0;
    int depth = 0;
    std::string bottom;
    // 512 << 20 bytes is a 512 MiB stack. The recorder is declared inside the lambda, so both the
    // reading and the recorder's destruction happen on that stack.
    ASSERT_TRUE(office::RunOnLargeStack(std::size_t{512} << 20, [&] {
        DrawingRecorder recorder;
        parsed = readWithLibmspub(path, recorder);
        pages = recorder.pages.size();
        // The results are copied into captured locals because the recorder does not outlive the
        // lambda.
        const std::vector<RecordedItem>* items = pages > 0 ? &recorder.pages[0].items : nullptr;
        // Descends while a level holds exactly one Layer item; the check is "at least 20,000",
        // which leaves room for additional single layers above the chain.
        while (items != nullptr && items->size() == 1 &&
               items->front().kind == RecordedItem::Kind::Layer) {
            ++depth;
            items = &items->front().children;
        }
        // The colour checked is the fill of the first item under the innermost layer, which stays
        // empty if nothing is there.
        if (items != nullptr && !items->empty()) {
            bottom = items->front().fillColor;
        }
    }));
    EXPECT_TRUE(parsed);
    EXPECT_EQ(pages, 1u);
    EXPECT_GE(depth, 20000);
    EXPECT_EQ(bottom, "#d62728");
}

class DamagedFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedFixture, LibmspubRefusesIt) {
    const std::filesystem::path path = kFixtures / GetParam();
    // Checked first so that a missing file cannot pass as a refused one.
    ASSERT_TRUE(std::filesystem::exists(path));
    DrawingRecorder recorder;
    EXPECT_FALSE(readWithLibmspub(path.string(), recorder));
    // A refused document must leave no partly recorded pages behind.
    EXPECT_TRUE(recorder.pages.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFixture,
                         ::testing::Values("empty.pub", "not-ole.pub", "truncated.pub"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(DamagedFixtures, AreWhatTheirNamesSay) {
    // The integer division means truncated.pub holds the first half of forty-pages.pub, rounded
    // down.
    EXPECT_EQ(std::filesystem::file_size(kFixtures / "empty.pub"), 0u);
    // A file without a readable contents stream yields an empty result.
    EXPECT_FALSE(readContentsStream((kFixtures / "not-ole.pub").string()));
    EXPECT_EQ(std::filesystem::file_size(kFixtures / "truncated.pub"),
              std::filesystem::file_size(kFixtures / "forty-pages.pub") / 2);
}

struct SampleCase {
    const char* file;
    std::size_t pages;
    // Only needs to appear among the first page's texts, in any position.
    const char* title;  // the first paragraph of the first page
};

void PrintTo(const SampleCase& c, std::ostream* out) {
    *out << c.file;
}

class SampleReadback : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleReadback, HasPagesTextAPictureAndAGroup) {
    const SampleCase& c = GetParam();
    DrawingRecorder recorder;
    ASSERT_TRUE(readWithLibmspub((kSamples / c.file).string(), recorder));
    ASSERT_EQ(recorder.pages.size(), c.pages);
    const std::vector<std::string> firstTexts = pageTexts(recorder.pages[0]);
    EXPECT_NE(std::find(firstTexts.begin(), firstTexts.end(), c.title), firstTexts.end());
    bool picture = false;
    bool group = false;
    for (const RecordedPage& page : recorder.pages) {
        // Every page must carry some text, while the picture and the group may sit on any page and
        // at any depth.
        EXPECT_FALSE(pageTexts(page).empty());
        for (const RecordedItem* item : flatten(page.items)) {
            picture = picture || item->fill == "bitmap";
        }
        // Groups are detected through the "G[" marker that describe writes.
        group = group || describe(page.items).find("G[") != std::string::npos;
    }
    EXPECT_TRUE(picture);
    EXPECT_TRUE(group);
}

// The first three characters, "Fly", "New" and "Pri", are distinct and leave out the space in
// "Price List.pub".
std::string sampleTestName(const ::testing::TestParamInfo<SampleCase>& param) {
    return std::string(param.param.file).substr(0, 3);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleReadback,
                         ::testing::Values(SampleCase{"Flyer.pub", 1, "SUMMER FAIR"},
                                           SampleCase{"Newsletter.pub", 2, "The Orrindale Post"},
                                           SampleCase{"Price List.pub", 3, "Price List"}),
                         sampleTestName);

}  // namespace
}  // namespace orrindale::testing
