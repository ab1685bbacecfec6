// PNG encoding with libpng for the picture module: a bitmap of at most 256 colours (every GIF,
// most clip art) becomes a PNG with a palette, a byte a pixel, which deflates in a quarter of
// the time of the four bytes gdk-pixbuf's own saver writes and comes out smaller; an opaque one
// leaves out its alpha channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orrindale::office {

// 8-bit RGB or RGBA pixels, row by row.
struct PixelImage {
    int width = 0, height = 0;
    int channels = 4;          // 3: RGB, 4: RGBA
    std::size_t rowBytes = 0;  // from the start of one row to the next
    const std::uint8_t* pixels = nullptr;
};

// The image as PNG, compressed at zlib `level`, the same pixels as the input. False, with
// `error` set, for other than 3 or 4 channels or when libpng refuses it.
bool EncodePng(const PixelImage& image, int level, std::vector<std::uint8_t>& png,
               std::string& error);

}  // namespace orrindale::office
