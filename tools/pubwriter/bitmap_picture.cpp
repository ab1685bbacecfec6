#include "bitmap_picture.h"

#include <algorithm>
#include <stdexcept>

#include "support/byte_writer.h"

namespace orrindale::pubwriter {

std::vector<std::uint8_t> runLengthBitmap(int width, int height, Color color) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("a bitmap needs a positive size");
    }
    ByteWriter pixels;
    for (int left = width; left > 0; left -= 255) {
        pixels.u8(static_cast<std::uint8_t>(std::min(left, 255)));  // a run of palette entry 0
        pixels.u8(0);
    }
    pixels.u16(0x0000);  // end of line
    pixels.u16(0x0100);  // end of bitmap

    constexpr std::uint32_t kHeaders = 14 + 40 + 4;  // file and info headers, one palette entry
    ByteWriter out;
    out.u8('B');
    out.u8('M');
    out.u32(kHeaders + static_cast<std::uint32_t>(pixels.size()));
    out.u32(0);
    out.u32(kHeaders);
    out.u32(40);
    out.i32(width);
    out.i32(height);
    out.u16(1);  // planes
    out.u16(8);  // bits per pixel
    out.u32(1);  // BI_RLE8
    out.u32(static_cast<std::uint32_t>(pixels.size()));
    out.i32(2835);  // 72 dpi
    out.i32(2835);
    out.u32(1);  // palette entries
    out.u32(0);
    out.u8(color.blue);
    out.u8(color.green);
    out.u8(color.red);
    out.u8(0);
    out.append(pixels);
    return out.take();
}

}  // namespace orrindale::pubwriter
