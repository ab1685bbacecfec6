// Reads back what the workbook writer produced, independently of it: the compound file, the
// record stream, and the drawing layer, checking every length on the way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orrindale::office::excel::testing {

struct Record {
    std::uint16_t type;
    std::size_t offset;  // of the record header in the stream
    std::vector<std::uint8_t> body;
};

// The `Workbook` stream of a compound file (empty when there is none).
std::vector<std::uint8_t> workbookStreamOf(const std::string& path);

// Splits a stream into records; fails (gtest) when a length runs past the end or exceeds 8224.
std::vector<Record> readRecords(const std::vector<std::uint8_t>& stream);

struct ArtRecord {
    std::uint16_t type;
    std::uint16_t instance;
    std::uint8_t version;
    std::vector<std::uint8_t> body;  // empty for containers
    std::vector<ArtRecord> children;
};

// Parses OfficeArt bytes; fails (gtest) when a container's length does not cover its children
// exactly.
std::vector<ArtRecord> parseArt(const std::vector<std::uint8_t>& bytes);

// The number of worksheets a saved workbook declares (its BOUNDSHEET records).
int sheetCountOf(const std::string& path);

std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at);
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at);

// Every record of a kind, anywhere in a tree.
void findArt(const std::vector<ArtRecord>& tree, std::uint16_t type,
             std::vector<const ArtRecord*>& out);

}  // namespace orrindale::office::excel::testing
