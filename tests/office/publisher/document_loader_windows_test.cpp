// The reader worker on Windows: started without a shell inside a job object, stopped at the
// deadline, and every way it can fail turned into one error that names the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "com/temp_folder.h"
#include "base/automation.h"
#include "office/publisher/document_loader.h"
#include "office/publisher/publisher_server.h"

namespace orrindale::office {
namespace {

using automation::AutomationError;
using test::TempFolder;

std::string programFolder() {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return test::Utf8Path(std::filesystem::path(self).parent_path());
}

std::string fakeReader() {
    return programFolder() + "\\fake-pubreader.exe";
}

std::string write(const TempFolder& folder, const std::string& name, const std::string& text) {
    const std::string path = folder.child(name);
    std::ofstream(test::PathFromUtf8(path), std::ios::binary) << text;
    return path;
}

std::string loadError(const std::string& path, const PublisherOptions& options) {
    try {
        LoadPublisherDocument(path, options);
    } catch (const AutomationError& e) {
        return e.description();
    }
    return "";
}

struct WorkerCase {
    const char* name;
    const char* behaviour;  // the first word of the document, read by the fake reader
    const char* expected;   // FILE stands for the quoted document path
};

class MisbehavingWorker : public ::testing::TestWithParam<WorkerCase> {};

TEST_P(MisbehavingWorker, BecomesOneErrorNamingTheFile) {
    TempFolder folder;
    const std::string doc = write(folder, "doc.pub", GetParam().behaviour);
    PublisherOptions options;
    options.workerPath = fakeReader();
    // Only the hanging worker meets the short deadline; the others must answer, however slowly
    // the system starts processes.
    const bool hangs = std::string(GetParam().behaviour) == "hang";
    options.timeLimit = std::chrono::milliseconds(hangs ? 1500 : 60000);
    options.memoryLimitBytes = std::size_t{16} << 20;
    const auto started = std::chrono::steady_clock::now();
    const std::string error = loadError(doc, options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(hangs ? 20 : 60));
    std::string expected = GetParam().expected;
    expected.replace(expected.find("FILE"), 4, "\"" + doc + "\"");
    EXPECT_EQ(error, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, MisbehavingWorker,
    ::testing::Values(
        WorkerCase{"hangs", "hang",
                   "Reading FILE took longer than 1.5 seconds and was stopped; the file is "
                   "probably damaged."},
        WorkerCase{"crashes", "crash",
                   "Reading FILE made the document reader fail (exception 0xC0000005, access "
                   "violation); the file is probably damaged."},
        WorkerCase{"floods_its_output", "flood",
                   "Reading FILE produced more than 16 MB and was stopped; the file is probably "
                   "damaged."},
        WorkerCase{"answers_garbage", "garbage",
                   "Reading FILE failed: the document reader's answer was garbled."},
        WorkerCase{"answers_nothing", "exit3",
                   "Reading FILE failed: the document reader gave no usable answer (exit status "
                   "3)."},
        WorkerCase{"runs_out_of_memory", "oom",
                   "Reading FILE needed more than 16 MB of memory and was stopped; the file is "
                   "probably damaged."}),
    [](const auto& param) { return std::string(param.param.name); });

// Names reach the worker exactly as they are: spaces, quotes are impossible in Windows names,
// but trailing backslashes in folders, dashes, percent signs and non-Latin letters are not.
TEST(WorkerArguments, ReachTheWorkerUnchanged) {
    TempFolder folder;
    for (const std::string name :
         {"plain.pub", "with space.pub", "-starts with dash.pub", "100% & ^caret.pub",
          "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\x97\xA5\xE6\x9C\xAC.pub"}) {
        const std::string doc = write(folder, name, "arguments");
        PublisherOptions options;
        options.workerPath = fakeReader();
        options.memoryLimitBytes = std::size_t{64} << 20;
        EXPECT_EQ(loadError(doc, options),
                  "Publisher cannot open \"" + doc +
                      "\": " + "--memory-limit|67108864|--cpu-seconds|31|--|" + doc + ".")
            << name;
    }
}

TEST(WorkerStart, AMissingWorkerIsReported) {
    TempFolder folder;
    const std::string doc = write(folder, "doc.pub", "x");
    PublisherOptions options;
    options.workerPath = folder.child("no-reader.exe");
    const std::string error = loadError(doc, options);
    EXPECT_EQ(error.rfind("Publisher cannot read \"" + doc + "\": its document reader \"" +
                              options.workerPath + "\" could not be started (",
                          0),
              0u)
        << error;
}

TEST(WorkerStart, TheDefaultWorkerIsBesideTheProgram) {
    EXPECT_EQ(DefaultReaderPath(), programFolder() + "\\orrindale-pubreader.exe");
}

// The real reader on damaged and real documents written by the project's .pub writer (the Linux
// build's fixtures).
#ifdef ORRINDALE_FIXTURE_DIR
std::string fixture(const std::string& name) {
    return std::string(ORRINDALE_FIXTURE_DIR) + "/" + name;
}

TEST(RealWorker, ReadsDocuments) {
    const ShapeDocument document = LoadPublisherDocument(fixture("forty-pages.pub"), {});
    EXPECT_EQ(document.pages.size(), 40u);
    const ShapeDocument groups = LoadPublisherDocument(fixture("groups.pub"), {});
    ASSERT_FALSE(groups.pages.empty());
    EXPECT_FALSE(groups.pages.front().shapes.empty());
}

struct BadInput {
    const char* name;
    const char* file;
    const char* expected;  // after the quoted path
};

class RealWorkerOnBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(RealWorkerOnBadInput, GivesOneCleanError) {
    const std::string path = fixture(GetParam().file);
    EXPECT_EQ(loadError(path, {}),
              std::string(GetParam().expected)
                  .replace(std::string(GetParam().expected).find("FILE"), 4, "\"" + path + "\""));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealWorkerOnBadInput,
    ::testing::Values(
        BadInput{"empty", "empty.pub",
                 "FILE is empty (0 bytes), so it is not a Publisher document."},
        BadInput{"not_ole", "not-ole.pub", "FILE is not a Publisher document or is damaged."},
        BadInput{"truncated", "truncated.pub", "FILE is not a Publisher document or is damaged."},
        BadInput{"missing", "no-such-file.pub",
                 "Publisher cannot open FILE: the file does not exist."},
        BadInput{"folder", "", "Publisher cannot open FILE: it is a folder, not a file."},
        BadInput{"too_deeply_nested", "deep-nesting.pub",
                 "FILE nests groups too deeply (more than 1000 levels) to be read."}),
    [](const auto& param) { return std::string(param.param.name); });
#endif

}  // namespace
}  // namespace orrindale::office
