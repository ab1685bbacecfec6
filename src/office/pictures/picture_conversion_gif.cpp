// The module orrindale-gif.so: GIFs decoded with giflib and written with the PNG encoder.
#include <algorithm>

#include "office/pictures/gif_decoder.h"
#include "office/pictures/picture_converter_module.h"
#include "office/pictures/png_encoder.h"

namespace orrindale::office {

namespace {

std::optional<std::vector<std::uint8_t>> convertGif(const std::vector<std::uint8_t>& bytes,
                                                    const PictureLimits& limits) {
    // One to be scaled down is not decoded here at all. (No time limit either: at most that
    // many pixels decode in a small fraction of a second.)
    PictureLimits unscaled = limits;
    unscaled.maxDecodedPixels = std::min(limits.maxDecodedPixels, limits.maxStoredPixels);
    const DecodedGif gif = DecodeGif(bytes, unscaled);
    if (!gif.problem.empty()) {
        return std::nullopt;
    }
    PixelImage image;
    image.width = gif.width;
    image.height = gif.height;
    image.channels = 4;
    image.rowBytes = static_cast<std::size_t>(gif.width) * 4;
    image.pixels = gif.rgba.data();
    std::vector<std::uint8_t> png;
    std::string error;
    // zlib level 3, as for every converted picture (bench/png_compression.cpp).
    if (!EncodePng(image, 3, png, error)) {
        return std::nullopt;
    }
    return png;
}

const GifConverter kConverter{convertGif};

}  // namespace

}  // namespace orrindale::office

extern "C" __attribute__((visibility("default"))) const orrindale::office::GifConverter*
orrindale_gif_converter() {
    return &orrindale::office::kConverter;
}
