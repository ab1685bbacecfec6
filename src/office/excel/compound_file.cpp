/*
 * Wraps a workbook stream in a compound file (structured storage) holding one stream, "Workbook",
 * under the root entry. The pieces are summed and the whole file is built in one zeroed buffer: a
 * 512-byte header, then the stream data, the mini allocation table, one directory sector, the
 * allocation table and its extension sectors. Each piece is freed as soon as it is copied. Streams
 * under 4096 bytes are placed in the mini stream instead. The const overload copies its stream
 * into a single piece first.
 */
#include "office/excel/compound_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "office/excel/xls_file.h"

namespace orrindale::office::excel {

namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
// Streams shorter than this live in the mini stream, in 64-byte sectors.
constexpr std::uint32_t kMiniStreamCutoff = 4096;
// A 512-byte sector holds 128 four-byte sector numbers.
constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;
// The header itself holds the first 109 allocation-table sector numbers.
constexpr std::uint32_t kHeaderDifatEntries = 109;
constexpr std::uint64_t kLargestStream = 0x80000000;  // for 512-byte sectors

// Sector numbers with a meaning of their own.
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

constexpr std::uint32_t kDirectoryEntrySize = 128;
constexpr std::uint8_t kStreamObject = 2;
constexpr std::uint8_t kRootStorageObject = 5;
constexpr std::uint8_t kBlack = 1;

// Rounds up: 0 bytes gives 0 sectors, and 513 bytes gives 2 sectors of 512.
std::uint32_t sectorsFor(std::uint64_t bytes, std::uint32_t sectorSize) {
    return static_cast<std::uint32_t>((bytes + sectorSize - 1) / sectorSize);
}

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Marks `count` sectors from `first` as one chain in an allocation table.
void chain(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint32_t count) {
    // For example, first 3 and count 2 give table[3] = 4 and table[4] = end of chain; a count of 0
    // writes nothing.
    for (std::uint32_t i = 0; i < count; ++i) {
        table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
    }
}

void putTable(std::uint8_t* at, const std::vector<std::uint32_t>& table) {
    for (std::uint32_t entry : table) {
        put32(at, entry);
        at += 4;
    }
}

// One directory entry; an entry nobody uses is left zero apart from its three links.
void putEntry(std::uint8_t* at, std::u16string_view name, std::uint8_t type, std::uint32_t child,
              std::uint32_t start, std::uint32_t size) {
    // The name area is the 64 bytes before the length field, so a name must stay under 32 UTF-16
    // units; the buffer is zeroed, so the NUL is already there.
    for (std::size_t i = 0; i < name.size(); ++i) {
        put16(at + 2 * i, static_cast<std::uint16_t>(name[i]));
    }
    put16(at + 0x40, static_cast<std::uint16_t>(2 * (name.size() + 1)));  // with its NUL
    at[0x42] = type;
    at[0x43] = kBlack;  // a tree of one node is black
    // No left or right sibling.
    put32(at + 0x44, kNoStream);
    put32(at + 0x48, kNoStream);
    put32(at + 0x4C, child);
    put32(at + 0x74, start);
    put32(at + 0x78, size);
}

// A free entry keeps all three links at "no stream", and the rest stays zero.
void putFreeEntry(std::uint8_t* at) {
    put32(at + 0x44, kNoStream);
    put32(at + 0x48, kNoStream);
    put32(at + 0x4C, kNoStream);
}

}  // namespace

std::vector<std::uint8_t> compoundFile(std::vector<std::vector<std::uint8_t>>& workbookPieces) {
    std::uint64_t streamSize = 0;
    for (const auto& piece : workbookPieces) {
        streamSize += piece.size();
    }
    // Exactly 2 GB is still accepted, and that value still fits the 32-bit size below.
    if (streamSize > kLargestStream) {
        throw SaveError(
            "Cannot build the workbook's compound file: the workbook is larger than 2 GB.");
    }
    const auto size = static_cast<std::uint32_t>(streamSize);

    // The sectors, in file order: the stream (or the mini stream holding it), the mini stream's
    // allocation table, the directory, the allocation table, and the table's extension (for
    // files over about 7 MB). The stream's bytes thus start right after the header either way.
    const bool mini = size < kMiniStreamCutoff;
    // For example, 100 bytes take 2 mini sectors (128 bytes), which fit 1 data sector, plus 1
    // mini-table sector. 5000 bytes are not mini: 10 data sectors and no mini table. An empty
    // stream needs no sectors at all.
    const std::uint32_t miniSectors = mini ? sectorsFor(size, kMiniSectorSize) : 0;
    const std::uint32_t dataSectors =
        mini ? sectorsFor(std::uint64_t{miniSectors} * kMiniSectorSize, kSectorSize)
             : sectorsFor(size, kSectorSize);
    const std::uint32_t miniFatSectors = sectorsFor(std::uint64_t{miniSectors} * 4, kSectorSize);
    const std::uint32_t directorySectors = 1;  // the root, `Workbook` and two free entries
    const std::uint32_t contentSectors = dataSectors + miniFatSectors + directorySectors;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    // For example, with 5000 bytes the content is 11 sectors. The first pass finds 1 table sector;
    // the second counts 12 sectors, still needs 1, and stops.
    for (;;) {  // the tables count their own sectors too
        const std::uint32_t all = contentSectors + fatSectors + difatSectors;
        const std::uint32_t fat = sectorsFor(all, kIdsPerSector);
        // Each extension sector lists 127 table sectors, because its last entry links to the next
        // one.
        const std::uint32_t difat = fat > kHeaderDifatEntries
                                        ? sectorsFor(fat - kHeaderDifatEntries, kIdsPerSector - 1)
                                        : 0;
        if (fat == fatSectors && difat == difatSectors) {
            break;
        }
        fatSectors = fat;
        difatSectors = difat;
    }
    const std::uint32_t firstMiniFat = dataSectors;
    const std::uint32_t firstDirectory = firstMiniFat + miniFatSectors;
    const std::uint32_t firstFat = firstDirectory + directorySectors;
    const std::uint32_t firstDifat = firstFat + fatSectors;
    const std::uint32_t sectorCount = firstDifat + difatSectors;

    // One extra sector's worth of bytes holds the header, so sector n starts at byte 512 × (n +
    // 1).
    std::vector<std::uint8_t> file(std::size_t{kSectorSize} * (1 + std::size_t{sectorCount}), 0);
    auto sector = [&](std::uint32_t n) { return file.data() + kSectorSize * (std::size_t{n} + 1); };

    // In both layouts the bytes start at sector 0. The mini stream's 64-byte sectors are slices of
    // those same sectors, so one contiguous copy serves either case, and the unused tail stays
    // zero.
    std::uint8_t* to = sector(0);
    for (auto& piece : workbookPieces) {
        if (!piece.empty()) {
            std::memcpy(to, piece.data(), piece.size());
            to += piece.size();
        }
        // Swapping in an empty vector frees each piece's memory once copied, which keeps peak
        // memory near one copy. The caller's pieces are empty afterwards.
        std::vector<std::uint8_t>().swap(piece);
    }

    // The table covers whole sectors, so every entry past the last used sector stays free.
    std::vector<std::uint32_t> fat(std::size_t{fatSectors} * kIdsPerSector, kFreeSector);
    chain(fat, 0, dataSectors);
    chain(fat, firstMiniFat, miniFatSectors);
    chain(fat, firstDirectory, directorySectors);
    // Table and extension sectors are marked with their special values, not chained.
    std::fill_n(fat.begin() + firstFat, fatSectors, kFatSector);
    std::fill_n(fat.begin() + firstDifat, difatSectors, kDifatSector);
    putTable(sector(firstFat), fat);

    if (miniFatSectors > 0) {
        std::vector<std::uint32_t> miniFat(std::size_t{miniFatSectors} * kIdsPerSector,
                                           kFreeSector);
        // miniFatSectors is nonzero only when miniSectors is.
        chain(miniFat, 0, miniSectors);
        putTable(sector(firstMiniFat), miniFat);
    }

    // Where the allocation table's sectors are: the first 109 in the header, the rest in
    // extension sectors of 127 each, chained through their last entry.
    std::vector<std::uint32_t> difat(
        kHeaderDifatEntries + std::size_t{difatSectors} * kIdsPerSector, kFreeSector);
    // For example, table sector 109 lands in slot 109, the first extension sector's entry 0. Table
    // sector 236 lands in slot 237, because slot 236 is the first extension sector's link.
    for (std::uint32_t i = 0; i < fatSectors; ++i) {
        const std::size_t slot =
            i < kHeaderDifatEntries
                ? i
                : kHeaderDifatEntries +
                      (i - kHeaderDifatEntries) / (kIdsPerSector - 1) * kIdsPerSector +
                      (i - kHeaderDifatEntries) % (kIdsPerSector - 1);
        difat[slot] = firstFat + i;
    }
    // Each extension sector's last entry points to the next extension sector, or ends the chain.
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        difat[kHeaderDifatEntries + std::size_t{d} * kIdsPerSector + kIdsPerSector - 1] =
            d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain;
    }
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        for (std::uint32_t i = 0; i < kIdsPerSector; ++i) {
            put32(sector(firstDifat + d) + 4 * i,
                  difat[kHeaderDifatEntries + std::size_t{d} * kIdsPerSector + i]);
        }
    }

    std::uint8_t* directory = sector(firstDirectory);
    // An empty stream owns no sector, so its start is end of chain.
    const std::uint32_t dataStart = dataSectors > 0 ? 0 : kEndOfChain;
    // The root's stream is the mini stream: it starts at sector 0 and its size is a whole number
    // of 64-byte sectors. Without a mini stream the root has none. Its child, entry 1, is the
    // workbook.
    putEntry(directory, u"Root Entry", kRootStorageObject, 1, mini ? dataStart : kEndOfChain,
             miniSectors * kMiniSectorSize);
    // Start 0 means mini sector 0 or sector 0, depending on the layout.
    putEntry(directory + kDirectoryEntrySize, u"Workbook", kStreamObject, kNoStream,
             size > 0 ? 0 : kEndOfChain, size);
    // 512 / 128 gives four entries; entries 2 and 3 are free.
    for (std::uint32_t i = 2; i < kSectorSize / kDirectoryEntrySize; ++i) {
        putFreeEntry(directory + i * kDirectoryEntrySize);
    }

    std::uint8_t* header = file.data();
    static constexpr std::array<std::uint8_t, 8> kSignature{0xD0, 0xCF, 0x11, 0xE0,
                                                            0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(kSignature.begin(), kSignature.end(), header);
    put16(header + 0x18, 0x003E);  // minor version
    put16(header + 0x1A, 0x0003);  // major version: 512-byte sectors
    put16(header + 0x1C, 0xFFFE);  // little-endian
    put16(header + 0x1E, 9);       // 2^9-byte sectors
    put16(header + 0x20, 6);       // 2^6-byte mini sectors
    put32(header + 0x2C, fatSectors);
    put32(header + 0x30, firstDirectory);
    put32(header + 0x38, kMiniStreamCutoff);
    // The start of the mini table, or end of chain when there is none.
    put32(header + 0x3C, miniFatSectors > 0 ? firstMiniFat : kEndOfChain);
    put32(header + 0x40, miniFatSectors);
    put32(header + 0x44, difatSectors > 0 ? firstDifat : kEndOfChain);
    put32(header + 0x48, difatSectors);
    // Header slots with no table sector stay free.
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
        put32(header + 0x4C + 4 * i, difat[i]);
    }
    return file;
}

// The copy leaves the caller's stream intact, at the cost of a second copy in memory.
std::vector<std::uint8_t> compoundFile(const std::vector<std::uint8_t>& workbookStream) {
    std::vector<std::vector<std::uint8_t>> pieces{workbookStream};
    return compoundFile(pieces);
}

}  // namespace orrindale::office::excel
