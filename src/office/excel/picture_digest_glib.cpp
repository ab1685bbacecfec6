/*
 * Computes a picture's MD5 with a GLib checksum object fed the whole buffer in one update, copying
 * the 16-byte digest out before the object is freed.
 */
#include <glib.h>

#include "office/excel/picture_digest.h"

namespace orrindale::office::excel {

std::array<std::uint8_t, 16> md5(const std::vector<std::uint8_t>& data) {
    std::array<std::uint8_t, 16> out{};
    GChecksum* sum = g_checksum_new(G_CHECKSUM_MD5);
    g_checksum_update(sum, data.data(), static_cast<gssize>(data.size()));
    gsize n = out.size();
    g_checksum_get_digest(sum, out.data(), &n);
    g_checksum_free(sum);
    return out;
}

}  // namespace orrindale::office::excel
