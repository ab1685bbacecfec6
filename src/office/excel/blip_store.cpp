#include "office/excel/blip_store.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "office/excel/office_art.h"
#include "office/pictures/picture_conversion.h"

namespace orrindale::office::excel {

namespace {

constexpr std::uint32_t kEmuPerPoint = 12700;
constexpr int kMetafileCompressionLevel = 6;  // measured: bench/metafile_compression.cpp

// Deflates metafiles with one zlib state per thread, reset for each: setting a state up (some
// 256 KB of tables, fresh pages each time) cost more than deflating a small metafile. The bytes
// are those compress2 gives.
class Deflater {
  public:
    Deflater() { ready_ = deflateInit(&stream_, kMetafileCompressionLevel) == Z_OK; }
    ~Deflater() {
        if (ready_) {
            deflateEnd(&stream_);
        }
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::optional<std::vector<std::uint8_t>> pack(const std::vector<std::uint8_t>& data) {
        if (!ready_ || data.size() > std::numeric_limits<uInt>::max() / 2 ||
            deflateReset(&stream_) != Z_OK) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> packed(deflateBound(&stream_, static_cast<uLong>(data.size())));
        stream_.next_in = const_cast<Bytef*>(data.data());
        stream_.avail_in = static_cast<uInt>(data.size());
        stream_.next_out = packed.data();
        stream_.avail_out = static_cast<uInt>(packed.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) {
            return std::nullopt;
        }
        packed.resize(stream_.total_out);
        return packed;
    }

  private:
    z_stream stream_{};
    bool ready_ = false;
};

std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::int32_t readI32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(readU32(b, at));
}
std::int16_t readI16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | b[at + 1] << 8);
}

bool startsWith(const std::vector<std::uint8_t>& b, std::initializer_list<std::uint8_t> magic) {
    return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
}

std::int32_t emu(double points) {
    return static_cast<std::int32_t>(std::lround(std::clamp(points, 0.0, 1e6) * kEmuPerPoint));
}

struct MetafileSize {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // rcBounds
    std::int32_t widthEmu = 0, heightEmu = 0;               // ptSize
};

}  // namespace

std::optional<BlipKind> sniffPicture(const Picture& picture) {
    const std::optional<StoredPictureFormat> format = StoredPictureFormatOf(picture.bytes);
    if (!format) {
        return std::nullopt;
    }
    switch (*format) {
        case StoredPictureFormat::Emf:
            return BlipKind::Emf;
        case StoredPictureFormat::Wmf:
            return BlipKind::Wmf;
        case StoredPictureFormat::Jpeg:
            return BlipKind::Jpeg;
        case StoredPictureFormat::Png:
            return BlipKind::Png;
    }
    return std::nullopt;
}

std::uint32_t BlipStore::add(const Picture& picture, const Box& box) {
    std::vector<std::uint8_t> data = picture.bytes;
    std::optional<BlipKind> kind = sniffPicture(picture);
    if (!kind) {
        // Documents arrive converted by the reader; anything else pasted is converted here,
        // within the same limits.
        PngConversion png = ConvertToPng(data);
        if (!png.png) {
            return 0;
        }
        data = std::move(*png.png);
        kind = BlipKind::Png;
    }
    MetafileSize size;
    size.right = emu(box.width) / 360;  // when the file does not say: the shape, in 1/100 mm
    size.bottom = emu(box.height) / 360;
    size.widthEmu = emu(box.width);
    size.heightEmu = emu(box.height);
    if (*kind == BlipKind::Wmf && startsWith(data, {0xD7, 0xCD, 0xC6, 0x9A})) {
        if (data.size() < 22 + 18) {
            return 0;
        }
        // The placeable header gives the bounds and their units per inch; the BLIP holds the
        // metafile without it.
        size.left = readI16(data, 6);
        size.top = readI16(data, 8);
        size.right = readI16(data, 10);
        size.bottom = readI16(data, 12);
        int inch = data[14] | data[15] << 8;
        if (inch > 0 && size.right > size.left && size.bottom > size.top) {
            size.widthEmu =
                static_cast<std::int32_t>(std::int64_t{size.right - size.left} * 914400 / inch);
            size.heightEmu =
                static_cast<std::int32_t>(std::int64_t{size.bottom - size.top} * 914400 / inch);
        }
        data.erase(data.begin(), data.begin() + 22);
    } else if (*kind == BlipKind::Emf) {
        size.left = readI32(data, 8);
        size.top = readI32(data, 12);
        size.right = readI32(data, 16);
        size.bottom = readI32(data, 20);
        std::int64_t frameW = std::int64_t{readI32(data, 32)} - readI32(data, 24);
        std::int64_t frameH = std::int64_t{readI32(data, 36)} - readI32(data, 28);
        if (frameW > 0 && frameH > 0 && frameW < 10'000'000 && frameH < 10'000'000) {
            size.widthEmu = static_cast<std::int32_t>(frameW * 360);  // frame is in 1/100 mm
            size.heightEmu = static_cast<std::int32_t>(frameH * 360);
        }
    }

    std::array<std::uint8_t, 16> uid = md5(data);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].uid == uid && entries_[i].kind == *kind) {
            ++entries_[i].references;
            return static_cast<std::uint32_t>(i + 1);
        }
    }

    ByteBuffer body;
    body.reserve(uid.size() + 50 + data.size());
    body.append(uid.data(), uid.size());
    std::uint16_t instance = 0;
    std::uint16_t type = 0;
    switch (*kind) {
        case BlipKind::Png:
        case BlipKind::Jpeg:
            instance = *kind == BlipKind::Png ? 0x6E0 : 0x46A;
            type = *kind == BlipKind::Png ? 0xF01E : 0xF01D;
            body.u8(0xFF);  // tag
            body.append(data);
            break;
        case BlipKind::Emf:
        case BlipKind::Wmf: {
            instance = *kind == BlipKind::Emf ? 0x3D4 : 0x216;
            type = *kind == BlipKind::Emf ? 0xF01A : 0xF01B;
            // Readers draw nothing for metafiles stored uncompressed: deflate them. zlib's default
            // level: on real documents' metafiles a third to half less time than the best level
            // for 0.2 % more bytes; the fastest level would cost 3.5 % more bytes.
            thread_local Deflater deflater;
            std::optional<std::vector<std::uint8_t>> packed = deflater.pack(data);
            if (!packed) {
                return 0;
            }
            body.u32(static_cast<std::uint32_t>(data.size()));
            body.i32(size.left);
            body.i32(size.top);
            body.i32(size.right);
            body.i32(size.bottom);
            body.i32(size.widthEmu);
            body.i32(size.heightEmu);
            body.u32(static_cast<std::uint32_t>(packed->size()));
            body.u8(0x00);  // deflate
            body.u8(0xFE);  // no filter
            body.append(*packed);
            break;
        }
    }
    Entry entry{*kind, uid, {}, 1};
    entry.blip.reserve(8 + body.size());
    art::header(entry.blip, 0, instance, type, static_cast<std::uint32_t>(body.size()));
    entry.blip.append(body);
    entries_.push_back(std::move(entry));
    return static_cast<std::uint32_t>(entries_.size());
}

ByteBuffer BlipStore::container() const {
    ByteBuffer out;
    if (entries_.empty()) {
        return out;
    }
    // Each entry: its record header, 36 bytes of FBSE, its BLIP. Written straight into the
    // container, sized once: the pictures are most of a workbook's bytes.
    std::size_t items = 0;
    for (const Entry& e : entries_) {
        items += 8 + 36 + e.blip.size();
    }
    out.reserve(8 + items);
    art::header(out, 0xF, static_cast<std::uint16_t>(entries_.size()), art::kBStoreContainer,
                static_cast<std::uint32_t>(items));
    for (const Entry& e : entries_) {
        auto win = static_cast<std::uint8_t>(e.kind);
        bool metafile = e.kind == BlipKind::Emf || e.kind == BlipKind::Wmf;
        art::header(out, 2, win, art::kFbse, static_cast<std::uint32_t>(36 + e.blip.size()));
        out.u8(win);
        out.u8(metafile ? 4 : win);  // the Mac side of a metafile is a PICT
        out.append(e.uid.data(), e.uid.size());
        out.u16(0xFF);  // tag
        out.u32(static_cast<std::uint32_t>(e.blip.size()));
        out.u32(e.references);
        out.u32(0);  // foDelay: the BLIP follows in this record
        out.u8(0);
        out.u8(0);  // no name
        out.u8(0);
        out.u8(0);
        out.append(e.blip);
    }
    return out;
}

}  // namespace orrindale::office::excel
