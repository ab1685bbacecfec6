// The workbook's pictures, stored once each in the drawing group (the BStore): PNG, JPEG, EMF and
// WMF are kept as they are (metafiles compressed); other bitmaps (BMP, TIFF, GIF...) become PNG
// within the limits of office/pictures/picture_conversion.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/shapes.h"
#include "office/excel/byte_buffer.h"
#include "office/excel/picture_digest.h"

namespace orrindale::office::excel {

enum class BlipKind : std::uint8_t { Emf = 2, Wmf = 3, Jpeg = 5, Png = 6 };

// The kind of picture data, from its first bytes.
std::optional<BlipKind> sniffPicture(const Picture& picture);

class BlipStore {
  public:
    // Stores the picture (once for identical data) and returns its 1-based index, or 0 when the
    // data is no picture this program can store. `box` sizes metafiles that do not say their size.
    std::uint32_t add(const Picture& picture, const Box& box);
    std::size_t count() const { return entries_.size(); }
    // The OfficeArtBStoreContainer with one FBSE (and its BLIP) per picture.
    ByteBuffer container() const;

  private:
    struct Entry {
        BlipKind kind;
        std::array<std::uint8_t, 16> uid;
        ByteBuffer blip;  // the whole BLIP record
        std::uint32_t references = 0;
    };
    std::vector<Entry> entries_;
};

}  // namespace orrindale::office::excel
