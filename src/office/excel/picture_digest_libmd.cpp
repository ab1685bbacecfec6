/*
 * Computes a picture's MD5 with libmd's init, update and final calls over the whole buffer,
 * filling the 16-byte result.
 */
#include <md5.h>

#include "office/excel/picture_digest.h"

namespace orrindale::office::excel {

std::array<std::uint8_t, 16> md5(const std::vector<std::uint8_t>& data) {
    std::array<std::uint8_t, 16> out{};
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, data.data(), data.size());
    MD5Final(out.data(), &context);
    return out;
}

}  // namespace orrindale::office::excel
