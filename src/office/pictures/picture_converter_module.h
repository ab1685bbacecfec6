// Bitmaps re-encoded as PNG in modules loaded when the first picture needs one (see
// office/lazy_module.h; most documents have none): GIFs by giflib in orrindale-gif.so, every
// kind by gdk-pixbuf in orrindale-pictures.so.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "office/pictures/picture_conversion.h"

namespace orrindale::office {

struct PictureConverter {
    // ConvertToPng's work (picture_conversion.h).
    PngConversion (*convertToPng)(const std::vector<std::uint8_t>& bytes,
                                  const PictureLimits& limits, const PictureCrop& crop);
};

struct GifConverter {
    // The GIF as PNG; nothing for one the general converter is to answer for: one giflib
    // cannot read to the end, or too large to store without scaling it down.
    std::optional<std::vector<std::uint8_t>> (*convertGif)(const std::vector<std::uint8_t>& bytes,
                                                           const PictureLimits& limits);
};

}  // namespace orrindale::office

// Each module's one exported function.
extern "C" const orrindale::office::PictureConverter* orrindale_picture_converter();
extern "C" const orrindale::office::GifConverter* orrindale_gif_converter();
