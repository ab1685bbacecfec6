// GIF decoding with giflib for the GIF module: the kind of picture documents hold most often
// that a workbook does not store, decoded without loading gdk-pixbuf and all it brings (GIO,
// GObject and the image loaders), which costs several times the decoding itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "office/pictures/picture_conversion.h"

namespace orrindale::office {

struct DecodedGif {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height pixels, 4 bytes each, row by row
    std::string problem;             // when nothing was decoded: why, in words for a report
};

// The GIF's first image on a canvas of the GIF's screen size (made larger where the image
// reaches beyond it): pixels the image leaves out or marks transparent are transparent. A GIF
// of more than `limits.maxDecodedPixels` is refused before its pixels are allocated.
DecodedGif DecodeGif(const std::vector<std::uint8_t>& bytes, const PictureLimits& limits);

}  // namespace orrindale::office
