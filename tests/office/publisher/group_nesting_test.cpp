#include "office/publisher/group_nesting.h"

#include <gtest/gtest.h>
#include <librevenge-stream/librevenge-stream.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pubwriter/pub_file.h"
#include "test_doubles/temp_folder.h"

namespace orrindale::office {
namespace {

void put(std::string& out, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// An OfficeArt record header: version and instance, type, length of what follows.
std::string record(std::uint16_t versionAndInstance, std::uint16_t type, std::uint32_t length) {
    std::string out(8, '\0');
    put(out, 0, versionAndInstance, 2);
    put(out, 2, type, 2);
    put(out, 4, length, 4);
    return out;
}

// A drawing whose page holds `levels` groups nested in one another around one shape (inside
// the page's own group container), written front to back.
std::string nestedDrawing(std::size_t levels) {
    const std::string shape = record(0xF, 0xF004, 8) + record(0x2, 0xF00A, 0);
    const std::size_t containers = levels + 1;
    std::string out = record(0xF, 0xF002, static_cast<std::uint32_t>(8 * containers + 16));
    out.reserve(8 * (containers + 1) + shape.size());
    for (std::size_t level = 0; level < containers; ++level) {
        const auto inside = static_cast<std::uint32_t>(8 * (containers - level - 1) + 16);
        out += record(0xF, 0xF003, inside);
    }
    return out + shape;
}

TEST(OfficeArtGroupDepth, CountsNestedGroupsAtAnyDepth) {
    for (const std::size_t levels :
         {std::size_t{0}, std::size_t{1}, std::size_t{999}, std::size_t{100000}}) {
        EXPECT_EQ(OfficeArtGroupDepth(nestedDrawing(levels)), levels) << levels << " levels";
    }
}

// As Publisher writes the stream: the drawing group's container, then a drawing per page, each
// followed by four bytes that are no record.
TEST(OfficeArtGroupDepth, ReadsPastTheBytesAfterEachDrawing) {
    const std::string tail("\x01\0\0\0", 4);
    const std::string drawingGroup = record(0xF, 0xF000, 8) + record(0x0, 0xF006, 0);
    EXPECT_EQ(OfficeArtGroupDepth(drawingGroup + tail + nestedDrawing(2) + tail +
                                  nestedDrawing(700) + tail),
              700u);
}

TEST(OfficeArtGroupDepth, DamagedLengthsStayInsideTheirContainer) {
    std::string drawing = nestedDrawing(3);
    put(drawing, 4, 0xFFFFFFFF, 4);  // the page claims more than the stream holds
    EXPECT_EQ(OfficeArtGroupDepth(drawing), 3u);
    EXPECT_EQ(OfficeArtGroupDepth(drawing.substr(0, 30)), 1u);  // cut short
    EXPECT_EQ(OfficeArtGroupDepth(""), 0u);
    EXPECT_EQ(OfficeArtGroupDepth(record(0xF, 0xF003, 0xFFFFFFF0)), 0u);
}

// A Publisher 97 Contents stream with just a chunk table: (id, parent, type) per chunk.
struct Chunk {
    std::uint16_t id, parent, type;
};
std::string chunkTable(const std::vector<Chunk>& chunks) {
    const std::size_t table = 0x20;
    const std::size_t bodies = table + 2 + 10 * chunks.size();
    std::string out(bodies + 4 * chunks.size(), '\0');
    put(out, 0x16, static_cast<std::uint32_t>(table), 4);
    put(out, table, static_cast<std::uint32_t>(chunks.size()), 2);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::size_t entry = table + 2 + 10 * i;
        put(out, entry + 2, chunks[i].id, 2);
        put(out, entry + 4, chunks[i].parent, 2);
        put(out, entry + 6, static_cast<std::uint32_t>(bodies + 4 * i), 4);
        put(out, bodies + 4 * i, chunks[i].type, 2);
    }
    return out;
}

TEST(ChunkTableGroupDepth, CountsGroupsAboveEachOther) {
    constexpr std::uint16_t page = 0x14, group = 0x0F, gallery = 0x0E, rect = 0x05;
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        std::size_t depth;
    };
    const std::vector<Case> cases = {
        {"no groups", {{1, 0, page}, {2, 1, rect}}, 0},
        {"two side by side", {{1, 0, page}, {2, 1, group}, {3, 1, group}, {4, 3, rect}}, 1},
        {"three deep, listed inside out",
         {{1, 0, page}, {5, 4, rect}, {4, 3, group}, {3, 2, group}, {2, 1, group}},
         3},
        {"a loop", {{1, 0, page}, {2, 3, group}, {3, 2, group}}, 2},
        {"Design Gallery objects and groups inside each other",
         {{1, 0, page}, {2, 1, gallery}, {3, 2, group}, {4, 3, gallery}, {5, 4, rect}},
         3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChunkTableGroupDepth(chunkTable(c.chunks)), c.depth) << c.what;
    }
    // As deep as the file's 16-bit ids allow.
    std::vector<Chunk> chain = {{1, 0, page}};
    for (std::uint16_t id = 2; id < 65000; ++id) {
        chain.push_back({id, static_cast<std::uint16_t>(id - 1), group});
    }
    EXPECT_EQ(ChunkTableGroupDepth(chunkTable(chain)), 64998u);
    EXPECT_EQ(ChunkTableGroupDepth(chunkTable(chain).substr(0, 0x30)), 0u);
}

#ifdef ORRINDALE_DOCUMENTS_DIR
// Publisher 98 and 2000 files may hold a drawing stream beside the chunk table where libmspub
// reads their groups: the chunk table is counted (poi-Sample98, whose drawing stream is empty,
// with a nested Contents and a drawing).
TEST(GroupNestingDepth, CountsAnOldDocumentsChunkTableBesideADrawingStream) {
    constexpr std::uint16_t page = 0x14, group = 0x0F;
    std::vector<Chunk> chain = {{1, 0, page}};
    for (std::uint16_t id = 2; id < 3002; ++id) {
        chain.push_back({id, static_cast<std::uint16_t>(id - 1), group});
    }
    std::string contents = chunkTable(chain);
    put(contents, 0, 0x0022ACE8, 4);  // the layout of Publisher 2.0 to 2000
    const test::TempFolder dir;
    const std::string path = (dir.dir() / "nested98.pub").string();
    pubwriter::rewriteCompoundFile(
        std::filesystem::path(ORRINDALE_DOCUMENTS_DIR) / "poi-Sample98-linked.pub", path,
        {{"Contents", contents}, {"Escher/EscherStm", nestedDrawing(1)}});
    librevenge::RVNGFileStream file(path.c_str());
    EXPECT_EQ(GroupNestingDepth(file), 3000u);
}
#endif

}  // namespace
}  // namespace orrindale::office
