// The reader worker on Windows: started without a shell inside a job object, kept by each calling
// thread for document after document, stopped at the deadline, and every way it can fail turned
// into one error that names the file.
#include <gtest/gtest.h>
#include <windows.h>

// (needs windows.h first)
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/automation.h"
#include "com/temp_folder.h"
#include "office/publisher/document_loader.h"
#include "office/publisher/publisher_server.h"
#include "office/shape_codec.h"
#include "support/wide_text.h"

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

// Whether the process with this id is still running.
bool processExists(DWORD pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

// The running processes this test program has started from the program file `name`.
std::set<DWORD> childProcesses(const std::wstring& name) {
    std::set<DWORD> children;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return children;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == ::GetCurrentProcessId() &&
            ::lstrcmpiW(entry.szExeFile, name.c_str()) == 0 && processExists(entry.th32ProcessID)) {
            children.insert(entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    return children;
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

// Names reach the worker exactly as they are (over its pipe): spaces, quotes are impossible in
// Windows names, but trailing backslashes in folders, dashes, percent signs and non-Latin letters
// are not.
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
                      "\": " + "--memory-limit|67108864|--cpu-seconds|31|--serve|" + doc + ".")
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

// The misbehaving stand-in worker: a document's first word says what it does; any other
// document fails as unreadable with the worker's process id.
class FakeWorkerBatch : public ::testing::Test {
  protected:
    FakeWorkerBatch() {
        options.workerPath = fakeReader();
        // Long enough for Wine to start a fresh worker within it.
        options.timeLimit = std::chrono::milliseconds(3000);
    }
    // The process id of the worker that reads the next document.
    DWORD workerPid() {
        const std::string path = write(folder, "plain.pub", "plain");
        const std::string error = loadError(path, options);
        const std::string prefix = "Publisher cannot open \"" + path + "\": worker ";
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        return error.rfind(prefix, 0) == 0
                   ? static_cast<DWORD>(std::stoul(error.substr(prefix.size())))
                   : 0;
    }

    TempFolder folder;
    PublisherOptions options;
};

TEST_F(FakeWorkerBatch, OneWorkerReadsDocumentAfterDocument) {
    const DWORD first = workerPid();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(workerPid(), first);
    }
    EXPECT_TRUE(processExists(first));
}

TEST_F(FakeWorkerBatch, AFreshWorkerTakesOverAfterItsShareOfDocuments) {
    // A new thread, so the count starts with its first document.
    std::thread([&] {
        const DWORD first = workerPid();
        for (std::uint64_t i = 1; i < kDocumentsPerReaderWorker; ++i) {
            ASSERT_EQ(workerPid(), first) << i;
        }
        const DWORD second = workerPid();
        EXPECT_NE(second, first);
        EXPECT_FALSE(processExists(first));
    }).join();
}

TEST_F(FakeWorkerBatch, OtherOptionsGetAWorkerOfTheirOwn) {
    const DWORD first = workerPid();
    options.memoryLimitBytes /= 2;
    const DWORD second = workerPid();
    EXPECT_NE(second, first);
    EXPECT_FALSE(processExists(first));
    EXPECT_EQ(workerPid(), second);
}

struct BadDocument {
    const char* name;
    const char* content;   // what the stand-in does with it
    const char* expected;  // the error, FILE for the quoted path
    bool replaced;         // whether the next document needs a new worker
};

class FailingDocumentInABatch : public FakeWorkerBatch,
                                public ::testing::WithParamInterface<BadDocument> {};

TEST_P(FailingDocumentInABatch, FailsAloneAndTheNextDocumentIsRead) {
    const DWORD before = workerPid();
    const std::string bad = write(folder, "bad.pub", GetParam().content);
    std::string expected = GetParam().expected;
    expected.replace(expected.find("FILE"), 4, "\"" + bad + "\"");
    if (const std::size_t levels = expected.find("LEVELS"); levels != std::string::npos) {
        expected.replace(levels, 6, std::to_string(kMaxShapeNesting));
    }
    EXPECT_EQ(loadError(bad, options), expected);
    const DWORD after = workerPid();
    if (GetParam().replaced) {
        EXPECT_NE(after, before);
        EXPECT_FALSE(processExists(before));
    } else {
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(workerPid(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, FailingDocumentInABatch,
    ::testing::Values(
        BadDocument{"hangs", "hang",
                    "Reading FILE took longer than 3 seconds and was stopped; the file is "
                    "probably damaged.",
                    true},
        BadDocument{"crashes", "crash",
                    "Reading FILE made the document reader fail (exception 0xC0000005, access "
                    "violation); the file is probably damaged.",
                    true},
        BadDocument{"runs_out_of_memory", "oom",
                    "Reading FILE needed more than 1024 MB of memory and was stopped; the file "
                    "is probably damaged.",
                    true},
        BadDocument{"nests_too_deeply", "too-deep",
                    "FILE nests groups too deeply (more than LEVELS levels) to be read.", true},
        BadDocument{"claims_a_huge_answer", "flood",
                    "Reading FILE produced more than 1024 MB and was stopped; the file is "
                    "probably damaged.",
                    true},
        BadDocument{"answers_an_earlier_request", "stale",
                    "Reading FILE failed: the document reader's answer was garbled.", true},
        BadDocument{"answers_garbage", "garbage",
                    "Reading FILE failed: the document reader's answer was garbled.", true},
        BadDocument{"writes_past_its_answer", "trailing",
                    "Reading FILE failed: the document reader's answer was garbled.", true},
        BadDocument{"ends_without_answering", "quit",
                    "Reading FILE failed: the document reader gave no usable answer (exit "
                    "status 0).",
                    true},
        BadDocument{"exits_with_an_error", "exit3",
                    "Reading FILE failed: the document reader gave no usable answer (exit "
                    "status 3).",
                    true},
        BadDocument{"is_refused", "refuse", "FILE is not a Publisher document or is damaged.",
                    false}),
    [](const auto& param) { return std::string(param.param.name); });

// Memory an earlier document used may be what ran out, and a worker that ends normally without
// answering was going as the request came: either way the document is read again by a fresh
// worker before anything is said about it.
TEST_F(FakeWorkerBatch, ADocumentAWorkerInDoubtLeftIsReadAgainByAFreshWorker) {
    for (const char* how : {"oom-unless-first", "quit-unless-first"}) {
        const DWORD used = workerPid();
        const std::string path = write(folder, "again.pub", how);
        const std::string error = loadError(path, options);
        const DWORD fresh = workerPid();
        EXPECT_NE(fresh, used) << how;
        EXPECT_EQ(error,
                  "Publisher cannot open \"" + path + "\": worker " + std::to_string(fresh) + ".")
            << how;
    }
}

TEST_F(FakeWorkerBatch, AWorkerThatEndedWhileIdleIsReplacedWithoutBlamingTheNextDocument) {
    const std::string leaving = write(folder, "leave.pub", "leave");
    const std::string error = loadError(leaving, options);
    ASSERT_NE(error.find(": worker "), std::string::npos) << error;
    const auto gone = static_cast<DWORD>(std::stoul(error.substr(error.find(": worker ") + 9)));
    // Give it time to end, so the next request meets a worker that has gone (one that ends as
    // the request comes is replaced as well).
    for (int i = 0; i < 1000 && processExists(gone); ++i) {
        ::Sleep(5);
    }
    EXPECT_NE(workerPid(), gone);
}

TEST_F(FakeWorkerBatch, EachThreadHasAWorkerOfItsOwnThatEndsWithIt) {
    std::vector<DWORD> first(2), last(2);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            first[t] = workerPid();
            for (int i = 0; i < 50; ++i) {
                last[t] = workerPid();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(first, last);
    EXPECT_NE(first[0], first[1]);
    for (DWORD pid : first) {
        EXPECT_FALSE(processExists(pid)) << pid;
    }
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

const std::vector<std::string> kDocuments = {"one-page.pub",     "forty-pages.pub",
                                             "groups.pub",       "picture.pub",
                                             "picture-bomb.pub", "blank-middle-page.pub"};

// The model the real reader gives for one document in one-shot mode ("-- FILE"), started here
// directly: the whole of its output is the answer.
ShapeDocument readOneShot(const std::string& path) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring reader = WideFromUtf8(DefaultReaderPath());
    std::wstring commandLine = L"\"" + reader + L"\" -- \"" + WideFromUtf8(path) + L"\"";
    PROCESS_INFORMATION process{};
    const BOOL started =
        ::CreateProcessW(reader.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    std::string output;
    char chunk[65536];
    DWORD n = 0;
    while (started && ::ReadFile(readEnd, chunk, sizeof chunk, &n, nullptr) && n > 0) {
        output.append(chunk, n);
    }
    ::CloseHandle(readEnd);
    DWORD exitCode = 1;
    if (started) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    EXPECT_EQ(exitCode, 0u) << path;
    EXPECT_FALSE(output.empty()) << path;
    if (output.empty() || output.front() != 'D') {
        return {};
    }
    std::optional<ShapeDocument> document = DecodeShapeDocument(std::string_view(output).substr(1));
    EXPECT_TRUE(document.has_value()) << path;
    return document ? std::move(*document) : ShapeDocument{};
}

void clearPictures(std::vector<Shape>& shapes) {
    for (Shape& shape : shapes) {
        if (shape.picture) {
            shape.picture->bytes.clear();
        }
        clearPictures(shape.children);
    }
}

// Whether a model read in batch mode is the one read in one-shot mode. picture-bomb.pub's small
// bitmap is RLE data that ends after its first row: Wine's imaging component leaves the rows after
// it undefined (they differ from one conversion to the next in one process), so for it all but
// the pictures' bytes is compared.
bool sameModel(const std::string& name, ShapeDocument batch, ShapeDocument oneShot) {
    if (name == "picture-bomb.pub") {
        for (ShapeDocument* model : {&batch, &oneShot}) {
            for (ShapeClip& page : model->pages) {
                clearPictures(page.shapes);
            }
        }
    }
    return batch == oneShot;
}

std::vector<ShapeDocument> readAllOneShot() {
    std::vector<ShapeDocument> models;
    for (const std::string& name : kDocuments) {
        models.push_back(readOneShot(fixture(name)));
    }
    return models;
}

TEST(RealWorkerBatch, OneWorkerGivesTheSameModelsAsOneShotReads) {
    const std::vector<ShapeDocument> oneShot = readAllOneShot();
    std::set<DWORD> workers;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < kDocuments.size(); ++i) {
            const ShapeDocument model = LoadPublisherDocument(fixture(kDocuments[i]), {});
            EXPECT_FALSE(model.pages.empty()) << kDocuments[i];
            EXPECT_TRUE(sameModel(kDocuments[i], model, oneShot[i])) << kDocuments[i];
            for (DWORD pid : childProcesses(L"orrindale-pubreader.exe")) {
                workers.insert(pid);
            }
        }
    }
    EXPECT_EQ(workers.size(), 1u);
}

TEST(RealWorkerBatch, DamagedDocumentsInTheMiddleFailAloneWithTheirOwnMessage) {
    const ShapeDocument onePage = LoadPublisherDocument(fixture("one-page.pub"), {});
    const std::set<DWORD> before = childProcesses(L"orrindale-pubreader.exe");
    EXPECT_EQ(before.size(), 1u);
    const std::string notOle = fixture("not-ole.pub"), deep = fixture("deep-nesting.pub");
    // Refused by the reader: the worker stays.
    EXPECT_EQ(loadError(notOle, {}),
              "\"" + notOle + "\" is not a Publisher document or is damaged.");
    EXPECT_TRUE(LoadPublisherDocument(fixture("one-page.pub"), {}) == onePage);
    EXPECT_EQ(childProcesses(L"orrindale-pubreader.exe"), before);
    // Nested too deeply for the model: the worker ends and a new one reads on.
    EXPECT_EQ(loadError(deep, {}), "\"" + deep + "\" nests groups too deeply (more than " +
                                       std::to_string(kMaxShapeNesting) + " levels) to be read.");
    EXPECT_TRUE(LoadPublisherDocument(fixture("one-page.pub"), {}) == onePage);
    const std::set<DWORD> after = childProcesses(L"orrindale-pubreader.exe");
    EXPECT_EQ(after.size(), 1u);
    EXPECT_NE(after, before);
}

TEST(RealWorkerBatch, TwoThreadsAtOnceEachGetTheirOwnDocuments) {
    const std::vector<ShapeDocument> oneShot = readAllOneShot();
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < kDocuments.size(); ++i) {
                    // The two threads walk the list in opposite directions.
                    const std::size_t k = t == 0 ? i : kDocuments.size() - 1 - i;
                    if (!sameModel(kDocuments[k], LoadPublisherDocument(fixture(kDocuments[k]), {}),
                                   oneShot[k])) {
                        ++wrong[t];
                    }
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong, (std::vector<int>{0, 0}));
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
