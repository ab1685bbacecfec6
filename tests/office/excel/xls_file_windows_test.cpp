// The workbook file on Windows: the program's compound file read back by the system's structured
// storage, the safe save with MoveFileExW, and the pictures through the imaging component.
#include <gtest/gtest.h>

#include <windows.h>
// (windows.h first: objbase.h builds on its types.)
#include <objbase.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "com/file_attributes.h"
#include "office/excel/compound_file.h"
#include "office/excel/picture_digest.h"
#include "office/excel/xls_file.h"
#include "office/pictures/picture_conversion.h"

namespace orrindale::office::excel {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    return bytes;
}

// The Workbook stream read back through structured storage.
std::vector<std::uint8_t> workbookStreamIn(const std::vector<std::uint8_t>& file) {
    HGLOBAL global = ::GlobalAlloc(GMEM_MOVEABLE, file.size());
    std::memcpy(::GlobalLock(global), file.data(), file.size());
    ::GlobalUnlock(global);
    ILockBytes* bytes = nullptr;
    IStorage* storage = nullptr;
    IStream* stream = nullptr;
    std::vector<std::uint8_t> out;
    if (SUCCEEDED(::CreateILockBytesOnHGlobal(global, TRUE, &bytes)) &&
        SUCCEEDED(::StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                               nullptr, 0, &storage)) &&
        SUCCEEDED(storage->OpenStream(L"Workbook", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                      &stream))) {
        std::uint8_t chunk[4096];
        ULONG n = 0;
        while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &n)) && n > 0) {
            out.insert(out.end(), chunk, chunk + n);
        }
    }
    for (IUnknown* p : {static_cast<IUnknown*>(stream), static_cast<IUnknown*>(storage),
                        static_cast<IUnknown*>(bytes)}) {
        if (p != nullptr) {
            p->Release();
        }
    }
    return out;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(test::PathFromUtf8(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string saveError(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    try {
        writeFileAtomically(path, bytes);
    } catch (const SaveError& e) {
        return e.what();
    }
    return "";
}

TEST(CompoundFileOnWindows, HoldsTheWorkbookStreamExactly) {
    // Small streams live in the mini stream, large ones in sectors of their own.
    // Past 7 MB the allocation table needs extension sectors.
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{4095}, std::size_t{4096},
                             std::size_t{300'000}, std::size_t{7'200'000}}) {
        const std::vector<std::uint8_t> stream = pattern(size);
        const std::vector<std::uint8_t> file = compoundFile(stream);
        ASSERT_GE(file.size(), 512u);
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 8),
                  (std::vector<std::uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}));
        EXPECT_EQ(workbookStreamIn(file), stream) << size << " bytes";
    }
}

TEST(SafeSaveOnWindows, ReplacesTheTargetAndLeavesNothingElse) {
    TempFolder folder;
    const std::string target = folder.file("Converted.xls");
    writeFileAtomically(target, {'n', 'e', 'w'});
    EXPECT_EQ(contentsOf(target), "new");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(test::PathFromUtf8(folder.path()))) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
    // Any name the system allows, not only those of the ANSI code page.
    const std::string unicode =
        folder.sub("\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0 \xE6\x97\xA5.xls");
    writeFileAtomically(unicode, {'x'});
    EXPECT_EQ(contentsOf(unicode), "x");
}

TEST(SafeSaveOnWindows, FailuresNameThePathAndKeepTheOldFile) {
    TempFolder folder;
    const std::string kept = folder.file("kept.xls");
    const std::string subfolder = folder.sub("a folder.xls");
    fs::create_directory(test::PathFromUtf8(subfolder));
    const std::string nowhere = folder.sub("missing\\book.xls");
    EXPECT_EQ(saveError(subfolder, {'x'}),
              "Cannot save the workbook as \"" + subfolder + "\": it is a folder.");
    EXPECT_EQ(saveError(nowhere, {'x'}), "Cannot save the workbook as \"" + nowhere +
                                             "\": the folder \"" + folder.sub("missing") +
                                             "\" does not exist.");
    EXPECT_EQ(saveError("", {'x'}), "Cannot save the workbook: no file name was given.");

    // Another program holds the target open without sharing: the save fails, the file stays.
    HANDLE open = ::CreateFileW(test::PathFromUtf8(kept).c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    const std::string error = saveError(kept, {'n', 'e', 'w'});
    ::CloseHandle(open);
    EXPECT_EQ(error.rfind("Cannot save the workbook as \"" + kept + "\": ", 0), 0u) << error;
    EXPECT_EQ(contentsOf(kept), "x");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(test::PathFromUtf8(folder.path()))) {
        ++files;
    }
    EXPECT_EQ(files, 2u);  // kept.xls and the subfolder: no temporary file left behind
}

// A 2 x 1 bitmap file: one red and one blue pixel.
std::vector<std::uint8_t> tinyBmp() {
    std::vector<std::uint8_t> b = {'B', 'M', 62, 0, 0, 0, 0, 0, 0,    0,    54, 0, 0,    0,  // file
                                   40,  0,   0,  0, 2, 0, 0, 0, 1,    0,    0,  0, 1,    0,
                                   24,  0,  // info
                                   0,   0,   0,  0, 8, 0, 0, 0, 0x13, 0x0B, 0,  0, 0x13, 0x0B,
                                   0,   0,   0,  0, 0, 0, 0, 0, 0,    0,    0,  0, 0xFF, 0xFF,
                                   0,   0,   0,  0};  // BGR red, BGR blue, padding
    return b;
}

// Limits for conversions whose time is not what a test checks: on a loaded machine Wine can
// take seconds to start its imaging component, past the five a picture is given.
PictureLimits untimed() {
    PictureLimits limits;
    limits.timeLimit = std::chrono::minutes(1);
    return limits;
}

std::optional<std::vector<std::uint8_t>> convertToPng(const std::vector<std::uint8_t>& bytes,
                                                      const PictureLimits& limits = untimed()) {
    PngConversion converted = ConvertToPng(bytes, limits);
    EXPECT_EQ(converted.png.has_value(), converted.problem.empty()) << converted.problem;
    return converted.png;
}

TEST(PicturesOnWindows, BitmapsBecomePng) {
    const auto png = convertToPng(tinyBmp());
    ASSERT_TRUE(png.has_value());
    ASSERT_GT(png->size(), 24u);
    EXPECT_EQ(std::vector<std::uint8_t>(png->begin(), png->begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    // Width and height in the IHDR chunk, big-endian.
    EXPECT_EQ((*png)[19], 2);
    EXPECT_EQ((*png)[23], 1);
}

TEST(PicturesOnWindows, UndecodableDataIsRefused) {
    EXPECT_FALSE(convertToPng({}).has_value());
    EXPECT_FALSE(convertToPng({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}));
    std::vector<std::uint8_t> cut = tinyBmp();
    cut.resize(20);
    EXPECT_FALSE(convertToPng(cut).has_value());
}

TEST(PicturesOnWindows, LimitsRefuseOrShrinkLargeBitmaps) {
    PictureLimits refuse;
    refuse.maxDecodedPixels = 1;
    const PngConversion refused = ConvertToPng(tinyBmp(), refuse);
    EXPECT_FALSE(refused.png.has_value());
    EXPECT_EQ(refused.problem, "its 2 x 1 pixels are more than the 1 this program converts");

    PictureLimits shrink = untimed();
    shrink.maxStoredPixels = 1;
    const auto png = convertToPng(tinyBmp(), shrink);
    ASSERT_TRUE(png.has_value());
    ASSERT_GT(png->size(), 24u);
    EXPECT_EQ((*png)[19], 1);
    EXPECT_EQ((*png)[23], 1);
}

TEST(PicturesOnWindows, Md5IsTheStandardDigest) {
    const std::array<std::uint8_t, 16> abc = md5({'a', 'b', 'c'});
    const std::array<std::uint8_t, 16> expected = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                                   0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(abc, expected);
}

}  // namespace
}  // namespace orrindale::office::excel
