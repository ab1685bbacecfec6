#include "support/temporary_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orrindale {
namespace {

namespace fs = std::filesystem;

// Workbooks are saved beside their documents, whose folders may be named in any script: the
// half-written file must go however its path is spelled.
TEST(PendingTemporaryFileOnWindows, RemovesFilesNamedOutsideTheAnsiCodePage) {
    const fs::path folder =
        fs::temp_directory_path() / L"orrindale-\u0391\u03c1\u03c7\u03b5\u03af\u03b1-\u6587\u66f8";
    fs::create_directories(folder);
    const fs::path pending = folder / L"~workbook-\u00e9\u4e2d.tmp";
    const fs::path finished = folder / L"\u00dcbersicht.xls";
    std::ofstream(pending) << "half a workbook";
    std::ofstream(finished) << "a workbook";
    ASSERT_TRUE(fs::exists(pending));
    {
        PendingTemporaryFile writing(reinterpret_cast<const char*>(pending.u8string().c_str()));
        { PendingTemporaryFile done(reinterpret_cast<const char*>(finished.u8string().c_str())); }
        RemovePendingTemporaryFiles();
    }
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_TRUE(fs::exists(finished));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orrindale
