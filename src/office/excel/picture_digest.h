// The MD5 digest that identifies a picture in the drawing group: libmd's on Linux (a small
// library most systems have already), CNG's on Windows, which every Windows has.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orrindale::office::excel {

std::array<std::uint8_t, 16> md5(const std::vector<std::uint8_t>& data);

}  // namespace orrindale::office::excel
