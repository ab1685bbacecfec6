#include "office/publisher/page_layout.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace orrindale::office {

namespace {

constexpr double kEmuPerPoint = 12700.0;
// Contents streams are small; a larger one is not a document this reader should trust.
constexpr unsigned long kMaxContentsBytes = 64ul << 20;

// Bounds-checked little-endian reads over the Contents bytes; a read past the end marks the
// cursor bad and answers zero.
class Cursor {
  public:
    explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }
    void seek(std::size_t pos) {
        if (pos > bytes_.size()) {
            ok_ = false;
        }
        pos_ = std::min(pos, bytes_.size());
    }
    std::uint32_t read(int n) {
        if (!ok_ || bytes_.size() - pos_ < static_cast<std::size_t>(n)) {
            ok_ = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= std::uint32_t{static_cast<unsigned char>(bytes_[pos_ + i])} << (8 * i);
        }
        pos_ += n;
        return v;
    }
    std::uint32_t u8() { return read(1); }
    std::uint32_t u8At(std::size_t at) {
        seek(at);
        return u8();
    }
    std::uint32_t u16() { return read(2); }
    std::uint32_t u32() { return read(4); }
    std::uint32_t u16At(std::size_t at) {
        seek(at);
        return u16();
    }
    std::uint32_t u32At(std::size_t at) {
        seek(at);
        return u32();
    }

  private:
    const std::string& bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Publisher 2.0 to 2000 documents saved by Publisher list their pages in the document chunk's
// data (at the offset its fourth byte gives): a layout page, the background page whose shapes
// show on every page, the pages themselves in document order, and last Publisher's own empty
// pages (one in 3.0 and 97, three in 98 and 2000, told by the chunk's size). libmspub paints
// the listed pages in that order, each one whose background or itself holds a shape.
bool readPageList(Cursor& c, std::uint32_t documentChunk, const std::set<std::uint32_t>& allPages,
                  const std::set<std::uint32_t>& shapeParents, PageLayout& layout) {
    const std::uint32_t headerSize = c.u8At(documentChunk + 2);
    const std::uint32_t dataOffset = c.u8();
    if (!c.ok() || dataOffset < 4) {
        return false;
    }
    const std::uint32_t count = c.u16At(documentChunk + dataOffset);
    const std::uint32_t capacity = c.u16();
    const std::uint32_t itemSize = c.u16();
    c.seek(c.pos() + 4);
    if (!c.ok() || itemSize != 2 || count > capacity || count < 3 || count > allPages.size() + 3) {
        return false;
    }
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < count; ++i) {
        ids.push_back(c.u16());
    }
    if (!c.ok()) {
        return false;
    }
    int extras = headerSize <= 0x5E ? 0 : headerSize < 0xD2 ? 1 : 3;
    while (extras-- > 0 && ids.size() > 3 && shapeParents.count(ids.back()) == 0) {
        ids.pop_back();
    }
    const bool backgroundShows = allPages.count(ids[1]) != 0 && shapeParents.count(ids[1]) != 0;
    std::set<std::uint32_t> listed;
    for (std::size_t i = 2; i < ids.size(); ++i) {
        if (allPages.count(ids[i]) == 0 || ids[i] == ids[1] || !listed.insert(ids[i]).second) {
            continue;
        }
        layout.hasShapes.push_back(backgroundShows || shapeParents.count(ids[i]) != 0);
    }
    return true;
}

// Publisher 2.0 to 2000: a table of chunks (id, parent, offset), each chunk starting with its
// type. Pages have type 0x14 (tables 0x01); a page holds shapes when a shape chunk names it as
// parent; pages come in id order. Some ids are master and hidden pages that libmspub never shows.
//
// Without the document's page list (see readPageList), files saved by Publisher also keep a
// hidden page, named by the document chunk at +8, and
// further page chunks (masters and the like) whose role is not known, so there only the pages
// that hold shapes are taken as pages, less the hidden one. Files without that record (as
// simple writers produce them) have only real pages, so every page chunk counts, empty or not.
std::optional<PageLayout> readChunkTable(const std::string& bytes) {
    constexpr std::uint32_t kPage = 0x14, kDocument = 0x15, kGroup = 0x0F, kPicture = 0x02,
                            kTable = 0x01;
    const std::set<std::uint32_t> notPages = {0x108, 0x109, 0x10B, 0x10D, 0x116, 0x119};
    auto isShape = [](std::uint32_t type) {
        return type == 0x00 || type == kTable || type == kPicture ||
               (type >= 0x04 && type <= 0x08) || type == kGroup;
    };
    Cursor c(bytes);
    const std::uint32_t table = c.u32At(0x16);
    const std::uint32_t count = c.u16At(table);
    if (!c.ok() || count > (bytes.size() - c.pos()) / 10) {
        return std::nullopt;
    }
    std::map<std::uint32_t, bool> pages;  // id -> holds shapes; ids in document order
    std::set<std::uint32_t> shapeParents, allPages;
    std::optional<std::uint32_t> documentChunk;
    for (std::uint32_t i = 0; i < count; ++i) {
        c.seek(table + 2 + i * 10 + 2);
        const std::uint32_t id = c.u16();
        const std::uint32_t parent = c.u16();
        const std::uint32_t offset = c.u32();
        if (!c.ok()) {
            return std::nullopt;
        }
        if (std::size_t{offset} + 2 > bytes.size()) {
            continue;  // libmspub reads such a chunk as unknown
        }
        const std::uint32_t type = c.u16At(offset);
        if (type == kPage) {
            allPages.insert(id);
        }
        if (type == kPage && notPages.count(id) == 0) {
            pages.emplace(id, false);
        } else if (type == kDocument) {
            documentChunk = offset;
        } else if (isShape(type)) {
            shapeParents.insert(parent);
        }
    }
    PageLayout layout;
    std::optional<std::uint32_t> hiddenPage;
    if (documentChunk) {
        const std::uint32_t hidden = c.u16At(*documentChunk + 8);
        const std::uint32_t width = c.u32At(*documentChunk + 0x14);
        const std::uint32_t height = c.u32();
        if (!c.ok()) {
            return std::nullopt;
        }
        layout.pageWidthPt = width / kEmuPerPoint;
        layout.pageHeightPt = height / kEmuPerPoint;
        if (allPages.count(hidden) != 0) {
            hiddenPage = hidden;
        }
        if (readPageList(c, *documentChunk, allPages, shapeParents, layout)) {
            return layout;
        }
    }
    for (auto& [id, hasShapes] : pages) {
        hasShapes = shapeParents.count(id) != 0;
    }
    for (const auto& [id, hasShapes] : pages) {
        if (!hiddenPage) {
            layout.hasShapes.push_back(hasShapes);
        } else if (hasShapes) {
            // libmspub paints the hidden page too (empty); it takes a place, marked for removal.
            layout.hasShapes.push_back(true);
            if (id == *hiddenPage) {
                layout.hiddenPainted = layout.hasShapes.size() - 1;
            }
        }
    }
    return layout;
}

// Publisher 2002 and later: tagged blocks. Each block is an id byte, a type byte and data whose
// length the type fixes, or, for container types, a 32-bit length that counts itself.
struct Block {
    std::uint32_t id = 0, type = 0, data = 0;
    std::size_t dataOffset = 0, dataLength = 0;
    bool container = false;
};

int fixedLength(std::uint32_t type) {
    switch (type) {
        case 0x10:
        case 0x12:
        case 0x18:
        case 0x1a:
        case 0x07:
            return 2;
        case 0x20:
        case 0x22:
        case 0x58:
        case 0x68:
        case 0x70:
        case 0xb8:
            return 4;
        case 0x28:
            return 8;
        case 0x38:
            return 16;
        case 0x48:
            return 24;
        case 0x80:
        case 0x82:
        case 0x88:
        case 0x8a:
        case 0x90:
        case 0x98:
        case 0xa0:
        case 0xc0:
            return -1;
        default:
            return 0;
    }
}

Block readBlock(Cursor& c) {
    Block b;
    b.id = c.u8();
    b.type = c.u8();
    b.dataOffset = c.pos();
    const int length = fixedLength(b.type);
    if (length < 0) {
        b.container = true;
        b.dataLength = c.u32();
    } else {
        b.dataLength = static_cast<std::size_t>(length);
        if (length == 1 || length == 2 || length == 4) {
            b.data = c.read(length);
        }
    }
    return b;
}

void skip(Cursor& c, const Block& b) {
    c.seek(b.dataOffset + b.dataLength);
}

// Sub-blocks of a container block, calling visit for each; stops at the first fault.
template <typename Visit>
void forEachInside(Cursor& c, const Block& outer, Visit visit) {
    const std::size_t end = outer.dataOffset + outer.dataLength;
    c.seek(outer.dataOffset + 4);
    while (c.ok() && c.pos() < end) {
        const std::size_t before = c.pos();
        Block b = readBlock(c);
        if (!c.ok()) {
            return;
        }
        visit(b);
        skip(c, b);
        if (c.pos() <= before) {
            return;  // a block that does not advance would loop for ever
        }
    }
}

std::optional<PageLayout> readBlocks(const std::string& bytes) {
    constexpr std::uint32_t kTrailerDirectory = 0x90, kGeneralContainer = 0x88;
    constexpr std::uint32_t kChunkPage = 0x43, kChunkDocument = 0x44;
    const std::set<std::uint32_t> notPages = {0x10d, 0x110, 0x113, 0x117};
    struct Chunk {
        std::uint32_t type = 0, offset = 0;
    };
    std::map<std::uint32_t, Chunk> chunks;  // by sequence number

    Cursor c(bytes);
    c.seek(c.u32At(0x1a));
    c.u32();  // the trailer's length
    std::uint32_t seqNum = 0;
    for (int part = 0; part < 3 && c.ok(); ++part) {
        Block b = readBlock(c);
        if (!c.ok()) {
            return std::nullopt;
        }
        if (b.type == kTrailerDirectory && b.container) {
            forEachInside(c, b, [&](const Block& entry) {
                const std::uint32_t seq = seqNum++;
                if (entry.type != kGeneralContainer || !entry.container) {
                    return;
                }
                Chunk chunk;
                bool typed = false, placed = false;
                forEachInside(c, entry, [&](const Block& field) {
                    if (field.id == 0x2) {
                        chunk.type = field.data;
                        typed = true;
                    } else if (field.id == 0x4) {
                        chunk.offset = field.data;
                        placed = true;
                    }
                });
                if (typed && placed) {
                    chunks[seq] = chunk;
                }
            });
        }
        skip(c, b);
    }
    if (!c.ok()) {
        return std::nullopt;
    }

    PageLayout layout;
    std::vector<std::uint32_t> pageList;
    bool sawDocument = false;
    for (const auto& [seq, chunk] : chunks) {
        if (chunk.type != kChunkDocument) {
            continue;
        }
        sawDocument = true;
        const std::uint32_t length = c.u32At(chunk.offset);
        const std::size_t end = std::size_t{chunk.offset} + length;
        while (c.ok() && c.pos() < end) {
            const std::size_t before = c.pos();
            Block b = readBlock(c);
            if (b.id == 0x12 && b.container) {  // the page size
                forEachInside(c, b, [&](const Block& field) {
                    if (field.id == 0x1) {
                        layout.pageWidthPt = field.data / kEmuPerPoint;
                    } else if (field.id == 0x2) {
                        layout.pageHeightPt = field.data / kEmuPerPoint;
                    }
                });
            } else if (b.id == 0x2 && b.container) {  // the page list
                forEachInside(c, b, [&](const Block& entry) {
                    if (entry.id == 0) {
                        pageList.push_back(entry.data);
                    }
                });
            }
            skip(c, b);
            if (c.pos() <= before) {
                break;
            }
        }
        break;
    }
    if (!sawDocument || !c.ok()) {
        return std::nullopt;
    }

    // Each page chunk: a shape list, a name when it is a master page, and the master page it
    // shows behind its own shapes. libmspub paints a page that holds shapes or whose master
    // page does.
    std::map<std::uint32_t, bool> pages;  // seq -> holds shapes; normal pages only
    std::map<std::uint32_t, std::uint32_t> appliedMasters;
    std::set<std::uint32_t> mastersWithShapes;
    for (const auto& [seq, chunk] : chunks) {
        if (chunk.type != kChunkPage || notPages.count(seq) != 0) {
            continue;
        }
        const std::uint32_t length = c.u32At(chunk.offset);
        const std::size_t end = std::size_t{chunk.offset} + length;
        bool master = false, shapes = false, pageRecord = false;
        while (c.ok() && c.pos() < end) {
            const std::size_t before = c.pos();
            Block b = readBlock(c);
            pageRecord = pageRecord || b.id == 0x1 || b.id == 0x2 || b.id == 0x8;
            if (b.id == 0x2 && b.container) {
                forEachInside(c, b,
                              [&](const Block& entry) { shapes = shapes || entry.type == 0x70; });
            } else if (b.id == 0xD && !b.container) {
                appliedMasters[seq] = b.data;
            } else if (b.id == 0xE && b.container) {
                for (std::size_t i = b.dataOffset + 4; i < b.dataOffset + b.dataLength; ++i) {
                    master = master || (i < bytes.size() && bytes[i] != 0);
                }
            }
            skip(c, b);
            if (c.pos() <= before) {
                break;
            }
        }
        if (!c.ok()) {
            return std::nullopt;
        }
        if (!master && pageRecord) {
            pages[seq] = shapes;
        } else if (master && shapes) {
            mastersWithShapes.insert(seq);
        }
    }
    for (auto& [seq, shapes] : pages) {
        const auto applied = appliedMasters.find(seq);
        shapes = shapes ||
                 (applied != appliedMasters.end() && mastersWithShapes.count(applied->second) != 0);
    }
    if (pageList.empty()) {
        for (const auto& [seq, shapes] : pages) {
            layout.hasShapes.push_back(shapes);
        }
    } else {
        for (std::uint32_t seq : pageList) {
            if (auto it = pages.find(seq); it != pages.end()) {
                layout.hasShapes.push_back(it->second);
            }
        }
    }
    return layout;
}

// Each version before 2002 made the document chunk larger (0x5E bytes in 2.0, 0x78 in 95, 0x9E
// in 97, 0xD2 in 98, 0xDE and 0xE8 in 2000 files of the corpus): a size is taken for the latest
// version whose size it reaches.
std::string versionOfChunkTable(const std::string& bytes) {
    constexpr std::uint32_t kDocument = 0x15;
    Cursor c(bytes);
    const std::uint32_t table = c.u32At(0x16);
    const std::uint32_t count = c.u16At(table);
    if (!c.ok() || count > (bytes.size() - c.pos()) / 10) {
        return {};
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = c.u32At(table + 2 + i * 10 + 6);
        if (!c.ok()) {
            return {};
        }
        if (std::size_t{offset} + 3 > bytes.size() || c.u16At(offset) != kDocument) {
            continue;
        }
        const std::uint32_t size = c.u8();
        return size >= 0xDE   ? "2000"
               : size >= 0xD2 ? "98"
               : size >= 0x9E ? "97"
               : size >= 0x78 ? "95"
               : size >= 0x5E ? "2.0"
                              : "";
    }
    return {};
}

}  // namespace

ContentsLayout LayoutOfContents(const std::optional<std::string>& contents) {
    if (!contents || contents->size() < 4 || static_cast<unsigned char>((*contents)[0]) != 0xe8 ||
        static_cast<unsigned char>((*contents)[1]) != 0xac || (*contents)[3] != 0) {
        return ContentsLayout::Unknown;
    }
    switch (static_cast<unsigned char>((*contents)[2])) {
        case 0x22:
            return ContentsLayout::ChunkTable;
        case 0x2c:
            return ContentsLayout::TaggedBlocks;
        default:
            return ContentsLayout::Unknown;
    }
}

std::string ReadPublisherVersion(librevenge::RVNGInputStream& document) {
    std::optional<std::string> contents = ReadDocumentStream(document, "Contents");
    switch (LayoutOfContents(contents)) {
        case ContentsLayout::ChunkTable:
            return versionOfChunkTable(*contents);
        case ContentsLayout::TaggedBlocks:
            return "2002 or later";
        case ContentsLayout::Unknown:
            break;
    }
    return {};
}

std::optional<std::string> ReadDocumentStream(librevenge::RVNGInputStream& document,
                                              const char* name) {
    if (!document.isStructured()) {
        return std::nullopt;
    }
    std::unique_ptr<librevenge::RVNGInputStream> stream(document.getSubStreamByName(name));
    if (!stream) {
        return std::nullopt;
    }
    std::string bytes;
    stream->seek(0, librevenge::RVNG_SEEK_SET);
    while (!stream->isEnd() && bytes.size() < kMaxContentsBytes) {
        unsigned long got = 0;
        const unsigned char* data = stream->read(64 * 1024, got);
        if (data == nullptr || got == 0) {
            break;
        }
        bytes.append(reinterpret_cast<const char*>(data), got);
    }
    if (bytes.size() >= kMaxContentsBytes) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<PageLayout> ReadPageLayout(librevenge::RVNGInputStream& document) {
    std::optional<std::string> contents = ReadDocumentStream(document, "Contents");
    switch (LayoutOfContents(contents)) {
        case ContentsLayout::ChunkTable:
            return readChunkTable(*contents);
        case ContentsLayout::TaggedBlocks:
            return readBlocks(*contents);
        case ContentsLayout::Unknown:
            break;
    }
    return std::nullopt;
}

}  // namespace orrindale::office
