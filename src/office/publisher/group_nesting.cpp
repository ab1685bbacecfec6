#include "office/publisher/group_nesting.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "office/publisher/page_layout.h"

namespace orrindale::office {

namespace {

std::uint32_t little(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    }
    return value;
}

}  // namespace

std::size_t ChunkTableGroupDepth(const std::string& contents) {
    // Groups, and (Publisher 98 and 2000) Design Gallery objects, which hold their parts alike.
    constexpr std::uint32_t kGroup = 0x0F, kDesignGalleryObject = 0x0E;
    if (contents.size() < 0x1A) {
        return 0;
    }
    const std::size_t table = little(contents, 0x16, 4);
    if (table > contents.size() - 2) {
        return 0;
    }
    const std::size_t count =
        std::min<std::size_t>(little(contents, table, 2), (contents.size() - table - 2) / 10);
    std::unordered_map<std::uint32_t, std::uint32_t> parentOfGroup;  // group id -> parent id
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = table + 2 + i * 10;
        const std::uint32_t offset = little(contents, entry + 6, 4);
        const std::uint32_t type = offset <= contents.size() - 2 ? little(contents, offset, 2) : 0;
        if (type == kGroup || type == kDesignGalleryObject) {
            parentOfGroup[little(contents, entry + 2, 2)] = little(contents, entry + 4, 2);
        }
    }
    // Each group's depth once: walk up to a group already measured (or the top), then down.
    std::unordered_map<std::uint32_t, std::size_t> depthOf;
    std::size_t deepest = 0;
    std::vector<std::uint32_t> chain;
    for (const auto& [group, parent] : parentOfGroup) {
        chain.clear();
        std::uint32_t at = group;
        std::size_t above = 0;
        while (true) {
            if (const auto known = depthOf.find(at); known != depthOf.end()) {
                above = known->second;
                break;
            }
            const auto up = parentOfGroup.find(at);
            // A chain longer than the number of groups loops; libmspub stops at the loop.
            if (up == parentOfGroup.end() || chain.size() >= parentOfGroup.size()) {
                break;
            }
            chain.push_back(at);
            at = up->second;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            depthOf[*it] = ++above;
        }
        deepest = std::max(deepest, above);
    }
    return deepest;
}

std::size_t OfficeArtGroupDepth(const std::string& drawing) {
    constexpr std::uint32_t kGroupContainer = 0xF003;
    // Publisher follows the drawing group's and each drawing's container with four bytes of
    // its own, which libmspub steps over; read as a record they would hide the drawings.
    constexpr std::uint32_t kDrawingGroup = 0xF000, kDrawing = 0xF002;
    struct Container {
        std::size_t end = 0, tail = 0;
        bool group = false;
    };
    std::vector<Container> open;
    std::size_t groups = 0, deepest = 0;
    std::size_t at = 0;
    while (at + 8 <= drawing.size()) {
        while (!open.empty() && at >= open.back().end) {
            groups -= open.back().group ? 1 : 0;
            at = std::max(at, open.back().end + open.back().tail);
            open.pop_back();
        }
        if (at + 8 > drawing.size()) {
            break;
        }
        const std::uint32_t versionAndInstance = little(drawing, at, 2);
        const std::uint32_t type = little(drawing, at + 2, 2);
        const std::size_t length = little(drawing, at + 4, 4);
        const std::size_t end =
            std::min(at + 8 + length, open.empty() ? drawing.size() : open.back().end);
        if ((versionAndInstance & 0xF) == 0xF) {
            const bool group = type == kGroupContainer;
            groups += group ? 1 : 0;
            // A page's shapes sit in one group container; each group inside it adds a level.
            deepest = std::max(deepest, groups > 0 ? groups - 1 : 0);
            open.push_back({end, type == kDrawingGroup || type == kDrawing ? 4u : 0u, group});
            at += 8;
        } else {
            at = end;
        }
    }
    return deepest;
}

std::size_t GroupNestingDepth(librevenge::RVNGInputStream& document) {
    // libmspub takes the groups of Publisher 2.0 to 2000 from the chunk table, even when the
    // file holds a drawing stream as well, as some 98 and 2000 files do; those of later versions
    // from the drawing stream.
    const std::optional<std::string> contents = ReadDocumentStream(document, "Contents");
    if (LayoutOfContents(contents) == ContentsLayout::ChunkTable) {
        return ChunkTableGroupDepth(*contents);
    }
    if (const std::optional<std::string> drawing =
            ReadDocumentStream(document, "Escher/EscherStm")) {
        return OfficeArtGroupDepth(*drawing);
    }
    return contents ? ChunkTableGroupDepth(*contents) : 0;
}

}  // namespace orrindale::office
