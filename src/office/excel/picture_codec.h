// What the drawing group needs from the system's picture libraries: bitmaps re-encoded as PNG,
// and the MD5 digest that identifies a picture. gdk-pixbuf and GLib on Linux; the Windows Imaging
// Component and CNG on Windows, which every Windows has, so the program carries no image library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orrindale::office::excel {

// Any bitmap a decoder understands, re-encoded as PNG; nothing when it cannot be decoded.
std::optional<std::vector<std::uint8_t>> convertToPng(const std::vector<std::uint8_t>& bytes);

std::array<std::uint8_t, 16> md5(const std::vector<std::uint8_t>& data);

}  // namespace orrindale::office::excel
