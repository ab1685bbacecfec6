// ConvertToPng through the picture module, loaded the first time a picture needs converting.
#include <mutex>

#include "office/lazy_module.h"
#include "office/picture_conversion.h"
#include "office/picture_converter_module.h"

namespace orrindale::office {

namespace {

// The function-local static is built on the first call, so PreparePictureConversion and
// ConvertToPng always share one LazyModule.
LazyModule& pictureModule() {
    static LazyModule module("orrindale-pictures.so", "orrindale_picture_converter");
    return module;
}

}  // namespace

void PreparePictureConversion() {
    static std::once_flag started;
    // call_once makes any number of calls start the background load at most once.
    std::call_once(started, [] { pictureModule().loadInBackground(); });
}

PngConversion ConvertToPng(const std::vector<std::uint8_t>& bytes, const PictureLimits& limits) {
    try {
        return pictureModule().table<PictureConverter>().convertToPng(bytes, limits);
    } catch (const ModuleError& e) {
        // When the module or its table cannot be had, the ModuleError's message becomes the
        // problem and png stays empty.
        PngConversion result;
        result.problem = e.what();
        return result;
    }
}

}  // namespace orrindale::office
