// Decoding with the Windows Imaging Component, which every Windows has: the program carries no
// image library there. The frame's size is known before its pixels are decoded.
#include <windows.h>
// (windows.h first: the others build on its types.)
#include <wincodec.h>

#include <algorithm>
#include <cmath>

#include "office/com/com_ptr.h"
#include "office/pictures/picture_conversion.h"

namespace orrindale::office {

// The gif flag is ignored: every kind goes through the same ConvertToPng below.
void PreparePictureConversion(bool) {
    // The Imaging Component is part of the system, loaded on first use.
}

// Opens the first frame and refuses it when its size exceeds maxDecodedPixels. It then crops it,
// scales it down to at most maxStoredPixels, converts it to 32bpp BGRA and encodes it as PNG into
// a memory stream whose bytes become the result. Each failed step returns with its own problem
// text and no PNG.
PngConversion ConvertToPng(const std::vector<std::uint8_t>& bytes, const PictureLimits& limits,
                           const PictureCrop& crop) {
    using Clock = std::chrono::steady_clock;
    // Timed from here, so opening, scaling and encoding all count against timeLimit.
    const Clock::time_point started = Clock::now();
    PngConversion result;
    // Capping the length at 0x7FFFFFFF keeps the DWORD cast below from losing any of it.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) {
        result.problem = "it could not be read (no picture data)";
        return result;
    }
    // The imaging component is a COM server; a thread that has no apartment yet joins one.
    thread_local const HRESULT joined = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)joined;
    com::ComRef<IWICImagingFactory> factory;
    com::ComRef<IWICStream> input;
    com::ComRef<IWICBitmapDecoder> decoder;
    com::ComRef<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    // A short-circuit chain: the first failing step stops the rest. Every failure, a zero-sized
    // frame included, gives the same problem. The stream wraps the bytes' own memory, and the
    // const_cast is there only because InitializeFromMemory takes a non-const pointer.
    const bool opened =
        SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(factory.out()))) &&
        SUCCEEDED(factory->CreateStream(input.out())) &&
        SUCCEEDED(input->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                              static_cast<DWORD>(bytes.size()))) &&
        SUCCEEDED(factory->CreateDecoderFromStream(
            input.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())) &&
        SUCCEEDED(decoder->GetFrame(0, frame.out())) &&
        SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 && height > 0;
    if (!opened) {
        result.problem = "it could not be read (no decoder for its format)";
        return result;
    }
    // Taken in 64 bits: a claimed 70000 x 70000 is 4.9 billion pixels, beyond UINT, and is refused
    // against the default 16 million.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > limits.maxDecodedPixels) {
        // The UINT sizes are clamped to the int range for the report text.
        result.problem =
            TooManyPixelsProblem(static_cast<int>(std::min<UINT>(width, 0x7FFFFFFF)),
                                 static_cast<int>(std::min<UINT>(height, 0x7FFFFFFF)), limits);
        return result;
    }
    // `source` is where the pixels are taken from: the frame, then the clipper when cropped, then
    // the scaler when scaled.
    IWICBitmapSource* source = frame.get();
    // A cropped picture: the pixels it keeps.
    com::ComRef<IWICBitmapClipper> clipper;
    // When CroppedPixels gives nothing, the frame is used uncropped.
    if (!crop.empty()) {
        if (const std::optional<PixelRect> kept =
                CroppedPixels(static_cast<int>(std::min<UINT>(width, 0x7FFFFFFF)),
                              static_cast<int>(std::min<UINT>(height, 0x7FFFFFFF)), crop)) {
            const WICRect rect{kept->x, kept->y, kept->width, kept->height};
            if (FAILED(factory->CreateBitmapClipper(clipper.out())) ||
                FAILED(clipper->Initialize(frame.get(), &rect))) {
                result.problem = "it could not be cropped";
                return result;
            }
            source = clipper.get();
            // From here on width and height describe the kept rectangle, so the scaling and the
            // encoded size follow the crop.
            width = static_cast<UINT>(kept->width);
            height = static_cast<UINT>(kept->height);
        }
    }
    // A bitmap larger than a sheet needs is kept smaller.
    const std::uint64_t keptPixels = std::uint64_t{width} * height;
    UINT storedWidth = width, storedHeight = height;
    com::ComRef<IWICBitmapScaler> scaler;
    if (keptPixels > limits.maxStoredPixels) {
        // The square root makes the area, not each side, shrink to maxStoredPixels: 4000x3000 (12
        // M) against 4.2 M gives a scale of about 0.5916, hence 2366x1774.
        const double scale = std::sqrt(static_cast<double>(limits.maxStoredPixels) /
                                       static_cast<double>(keptPixels));
        // At least 1, so a very thin picture keeps one row or column.
        storedWidth = std::max<UINT>(1, static_cast<UINT>(width * scale));
        storedHeight = std::max<UINT>(1, static_cast<UINT>(height * scale));
        if (FAILED(factory->CreateBitmapScaler(scaler.out())) ||
            FAILED(scaler->Initialize(source, storedWidth, storedHeight,
                                      WICBitmapInterpolationModeLinear))) {
            result.problem = "it could not be scaled down";
            return result;
        }
        source = scaler.get();
    }
    com::ComRef<IWICBitmapSource> converted;
    com::ComRef<IStream> output;
    com::ComRef<IWICBitmapEncoder> encoder;
    com::ComRef<IWICBitmapFrameEncode> target;
    com::ComRef<IPropertyBag2> options;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // SetPixelFormat may answer with a different format than asked; the chain then fails rather
    // than writing BGRA pixels under another format. CreateStreamOnHGlobal with TRUE frees its
    // memory when the stream is released.
    const bool encoded =
        SUCCEEDED(
            ::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, source, converted.out())) &&
        SUCCEEDED(::CreateStreamOnHGlobal(nullptr, TRUE, output.out())) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) &&
        SUCCEEDED(encoder->Initialize(output.get(), WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(target.out(), options.out())) &&
        SUCCEEDED(target->Initialize(options.get())) &&
        SUCCEEDED(target->SetSize(storedWidth, storedHeight)) &&
        SUCCEEDED(target->SetPixelFormat(&format)) &&
        IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
        SUCCEEDED(target->WriteSource(converted.get(), nullptr)) && SUCCEEDED(target->Commit()) &&
        SUCCEEDED(encoder->Commit());
    // The decoder cannot be interrupted; a picture that took too long is still left out, so the
    // result does not depend on the platform.
    if (Clock::now() - started > limits.timeLimit) {
        // The time is checked before the encoding result, so an overdue picture reports the time
        // even when its encoding also failed.
        result.problem = "converting it took longer than " +
                         std::to_string(limits.timeLimit.count() / 1000) + " seconds";
        return result;
    }
    STATSTG info{};
    HGLOBAL memory = nullptr;
    // Stat gives the stream's size, which bounds the copy below, rather than the size of the
    // HGLOBAL.
    if (!encoded || FAILED(output->Stat(&info, STATFLAG_NONAME)) ||
        FAILED(::GetHGlobalFromStream(output.get(), &memory))) {
        result.problem = "it could not be stored as PNG";
        return result;
    }
    // GlobalLock gives the memory's address, or null when it cannot be locked.
    const auto* data = static_cast<const std::uint8_t*>(::GlobalLock(memory));
    if (data == nullptr) {
        result.problem = "it could not be stored as PNG";
        return result;
    }
    // The bytes are copied out before unlocking; the memory itself stays with the stream.
    result.png.emplace(data, data + info.cbSize.QuadPart);
    ::GlobalUnlock(memory);
    return result;
}

}  // namespace orrindale::office
