#include "office/pictures/png_encoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <iterator>
#include <memory>
#include <new>

namespace orrindale::office {

namespace {

std::uint32_t colourAt(const std::uint8_t* p, int channels) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           (channels == 4 ? std::uint32_t(p[3]) << 24 : 0xFF000000u);
}

// The colours of an image that has at most 256 (RGBA, red in the low byte).
struct Palette {
    std::uint32_t colours[256];
    int count = 0;
    bool translucent = false;  // a colour with alpha below 255
};

// Fills `palette` and `indices` (one byte a pixel, rows without gaps) when the image has at most
// 256 colours.
bool findPalette(const PixelImage& image, Palette& palette, std::uint8_t* indices) {
    // Open addressing in 1,024 slots, a quarter full at most, so lookups stay short; neighbouring
    // pixels mostly share a colour, so the last one is checked first.
    constexpr std::uint32_t kSlots = 1024;
    std::uint32_t keys[kSlots];
    std::int16_t slots[kSlots];
    std::fill(std::begin(slots), std::end(slots), std::int16_t(-1));
    std::uint8_t* next = indices;
    std::uint32_t last = 0;
    int lastIndex = -1;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = image.pixels + std::size_t(y) * image.rowBytes;
        for (int x = 0; x < image.width; ++x, p += image.channels) {
            const std::uint32_t colour = colourAt(p, image.channels);
            if (colour != last || lastIndex < 0) {
                std::uint32_t slot = (colour * 2654435761u) >> 22;
                while (slots[slot] >= 0 && keys[slot] != colour) {
                    slot = (slot + 1) % kSlots;
                }
                if (slots[slot] < 0) {
                    if (palette.count == 256) {
                        return false;
                    }
                    keys[slot] = colour;
                    slots[slot] = std::int16_t(palette.count);
                    palette.colours[palette.count++] = colour;
                    palette.translucent = palette.translucent || (colour >> 24) != 0xFF;
                }
                last = colour;
                lastIndex = slots[slot];
            }
            *next++ = std::uint8_t(lastIndex);
        }
    }
    return true;
}

bool opaque(const PixelImage& image) {
    for (int y = 0; image.channels == 4 && y < image.height; ++y) {
        const std::uint8_t* p = image.pixels + std::size_t(y) * image.rowBytes;
        for (int x = 0; x < image.width; ++x) {
            if (p[4 * x + 3] != 0xFF) {
                return false;
            }
        }
    }
    return true;
}

// libpng reports errors by jumping back to the encoder.
struct Output {
    std::vector<std::uint8_t>* png;
    std::string* error;
    std::jmp_buf jump;
};

[[noreturn]] void onError(png_structp writer, png_const_charp message) {
    auto* out = static_cast<Output*>(png_get_error_ptr(writer));
    *out->error = message;
    std::longjmp(out->jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp writer, png_bytep data, png_size_t size) {
    auto* out = static_cast<Output*>(png_get_io_ptr(writer));
    bool full = false;
    try {
        out->png->insert(out->png->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        full = true;  // no exception may cross libpng, so it is told once this one is over
    }
    if (full) {
        png_error(writer, "not enough memory for the PNG");
    }
}

void onFlush(png_structp) {}

// Everything that lives across the jump is plain data owned by the caller.
bool write(const PixelImage& image, const Palette* palette, const std::uint8_t* indices, int level,
           Output& out) {
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, onError, onWarning);
    if (writer == nullptr) {
        *out.error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(writer);
    if (info == nullptr) {
        *out.error = "libpng could not start";
        png_destroy_write_struct(&writer, nullptr);
        return false;
    }
    if (setjmp(out.jump) != 0) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, &out, onWrite, onFlush);
    png_set_compression_level(writer, level);
    const bool alpha = image.channels == 4 && palette == nullptr && !opaque(image);
    const int type = palette != nullptr ? PNG_COLOR_TYPE_PALETTE
                     : alpha            ? PNG_COLOR_TYPE_RGB_ALPHA
                                        : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(writer, info, png_uint_32(image.width), png_uint_32(image.height), 8, type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    png_byte alphas[256];
    if (palette != nullptr) {
        for (int i = 0; i < palette->count; ++i) {
            const std::uint32_t c = palette->colours[i];
            colours[i] = {png_byte(c), png_byte(c >> 8), png_byte(c >> 16)};
            alphas[i] = png_byte(c >> 24);
        }
        png_set_PLTE(writer, info, colours, palette->count);
        if (palette->translucent) {
            png_set_tRNS(writer, info, alphas, palette->count, nullptr);
        }
    }
    png_write_info(writer, info);
    if (palette == nullptr && image.channels == 4 && !alpha) {
        png_set_filler(writer, 0, PNG_FILLER_AFTER);  // the rows' alpha bytes are left out
    }
    for (int y = 0; y < image.height; ++y) {
        png_write_row(writer, palette != nullptr
                                  ? indices + std::size_t(y) * std::size_t(image.width)
                                  : image.pixels + std::size_t(y) * image.rowBytes);
    }
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return true;
}

}  // namespace

bool EncodePng(const PixelImage& image, int level, std::vector<std::uint8_t>& png,
               std::string& error) {
    png.clear();
    if (image.channels != 3 && image.channels != 4) {
        error = "only RGB and RGBA pixels are written";
        return false;
    }
    // Filled as the colours are counted, so left unset here: a photo gives up after a few rows.
    const auto indices = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(image.width) *
                                                                        std::size_t(image.height));
    Palette palette;
    const bool paletted = findPalette(image, palette, indices.get());
    Output out{&png, &error, {}};
    return write(image, paletted ? &palette : nullptr, indices.get(), level, out);
}

}  // namespace orrindale::office
