/*
 * Decodes any image format that gdk-pixbuf's loaders understand and re-encodes it as PNG, and
 * computes MD5 digests with GLib's GChecksum.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "office/excel/picture_codec.h"

namespace orrindale::office::excel {

std::optional<std::vector<std::uint8_t>> convertToPng(const std::vector<std::uint8_t>& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) != FALSE;
    // The loader is closed even after a failed write. Either failure yields an empty result, with
    // no error details kept.
    ok = gdk_pixbuf_loader_close(loader, nullptr) != FALSE && ok;
    std::optional<std::vector<std::uint8_t>> out;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    gchar* buffer = nullptr;
    gsize size = 0;
    if (pixbuf != nullptr &&
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr) != FALSE) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(buffer);
        out.emplace(p, p + size);
    }
    // g_free accepts null, so this runs whether or not the save succeeded.
    g_free(buffer);
    g_object_unref(loader);
    return out;
}

std::array<std::uint8_t, 16> md5(const std::vector<std::uint8_t>& data) {
    std::array<std::uint8_t, 16> out{};
    GChecksum* sum = g_checksum_new(G_CHECKSUM_MD5);
    g_checksum_update(sum, data.data(), static_cast<gssize>(data.size()));
    gsize n = out.size();
    // `n` tells GLib the buffer holds 16 bytes, the size of an MD5 digest.
    g_checksum_get_digest(sum, out.data(), &n);
    g_checksum_free(sum);
    return out;
}

}  // namespace orrindale::office::excel
