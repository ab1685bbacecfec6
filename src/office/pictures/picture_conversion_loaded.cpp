// ConvertToPng through the picture modules, each loaded the first time a picture needs it: GIFs
// through the GIF module, every other kind, and a GIF that one leaves, through the general one.
#include <mutex>

#include "office/lazy_module.h"
#include "office/pictures/picture_conversion.h"
#include "office/pictures/picture_converter_module.h"

namespace orrindale::office {

namespace {

LazyModule& pictureModule() {
    static LazyModule module("orrindale-pictures.so", "orrindale_picture_converter");
    return module;
}

LazyModule& gifModule() {
    static LazyModule module("orrindale-gif.so", "orrindale_gif_converter");
    return module;
}

}  // namespace

void PreparePictureConversion(bool gif) {
    static std::once_flag gifStarted, generalStarted;
    if (gif) {
        std::call_once(gifStarted, [] { gifModule().loadInBackground(); });
    } else {
        std::call_once(generalStarted, [] { pictureModule().loadInBackground(); });
    }
}

PngConversion ConvertToPng(const std::vector<std::uint8_t>& bytes, const PictureLimits& limits,
                           const PictureCrop& crop) {
    if (IsGif(bytes) && crop.empty()) {
        try {
            if (std::optional<std::vector<std::uint8_t>> png =
                    gifModule().table<GifConverter>().convertGif(bytes, limits)) {
                return PngConversion{std::move(png), {}};
            }
        } catch (const ModuleError&) {
            // The general converter reads GIFs as well.
        }
    }
    try {
        return pictureModule().table<PictureConverter>().convertToPng(bytes, limits, crop);
    } catch (const ModuleError& e) {
        PngConversion result;
        result.problem = e.what();
        return result;
    }
}

}  // namespace orrindale::office
