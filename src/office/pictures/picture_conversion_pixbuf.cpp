// The module orrindale-pictures.so: decoding with gdk-pixbuf, whose loader reports the size
// before it allocates the pixels.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

#include "office/pictures/picture_conversion.h"
#include "office/pictures/picture_converter_module.h"
#include "office/pictures/pixbuf_pixels.h"
#include "office/pictures/png_encoder.h"

namespace orrindale::office {

namespace {

// What the loader's size-prepared handler decided.
struct SizeCheck {
    const PictureLimits* limits;
    int width = 0, height = 0;
    bool tooLarge = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    check->width = width;
    check->height = height;
    const std::uint64_t pixels =
        std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0));
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    const bool drawing = format != nullptr && gdk_pixbuf_format_is_scalable(format) != FALSE;
    if (drawing && pixels > check->limits->maxStoredPixels) {
        // A drawing is simply drawn smaller.
        const double scale = std::sqrt(static_cast<double>(check->limits->maxStoredPixels) /
                                       static_cast<double>(pixels));
        gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                                   std::max(1, static_cast<int>(height * scale)));
    } else if (!drawing && pixels > check->limits->maxDecodedPixels) {
        // A zero size makes the loader give up before it allocates anything.
        check->tooLarge = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

std::string describe(GError* error, const char* fallback) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
    while (!text.empty() && (text.back() == '.' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

PngConversion convertToPng(const std::vector<std::uint8_t>& bytes, const PictureLimits& limits,
                           const PictureCrop& crop) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limits.timeLimit;
    PngConversion result;
    SizeCheck check{&limits};
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check);
    GError* error = nullptr;
    // A failed write closes the loader itself; closing it again would only complain.
    bool ok = true;
    bool late = false;
    constexpr std::size_t kChunk = 64 * 1024;
    for (std::size_t at = 0; ok && at < bytes.size(); at += kChunk) {
        if (Clock::now() > deadline) {
            late = true;
            break;
        }
        const std::size_t n = std::min(kChunk, bytes.size() - at);
        ok = gdk_pixbuf_loader_write(loader, bytes.data() + at, n, &error) != FALSE;
    }
    if (ok) {
        // Closed even when late, so the loader lets go of what it holds.
        ok = gdk_pixbuf_loader_close(loader, late ? nullptr : &error) != FALSE && !late;
    }
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // A cropped picture: the pixels it keeps, which share the loader's memory.
    GdkPixbuf* kept = nullptr;
    if (pixbuf != nullptr && !crop.empty()) {
        if (const std::optional<PixelRect> rect =
                CroppedPixels(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), crop)) {
            kept = gdk_pixbuf_new_subpixbuf(pixbuf, rect->x, rect->y, rect->width, rect->height);
            pixbuf = kept;
        }
    }
    if (check.tooLarge) {
        result.problem = TooManyPixelsProblem(check.width, check.height, limits);
    } else if (late) {
        result.problem = "converting it took longer than " +
                         std::to_string(limits.timeLimit.count() / 1000) + " seconds";
    } else if (pixbuf == nullptr) {
        result.problem = "it could not be read (" + describe(error, "no picture data") + ")";
    } else {
        // A bitmap larger than a sheet needs is kept smaller.
        GdkPixbuf* stored = nullptr;
        const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
        const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
        if (pixels > limits.maxStoredPixels) {
            const double scale = std::sqrt(static_cast<double>(limits.maxStoredPixels) /
                                           static_cast<double>(pixels));
            stored = gdk_pixbuf_scale_simple(pixbuf, std::max(1, static_cast<int>(width * scale)),
                                             std::max(1, static_cast<int>(height * scale)),
                                             GDK_INTERP_BILINEAR);
        }
        GdkPixbuf* encoded = stored != nullptr ? stored : pixbuf;
        const PixelImage image = PixelsOf(encoded);
        std::vector<std::uint8_t> png;
        std::string encodeError;
        // zlib level 3: on clip art, photos and banners level 6 took 30 % longer for 7 % fewer
        // bytes (bench/png_compression.cpp).
        if (gdk_pixbuf_get_bits_per_sample(encoded) == 8 && EncodePng(image, 3, png, encodeError)) {
            result.png = std::move(png);
        } else {
            result.problem = "it could not be stored as PNG (" +
                             (encodeError.empty() ? std::string("no reason given") : encodeError) +
                             ")";
        }
        if (stored != nullptr) {
            g_object_unref(stored);
        }
    }
    if (kept != nullptr) {
        g_object_unref(kept);
    }
    g_clear_error(&error);
    g_object_unref(loader);
    return result;
}

const PictureConverter kConverter{convertToPng};

// What the first conversion would otherwise do on the reader's own thread: read gdk-pixbuf's
// table of loaders. The module is loaded ahead, on a thread of its own, so this is done there.
// (GIFs, the kind documents hold most, have a module of their own.)
void prepareLoaders() {
    g_slist_free(gdk_pixbuf_get_formats());
}

}  // namespace

}  // namespace orrindale::office

extern "C" __attribute__((visibility("default"))) const orrindale::office::PictureConverter*
orrindale_picture_converter() {
    static const bool prepared = (orrindale::office::prepareLoaders(), true);
    (void)prepared;
    return &orrindale::office::kConverter;
}
