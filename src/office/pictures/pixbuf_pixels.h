// A decoded gdk-pixbuf as the PNG encoder takes it, for the picture module and its benchmark.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "office/pictures/png_encoder.h"

namespace orrindale::office {

// Its pixels stay the pixbuf's: it must outlive the result.
inline PixelImage PixelsOf(GdkPixbuf* pixbuf) {
    PixelImage image;
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    image.channels = gdk_pixbuf_get_n_channels(pixbuf);
    image.rowBytes = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    image.pixels = gdk_pixbuf_read_pixels(pixbuf);
    return image;
}

}  // namespace orrindale::office
