/*
 * Computes a picture's MD5 through the CNG MD5 provider, feeding the bytes in chunks; each handle
 * that opens is closed on every path. When any step fails, the digest is replaced by a value built
 * from a process-wide counter.
 */
#include <windows.h>
// (windows.h first: the others build on its types.)
#include <bcrypt.h>

#include <algorithm>
#include <atomic>

#include "office/excel/picture_digest.h"

namespace orrindale::office::excel {

std::array<std::uint8_t, 16> md5(const std::vector<std::uint8_t>& data) {
    std::array<std::uint8_t, 16> out{};
    bool hashed = false;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
        if (BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
            std::size_t at = 0;
            bool ok = true;
            while (ok && at < data.size()) {
                // BCryptHashData takes a ULONG length, so pieces hold at most 2^30 bytes and 3 GiB
                // needs three calls; an empty buffer is finished without any.
                const ULONG chunk =
                    static_cast<ULONG>(std::min<std::size_t>(data.size() - at, 1u << 30));
                ok = BCRYPT_SUCCESS(
                    ::BCryptHashData(hash, const_cast<PUCHAR>(data.data() + at), chunk, 0));
                at += chunk;
            }
            hashed = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, out.data(),
                                                             static_cast<ULONG>(out.size()), 0));
            ::BCryptDestroyHash(hash);
        }
        ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    if (!hashed) {
        // Without a digest every picture gets an identity of its own: stored twice at worst,
        // never mistaken for another.
        static std::atomic<std::uint64_t> next{0};
        out.fill(0xFF);
        // next++ is atomic, so concurrent failures never share a number; it fills the first eight
        // bytes lowest first, so 1 gives 01, seven 00s, then eight FFs.
        const std::uint64_t n = next++;
        for (int i = 0; i < 8; ++i) {
            out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
        }
    }
    return out;
}

}  // namespace orrindale::office::excel
