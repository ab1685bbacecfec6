#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads a Publisher file's `Contents` stream with libgsf and lists its chunks, without libmspub:
// the way to look at files that libmspub cannot be trusted with.
namespace orrindale::testing {

struct Chunk {
    std::uint16_t type = 0;
    std::uint16_t id = 0;
    std::uint16_t parent = 0;
    std::uint32_t offset = 0;
};

// Empty when the file is not a compound file or has no `Contents` stream.
std::optional<std::vector<std::uint8_t>> readContentsStream(const std::string& path);

// The chunk table of a Publisher 97 `Contents` stream; throws std::out_of_range when it is cut.
std::vector<Chunk> listChunks(const std::vector<std::uint8_t>& contents);

}  // namespace orrindale::testing
