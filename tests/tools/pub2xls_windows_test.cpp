// pub2xls.exe beside the Linux build's pub2xls on the same documents (scripts/test-windows.sh
// converts them on Linux first): the same workbooks, read back by the same reader (sheets, cell
// texts, drawing objects with kind, anchor and text) and byte for byte, and the same reports,
// damaged documents included, each failing on its own while the batch goes on.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "com/file_attributes.h"
#include "office/excel/workbook_reader.h"
#include "office/excel/workbook_summary.h"

namespace {

namespace fs = std::filesystem;
using orrindale::test::PathFromUtf8;
using orrindale::test::TempFolder;
using orrindale::test::Utf8Path;

struct Outcome {
    DWORD exitCode = 0xFFFFFFFF;
    std::string errors;  // standard error
};

std::wstring wide(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    out.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              static_cast<int>(out.size()))));
    return out;
}

std::string contentsOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream bytes;  // (istreambuf_iterator draws a false null warning from mingw's GCC)
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs pub2xls.exe from beside this test with `args`, standard error into a file.
Outcome runPub2xls(const std::vector<std::string>& args, const TempFolder& scratch) {
    Outcome run;
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::wstring program = (fs::path(self).parent_path() / L"pub2xls.exe").wstring();
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& a : args) {
        line += L" \"" + wide(a) + L"\"";  // no argument here ends in a backslash or has quotes
    }
    static int runs = 0;
    const fs::path errorFile =
        PathFromUtf8(scratch.sub("errors-" + std::to_string(runs++) + ".txt"));
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE errors = ::CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                  CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = errors;
    startup.hStdOutput = errors;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                         nullptr, nullptr, &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, 15 * 60 * 1000);
        ::GetExitCodeProcess(process.hProcess, &run.exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(errors);
    run.errors = contentsOf(errorFile);
    run.errors.erase(std::remove(run.errors.begin(), run.errors.end(), '\r'), run.errors.end());
    return run;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The reports without the per-document progress lines (their order follows the folder listing,
// which differs between systems), with the folders' names replaced and sorted.
std::vector<std::string> reports(std::string text,
                                 const std::vector<std::pair<std::string, std::string>>& names) {
    replaceAll(text, "\r\n", "\n");
    // Folders written either way round (the program's own reports and the worker's notes).
    std::replace(text.begin(), text.end(), '\\', '/');
    for (auto [from, to] : names) {
        std::replace(from.begin(), from.end(), '\\', '/');
        replaceAll(text, from, to);
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() != '[') {
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The note the Windows reader puts in place of a picture its imaging component cannot decode.
constexpr const char* kNoDecoder =
    "Picture left out: it could not be read (no decoder for its format).";

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

#ifdef ORRINDALE_COMPARISON_DIR
TEST(Pub2xlsOnWindows, WritesTheSameWorkbooksAndReportsAsOnLinux) {
    const fs::path base = PathFromUtf8(ORRINDALE_COMPARISON_DIR);
    const fs::path inputs = base / "in", linux = base / "linux";
    TempFolder scratch;
    const std::string windows = scratch.sub("windows");
    fs::create_directory(PathFromUtf8(windows));
    const Outcome run =
        runPub2xls({"--workbook-per-document", "--out", windows, Utf8Path(inputs)}, scratch);

    std::size_t documents = 0, workbooks = 0, identical = 0;
    for (const auto& entry : fs::directory_iterator(inputs)) {
        ++documents;
        const fs::path name = entry.path().filename();
        const fs::path stem = fs::path(name).replace_extension(".xls");
        const bool onLinux = fs::exists(linux / stem);
        const bool onWindows = fs::exists(PathFromUtf8(windows) / stem);
        EXPECT_EQ(onWindows, onLinux) << Utf8Path(name);
        if (onLinux && onWindows) {
            ++workbooks;
            const std::string onWindowsSummary =
                orrindale::office::excel::testing::SummarizeWorkbook(
                    Utf8Path(PathFromUtf8(windows) / stem));
            const std::string onLinuxSummary =
                orrindale::office::excel::testing::SummarizeWorkbook(Utf8Path(linux / stem));
            // Both systems wrap the stream in the same compound file: where the streams agree,
            // so do the files, byte for byte. (Pictures converted to PNG may differ inside the
            // stream: the two systems' encoders are not the same.)
            const std::string onWindowsFile = contentsOf(PathFromUtf8(windows) / stem);
            const std::string onLinuxFile = contentsOf(linux / stem);
            if (orrindale::office::excel::testing::workbookStreamOf(
                    Utf8Path(PathFromUtf8(windows) / stem)) ==
                orrindale::office::excel::testing::workbookStreamOf(Utf8Path(linux / stem))) {
                EXPECT_TRUE(onWindowsFile == onLinuxFile) << Utf8Path(name);
                identical += onWindowsFile == onLinuxFile;
            }
            if (onWindowsSummary.find(kNoDecoder) == std::string::npos) {
                EXPECT_EQ(onWindowsSummary, onLinuxSummary) << Utf8Path(name);
            } else {
                // A drawing the imaging component cannot decode (SVG) is left out with a note in
                // its place, where gdk-pixbuf draws it: the same anchors, the note added.
                EXPECT_EQ(linesStartingWith(onWindowsSummary, "anchor"),
                          linesStartingWith(onLinuxSummary, "anchor"))
                    << Utf8Path(name);
                EXPECT_EQ(linesStartingWith(onLinuxSummary, "sheet"),
                          linesStartingWith(onWindowsSummary, "sheet"));
            }
        }
    }
    EXPECT_GT(documents, 0u);
    EXPECT_GT(workbooks, 0u);
    EXPECT_GT(identical, 0u);
    std::cout << identical << " of " << workbooks << " workbooks byte-identical on both systems\n";

    // The same reports: the Linux run's (its folders written as the Linux build saw them).
    const std::string linuxLog = contentsOf(base / "linux.log");
    const std::string linuxIn = contentsOf(base / "in.path"),
                      linuxOut = contentsOf(base / "linux.path");
    const std::vector<std::string> expected =
        reports(linuxLog, {{linuxIn, "<in>"}, {linuxOut, "<out>"}});
    std::vector<std::string> seen =
        reports(run.errors, {{Utf8Path(inputs), "<in>"}, {windows, "<out>"}});
    // The note of a drawing left out only here (above) is said here only.
    std::erase_if(seen, [](const std::string& line) {
        return line.find("picture left out: it could not be read (no decoder for its format)") !=
               std::string::npos;
    });
    // Damaged, random and too deeply nested documents included: one clean error each, the same.
    EXPECT_EQ(seen, expected) << run.errors;
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(std::stoi(contentsOf(base / "linux.exit"))));
}
#endif

#ifdef ORRINDALE_COMPARISON_DIR
// A folder searched and documents named in scripts the ANSI code page cannot spell (Japanese,
// Cyrillic, Polish) are found, read and converted into workbooks of their names.
TEST(Pub2xlsOnWindows, ConvertsDocumentsAndFoldersNamedInAnyScript) {
    const fs::path document = PathFromUtf8(ORRINDALE_COMPARISON_DIR) / "in" / "one-page.pub";
    TempFolder scratch;
    const std::string folder = scratch.sub("日本語フォルダ");
    fs::create_directories(PathFromUtf8(folder + "/Пример"));
    fs::copy_file(document, PathFromUtf8(folder + "/報告書.pub"));
    fs::copy_file(document, PathFromUtf8(folder + "/Пример/Zażółć.pub"));
    const std::string out = scratch.sub("出力");
    const Outcome run = runPub2xls({"--workbook-per-document", "--out", out, folder}, scratch);
    EXPECT_EQ(run.exitCode, 0u) << run.errors;
    EXPECT_NE(run.errors.find("pub2xls: 2 of 2 documents converted"), std::string::npos)
        << run.errors;
    for (const char* workbook : {"/報告書.xls", "/Zażółć.xls"}) {
        EXPECT_EQ(orrindale::office::excel::testing::sheetCountOf(out + workbook), 1) << workbook;
    }
}
#endif

// Options and their messages are the same as on Linux.
TEST(Pub2xlsOnWindows, RefusesBadOptionsLikeOnLinux) {
    TempFolder scratch;
    const Outcome conflicting = runPub2xls({"--out", "x", "--beside-source", "a.pub"}, scratch);
    EXPECT_EQ(conflicting.exitCode, 2u);
    EXPECT_EQ(conflicting.errors.rfind("pub2xls: --out and --beside-source exclude each other", 0),
              0u)
        << conflicting.errors;
    const std::string empty = scratch.sub("empty folder");
    fs::create_directory(PathFromUtf8(empty));
    const Outcome none = runPub2xls({empty}, scratch);
    EXPECT_EQ(none.exitCode, 2u);
    EXPECT_EQ(none.errors, "pub2xls: no Publisher documents to convert\n") << none.errors;
}

}  // namespace
