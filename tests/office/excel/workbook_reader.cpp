/*
 * Reads a saved workbook back without the writer's code. workbookStreamOf pulls the Workbook
 * stream out of the compound file, through structured storage on Windows and libgsf elsewhere.
 * readRecords cuts that stream into BIFF records, and parseArt turns OfficeArt bytes into a tree
 * that findArt searches. Problems are reported as gtest failures, and each parser stops reading a
 * level at the first length that does not fit, keeping what it read so far. sheetCountOf chains
 * the first two steps to count BOUNDSHEET records.
 */
#include "office/excel/workbook_reader.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// (windows.h first: objbase.h builds on its types.)
#include <objbase.h>
#else
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#endif

namespace orrindale::office::excel::testing {

// Little-endian reads. vector::at throws std::out_of_range when the value would pass the end of b.
std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16At(b, at) | static_cast<std::uint32_t>(u16At(b, at + 2)) << 16;
}

#ifdef _WIN32
// Through the system's structured storage, which reads any compound file.
std::vector<std::uint8_t> workbookStreamOf(const std::string& path) {
    std::vector<std::uint8_t> out;
    // UTF-8 never takes fewer bytes than UTF-16 code units for the same text, so the byte count is
    // an upper bound for the wide buffer. The buffer is then cut to the length MultiByteToWideChar
    // returns, which is 0 when conversion fails.
    std::wstring name(path.size(), L'\0');
    name.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), name.data(),
                              static_cast<int>(name.size()))));
    IStorage* storage = nullptr;
    if (FAILED(::StgOpenStorageEx(name.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, STGFMT_STORAGE,
                                  0, nullptr, nullptr, IID_IStorage,
                                  reinterpret_cast<void**>(&storage)))) {
        ADD_FAILURE() << path << " is no compound file";
        return out;
    }
    IStream* stream = nullptr;
    if (SUCCEEDED(storage->OpenStream(L"Workbook", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                      &stream))) {
        std::uint8_t chunk[65536];
        ULONG n = 0;
        // Reads in 64 KiB chunks until a read fails or returns no bytes.
        while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &n)) && n > 0) {
            out.insert(out.end(), chunk, chunk + n);
        }
        stream->Release();
    } else {
        ADD_FAILURE() << "no Workbook stream in " << path;
    }
    storage->Release();
    return out;
}
#else
std::vector<std::uint8_t> workbookStreamOf(const std::string& path) {
    // gsf_init is called on each use, because the library must be initialised before its inputs
    // are created.
    gsf_init();
    std::vector<std::uint8_t> out;
    GsfInput* file = gsf_input_stdio_new(path.c_str(), nullptr);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    GsfInfile* ole = gsf_infile_msole_new(file, nullptr);
    g_object_unref(file);
    if (ole == nullptr) {
        ADD_FAILURE() << path << " is no compound file";
        return out;
    }
    // The writer's files are expected to hold only the Workbook stream. A file with more children
    // still has its stream read.
    EXPECT_EQ(gsf_infile_num_children(ole), 1) << "only the Workbook stream";
    GsfInput* stream = gsf_infile_child_by_name(ole, "Workbook");
    if (stream != nullptr) {
        auto size = static_cast<std::size_t>(gsf_input_size(stream));
        out.resize(size);
        EXPECT_NE(gsf_input_read(stream, size, out.data()), nullptr);
        g_object_unref(stream);
    } else {
        ADD_FAILURE() << "no Workbook stream in " << path;
    }
    g_object_unref(ole);
    return out;
}
#endif

// Each BIFF record is a 16-bit type and a 16-bit body length, then the body. For example, a header
// reading 0x0085, 12 yields one Record at offset at with 12 body bytes, and the next header starts
// 16 bytes on. 8224 is the largest body BIFF8 allows.
std::vector<Record> readRecords(const std::vector<std::uint8_t>& stream) {
    std::vector<Record> out;
    std::size_t at = 0;
    while (at < stream.size()) {
        if (at + 4 > stream.size()) {
            ADD_FAILURE() << "record header cut off at " << at;
            break;
        }
        std::uint16_t type = u16At(stream, at), length = u16At(stream, at + 2);
        EXPECT_LE(length, 8224) << "record 0x" << std::hex << type << " at " << std::dec << at;
        // A truncated record stops the split, leaving the records before it in the result.
        if (at + 4 + length > stream.size()) {
            ADD_FAILURE() << "record 0x" << std::hex << type << " runs past the stream";
            break;
        }
        out.push_back(
            {type, at,
             std::vector<std::uint8_t>(stream.begin() + static_cast<long>(at + 4),
                                       stream.begin() + static_cast<long>(at + 4 + length))});
        at += 4 + length;
    }
    return out;
}

namespace {

// Parses records between at and end into out and returns where it stopped, which is end after any
// failure. An OfficeArt header is 8 bytes: a 16-bit word with the version in its low 4 bits and
// the instance in its high 12, the 16-bit type, then a 32-bit body length. For example, the word
// 0x0B23 gives version 3 and instance 0xB2.
std::size_t parseInto(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t end,
                      std::vector<ArtRecord>& out) {
    while (at < end) {
        if (at + 8 > end) {
            ADD_FAILURE() << "OfficeArt header cut off at " << at;
            return end;
        }
        std::uint16_t verInst = u16At(b, at);
        ArtRecord r{u16At(b, at + 2),
                    static_cast<std::uint16_t>(verInst >> 4),
                    static_cast<std::uint8_t>(verInst & 0xF),
                    {},
                    {}};
        std::size_t length = u32At(b, at + 4);
        std::size_t bodyEnd = at + 8 + length;
        if (bodyEnd > end) {
            ADD_FAILURE() << "OfficeArt record 0x" << std::hex << r.type << " at " << std::dec << at
                          << " claims " << length << " bytes, only " << end - at - 8
                          << " left in its parent";
            return end;
        }
        // Version 0xF marks a container, whose body is a sequence of records. Parsing it with its
        // own bodyEnd as the limit, then checking the position reached, catches children that do
        // not fill the container exactly.
        if (r.version == 0xF) {
            std::size_t reached = parseInto(b, at + 8, bodyEnd, r.children);
            EXPECT_EQ(reached, bodyEnd) << "container 0x" << std::hex << r.type;
        } else {
            r.body.assign(b.begin() + static_cast<long>(at + 8),
                          b.begin() + static_cast<long>(bodyEnd));
        }
        out.push_back(std::move(r));
        at = bodyEnd;
    }
    return at;
}

}  // namespace

std::vector<ArtRecord> parseArt(const std::vector<std::uint8_t>& bytes) {
    std::vector<ArtRecord> out;
    parseInto(bytes, 0, bytes.size(), out);
    return out;
}

// Searches depth-first, putting each record before its descendants, so out lists matches in stream
// order. The pointers stay valid only while tree lives unchanged.
void findArt(const std::vector<ArtRecord>& tree, std::uint16_t type,
             std::vector<const ArtRecord*>& out) {
    for (const ArtRecord& r : tree) {
        if (r.type == type) {
            out.push_back(&r);
        }
        findArt(r.children, type, out);
    }
}

// Counts BOUNDSHEET records anywhere in the stream, and returns 0 when the stream cannot be read.
int sheetCountOf(const std::string& path) {
    constexpr std::uint16_t kBoundSheet = 0x0085;
    int sheets = 0;
    for (const Record& record : readRecords(workbookStreamOf(path))) {
        sheets += record.type == kBoundSheet ? 1 : 0;
    }
    return sheets;
}

}  // namespace orrindale::office::excel::testing
