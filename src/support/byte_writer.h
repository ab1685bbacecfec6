// Little-endian binary output, as the file formats the program writes (workbook records,
// Publisher chunks) store their numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orrindale {

class ByteWriter {
  public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void append(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
    }
    void append(const ByteWriter& more) { append(more.bytes_); }
    void append(const std::uint8_t* data, std::size_t n) {
        bytes_.insert(bytes_.end(), data, data + n);
    }
    // UTF-16LE code units, no length prefix.
    void utf16(const std::u16string& text) {
        for (char16_t c : text) {
            u16(static_cast<std::uint16_t>(c));
        }
    }

    // Zeros up to `size` bytes in all (nothing when already that long).
    void padTo(std::size_t size) {
        if (bytes_.size() < size) {
            bytes_.resize(size, 0);
        }
    }
    void alignTo(std::size_t alignment) { padTo((size() + alignment - 1) / alignment * alignment); }

    // Overwrite bytes already written (lengths and offsets known only later).
    void putU8(std::size_t at, std::uint8_t v) { bytes_.at(at) = v; }
    void putU16(std::size_t at, std::uint16_t v) {
        putU8(at, static_cast<std::uint8_t>(v));
        putU8(at + 1, static_cast<std::uint8_t>(v >> 8));
    }
    void putU32(std::size_t at, std::uint32_t v) {
        putU16(at, static_cast<std::uint16_t>(v));
        putU16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }

    // Room for `size` bytes in all, for a writer that knows what is coming: one buffer instead
    // of a copy at every growth.
    void reserve(std::size_t size) { bytes_.reserve(size); }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace orrindale
