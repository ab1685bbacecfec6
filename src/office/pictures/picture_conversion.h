// Pictures as a workbook takes them. A workbook stores PNG, JPEG, EMF and WMF as they are;
// any other bitmap (BMP, TIFF, GIF, SVG...) is decoded and re-encoded as PNG here, within
// limits, because a crafted picture can claim billions of pixels. The reader worker converts a
// document's pictures under its own limits, so the program itself only receives stored kinds.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "office/shape_codec.h"

namespace orrindale::office {

enum class StoredPictureFormat { Emf, Wmf, Jpeg, Png };

// The stored kind the data is, from its first bytes; nothing for any other data.
std::optional<StoredPictureFormat> StoredPictureFormatOf(const std::vector<std::uint8_t>& bytes);

struct PictureLimits {
    // Pixels a bitmap may have to be decoded at all (16 million: 64 MB as RGBA).
    std::uint64_t maxDecodedPixels = 16'000'000;
    // Pixels of the PNG made from it: larger bitmaps are scaled down, drawings drawn smaller.
    std::uint64_t maxStoredPixels = 4'200'000;
    // Time one picture may take to decode.
    std::chrono::milliseconds timeLimit{5000};
};

struct PngConversion {
    std::optional<std::vector<std::uint8_t>> png;
    std::string problem;  // when there is no PNG: why, in words for a report
};

// The pixels a crop keeps of a bitmap of `width` x `height`: nothing when it keeps none. Sides
// cut by less than nothing (Publisher's room around a picture) are not cut.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<PixelRect> CroppedPixels(int width, int height, const PictureCrop& crop);

// Decodes any bitmap the system's imaging library reads (gdk-pixbuf on Linux, the Windows
// Imaging Component on Windows), cuts `crop` off it and encodes it as PNG, within `limits`.
PngConversion ConvertToPng(const std::vector<std::uint8_t>& bytes, const PictureLimits& limits = {},
                           const PictureCrop& crop = {});

// Whether the bytes are a GIF: GIFs have a converter of their own, much lighter to load than
// the one for every other kind (on Linux, giflib rather than gdk-pixbuf and all it brings).
bool IsGif(const std::vector<std::uint8_t>& bytes);

// Starts getting ready to convert pictures on a thread of its own (on Linux, loading the
// module), for a reader that has met a picture ConvertToPng will be asked to convert: `gif` for
// a GIF, otherwise for any other kind.
void PreparePictureConversion(bool gif);

// Which pictures a document's bytes look as if they hold that ConvertToPng will be asked to
// convert: a GIF signature somewhere in them, or a TIFF one. A guess, made before the document
// is parsed so that PreparePictureConversion can start while it is: a wrong guess costs a load
// in the background, a missed one the wait at the first such picture.
struct PicturesToConvert {
    bool gif = false;
    bool other = false;
};
PicturesToConvert PicturesToConvertIn(const std::vector<std::uint8_t>& document);

// Why a bitmap of this size is not converted, in words for a report.
std::string TooManyPixelsProblem(int width, int height, const PictureLimits& limits);

// Converts every picture of the document that a workbook does not store as it is. A picture
// that cannot be converted is left out: a framed text box in its place says why, and the
// returned notes say it too ("page 2: picture left out: ...").
std::vector<std::string> ConvertDocumentPictures(ShapeDocument& document,
                                                 const PictureLimits& limits = {});

}  // namespace orrindale::office
