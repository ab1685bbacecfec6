// Bitmaps re-encoded as PNG by gdk-pixbuf in the module orrindale-pictures.so, loaded when the
// first picture needs it (see office/lazy_module.h): most documents have none.
#pragma once

#include <cstdint>
#include <vector>

#include "office/picture_conversion.h"

namespace orrindale::office {

struct PictureConverter {
    // ConvertToPng's work (picture_conversion.h).
    PngConversion (*convertToPng)(const std::vector<std::uint8_t>& bytes,
                                  const PictureLimits& limits);
};

}  // namespace orrindale::office

// The module's one exported function.
extern "C" const orrindale::office::PictureConverter* orrindale_picture_converter();
