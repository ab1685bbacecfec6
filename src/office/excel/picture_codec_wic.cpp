/*
 * Turns picture bytes in any format the Windows Imaging Component can decode into PNG bytes, and
 * gives pictures an MD5 digest through CNG. convertToPng runs one chain of COM calls: the bytes
 * are wrapped in a stream, the first frame is decoded, converted to 32-bit BGRA and encoded as PNG
 * into a growable memory stream whose contents are then copied out. Any failing step yields no
 * result. Ref owns each interface pointer along the way. md5 hashes in chunks and, when hashing
 * fails, hands out a distinct substitute from a process-wide counter.
 */
#include <windows.h>
// (windows.h first: the others build on its types.)
#include <bcrypt.h>
#include <wincodec.h>

#include <algorithm>
#include <atomic>

#include "office/excel/picture_codec.h"

namespace orrindale::office::excel {

namespace {

// Owns one COM interface pointer and releases it when it goes out of scope; copying is deleted so
// each pointer is released once. out() hands the slot to a creating call without releasing what it
// already holds, so each Ref here is filled only once.
template <typename T>
class Ref {
  public:
    Ref() = default;
    ~Ref() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return p_; }
    T** out() { return &p_; }
    T* operator->() const { return p_; }

  private:
    T* p_ = nullptr;
};

// Pictures larger than this are refused rather than decoded: a damaged header can claim any size.
constexpr unsigned long long kMaxPixels = 64ull << 20;

}  // namespace

std::optional<std::vector<std::uint8_t>> convertToPng(const std::vector<std::uint8_t>& bytes) {
    // Longer inputs are refused so the length handed over as a DWORD below covers the whole
    // buffer; an empty buffer cannot be a picture.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) {
        return std::nullopt;
    }
    // The imaging component is a COM server; a thread that has no apartment yet joins one.
    thread_local const HRESULT joined = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)joined;
    // Declared in the order the objects are made: destruction runs in reverse, so each object is
    // released before the ones it came from, and the factory last.
    Ref<IWICImagingFactory> factory;
    Ref<IWICStream> input;
    Ref<IWICBitmapDecoder> decoder;
    Ref<IWICBitmapFrameDecode> frame;
    Ref<IWICBitmapSource> pixels;
    Ref<IStream> output;
    Ref<IWICBitmapEncoder> encoder;
    Ref<IWICBitmapFrameEncode> target;
    Ref<IPropertyBag2> options;
    UINT width = 0, height = 0;
    // SetPixelFormat may replace this with the nearest format the PNG encoder accepts; the
    // equality test in the chain refuses anything but the BGRA that WriteSource is given.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // The && chain stops at the first failure, leaving later Refs empty. The area is multiplied in
    // 64 bits, so a header claiming 70000 by 70000 is refused rather than wrapping to a small UINT
    // product; 8192 by 8192 is exactly the limit and passes.
    const bool ok =
        SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(factory.out()))) &&
        SUCCEEDED(factory->CreateStream(input.out())) &&
        SUCCEEDED(input->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                              static_cast<DWORD>(bytes.size()))) &&
        SUCCEEDED(factory->CreateDecoderFromStream(
            input.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())) &&
        SUCCEEDED(decoder->GetFrame(0, frame.out())) &&
        SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 && height > 0 &&
        static_cast<unsigned long long>(width) * height <= kMaxPixels &&
        SUCCEEDED(
            ::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), pixels.out())) &&
        SUCCEEDED(::CreateStreamOnHGlobal(nullptr, TRUE, output.out())) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) &&
        SUCCEEDED(encoder->Initialize(output.get(), WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(target.out(), options.out())) &&
        SUCCEEDED(target->Initialize(options.get())) && SUCCEEDED(target->SetSize(width, height)) &&
        SUCCEEDED(target->SetPixelFormat(&format)) &&
        IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
        SUCCEEDED(target->WriteSource(pixels.get(), nullptr)) && SUCCEEDED(target->Commit()) &&
        SUCCEEDED(encoder->Commit());
    if (!ok) {
        return std::nullopt;
    }
    // The stream's size from Stat is the PNG's length; the global block behind the stream can be
    // larger.
    STATSTG info{};
    HGLOBAL memory = nullptr;
    if (FAILED(output->Stat(&info, STATFLAG_NONAME)) ||
        FAILED(::GetHGlobalFromStream(output.get(), &memory))) {
        return std::nullopt;
    }
    const auto* data = static_cast<const std::uint8_t*>(::GlobalLock(memory));
    if (data == nullptr) {
        return std::nullopt;
    }
    // Copied while locked; the block itself is freed with the stream, created with
    // delete-on-release, when output goes out of scope.
    std::vector<std::uint8_t> png(data, data + info.cbSize.QuadPart);
    ::GlobalUnlock(memory);
    return png;
}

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
                // BCryptHashData takes a ULONG length, so the input is fed in pieces of at most
                // 2^30 bytes: 3 GiB takes three calls.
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
        const std::uint64_t n = next++;
        // The counter fills the first eight bytes, lowest first, and the rest stay 0xFF: the third
        // failure gives 02, seven 00s, then eight FFs.
        for (int i = 0; i < 8; ++i) {
            out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
        }
    }
    return out;
}

}  // namespace orrindale::office::excel
