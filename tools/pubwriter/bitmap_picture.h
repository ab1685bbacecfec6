#pragma once

#include <cstdint>
#include <vector>

#include "document.h"

namespace orrindale::pubwriter {

// A BMP of `width` x `height` pixels in run-length coded 8-bit form: the first row in `color`,
// then the end-of-bitmap mark, so the file stays a few hundred bytes whatever size it claims.
// Readers leave the rows after the mark blank.
std::vector<std::uint8_t> runLengthBitmap(int width, int height, Color color);

}  // namespace orrindale::pubwriter
