// The reader worker on both systems: kept by each calling thread for document after document,
// replaced after its share or when it fails, and every way it can fail turned into one error that
// names the file. The stand-in worker (fake_reader*.cpp) misbehaves on request; the real one
// reads the project's fixtures.
#include "office/publisher/document_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/automation.h"
#include "office/publisher/worker_processes.h"
#include "test_doubles/temp_folder.h"

namespace orrindale::office {
namespace {

using test::ProcessExists;
using test::ProcessId;
using test::WorkerProcesses;

// The description of the error loading `path` raises, or "" when it loads.
std::string loadError(const std::string& path, const PublisherOptions& options) {
    try {
        LoadPublisherDocument(path, options);
    } catch (const automation::AutomationError& e) {
        return e.description();
    }
    return "";
}

// A document's first word says what the stand-in does with it; any other document fails as
// unreadable with the worker's process id.
class FakeWorkerBatch : public ::testing::Test {
  protected:
    FakeWorkerBatch() {
        options.workerPath = test::FakeReaderPath();
        options.timeLimit = test::kWorkerTimeLimit;
    }
    // The process id of the worker that reads the next document.
    ProcessId workerPid() {
        const std::string path = dir.file("plain.pub", "plain");
        const std::string error = loadError(path, options);
        const std::string prefix = "Publisher cannot open \"" + path + "\": worker ";
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        return error.rfind(prefix, 0) == 0
                   ? static_cast<ProcessId>(std::stoul(error.substr(prefix.size())))
                   : 0;
    }

    test::TempFolder dir;
    PublisherOptions options;
};

TEST_F(FakeWorkerBatch, OneWorkerReadsDocumentAfterDocument) {
    const ProcessId first = workerPid();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(workerPid(), first);
    }
    EXPECT_TRUE(WorkerProcesses().contains(first));
}

TEST_F(FakeWorkerBatch, AFreshWorkerTakesOverAfterItsShareOfDocuments) {
    // A new thread, so the count starts with its first document.
    std::thread([&] {
        const ProcessId first = workerPid();
        for (std::uint64_t i = 1; i < kDocumentsPerReaderWorker; ++i) {
            ASSERT_EQ(workerPid(), first) << i;
        }
        const ProcessId second = workerPid();
        EXPECT_NE(second, first);
        EXPECT_FALSE(ProcessExists(first));
    }).join();
}

TEST_F(FakeWorkerBatch, OtherOptionsGetAWorkerOfTheirOwn) {
    const ProcessId first = workerPid();
    options.memoryLimitBytes /= 2;
    const ProcessId second = workerPid();
    EXPECT_NE(second, first);
    EXPECT_FALSE(ProcessExists(first));  // ended and reaped
    EXPECT_EQ(workerPid(), second);
}

struct BadDocument {
    const char* name;
    const char* content;   // what the stand-in does with it
    const char* expected;  // the error: FILE for the quoted path, LIMIT, CRASH, LEVELS
    bool replaced;         // whether the next document needs a new worker
};

void replace(std::string& text, const std::string& from, const std::string& to) {
    if (const std::size_t at = text.find(from); at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
}

std::string CaseName(const ::testing::TestParamInfo<BadDocument>& info) {
    return info.param.name;
}

class FailingDocumentInABatch : public FakeWorkerBatch,
                                public ::testing::WithParamInterface<BadDocument> {};

TEST_P(FailingDocumentInABatch, FailsAloneAndTheNextDocumentIsRead) {
    const ProcessId before = workerPid();
    const std::string bad = dir.file("bad.pub", GetParam().content);
    std::string expected = GetParam().expected;
    replace(expected, "FILE", "\"" + bad + "\"");
    replace(expected, "LIMIT", test::kWorkerTimeLimitText);
    replace(expected, "CRASH", test::kWorkerCrashText);
    replace(expected, "KILLED", test::kWorkerKilledText);
    replace(expected, "LEVELS", std::to_string(kMaxShapeNesting));
    EXPECT_EQ(loadError(bad, options), expected);
    const ProcessId after = workerPid();
    if (GetParam().replaced) {
        EXPECT_NE(after, before);
        EXPECT_FALSE(ProcessExists(before));
    } else {
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(workerPid(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, FailingDocumentInABatch,
    ::testing::Values(
        BadDocument{"hangs", "hang",
                    "Reading FILE took longer than LIMIT and was stopped; the file is probably "
                    "damaged.",
                    true},
        BadDocument{"crashes", "crash",
                    "Reading FILE made the document reader fail (CRASH); the file is probably "
                    "damaged.",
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
    CaseName);

INSTANTIATE_TEST_SUITE_P(WorkerKilledFromOutside, FailingDocumentInABatch,
                         ::testing::Values(BadDocument{
                             "is_killed_from_outside_every_time", "killed",
                             "Reading FILE was stopped twice by something outside this "
                             "program (KILLED); the file itself need not be damaged.",
                             true}),
                         CaseName);

// Stopped (Linux) or suspended (Windows) from outside until its time ran out.
#ifdef _WIN32
constexpr const char* kHeldUp = "suspended";
#else
constexpr const char* kHeldUp = "stopped";
#endif

INSTANTIATE_TEST_SUITE_P(WorkerHeldUpFromOutside, FailingDocumentInABatch,
                         ::testing::Values(BadDocument{
                             "is_held_up_from_outside_every_time", kHeldUp,
                             "Reading FILE ran past its LIMIT twice while the document "
                             "reader was held up from outside (stopped or suspended, on its "
                             "own or with this program); the file itself need not be damaged.",
                             true}),
                         CaseName);

// Killed from outside, or held up until its time ran out: either way the document is read once
// more by a fresh worker.
TEST_F(FakeWorkerBatch, AWorkerKilledOrHeldUpFromOutsideHasTheDocumentReadAgainByAFreshOne) {
    for (const std::string& how : {std::string("killed-once"), std::string(kHeldUp) + "-once"}) {
        SCOPED_TRACE(how);
        const ProcessId before = workerPid();
        const std::string document = dir.file(how + ".pub", how);
        const std::string error = loadError(document, options);
        // The second worker read it: its own answer, not a word about the kill.
        const std::string prefix = "Publisher cannot open \"" + document + "\": worker ";
        ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
        EXPECT_NE(static_cast<ProcessId>(std::stoul(error.substr(prefix.size()))), before);
        EXPECT_FALSE(ProcessExists(before));
    }
}

// Memory an earlier document used may be what ran out, and a worker that ends normally without
// answering was going as the request came: either way the document is read again by a fresh
// worker before anything is said about it.
TEST_F(FakeWorkerBatch, ADocumentAWorkerInDoubtLeftIsReadAgainByAFreshWorker) {
    for (const char* how : {"oom-unless-first", "quit-unless-first"}) {
        const ProcessId used = workerPid();
        const std::string path = dir.file("again.pub", how);
        const std::string error = loadError(path, options);
        const ProcessId fresh = workerPid();
        EXPECT_NE(fresh, used) << how;
        EXPECT_EQ(error,
                  "Publisher cannot open \"" + path + "\": worker " + std::to_string(fresh) + ".")
            << how;
    }
}

TEST_F(FakeWorkerBatch, AWorkerThatEndedWhileIdleIsReplacedWithoutBlamingTheNextDocument) {
    const std::string leaving = dir.file("leave.pub", "leave");
    const std::string error = loadError(leaving, options);
    ASSERT_NE(error.find(": worker "), std::string::npos) << error;
    const auto gone = static_cast<ProcessId>(std::stoul(error.substr(error.find(": worker ") + 9)));
    // Give it time to end, so the next request meets a worker that has gone (one that ends as
    // the request comes is replaced as well).
    for (int i = 0; i < 1000 && test::ProcessRunning(gone); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(workerPid(), gone);
}

TEST_F(FakeWorkerBatch, EachThreadHasAWorkerOfItsOwnThatEndsWithIt) {
    std::vector<ProcessId> first(2), last(2);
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
    for (ProcessId pid : first) {
        EXPECT_FALSE(ProcessExists(pid)) << pid;
    }
}

#ifdef ORRINDALE_FIXTURE_DIR

std::string fixture(const std::string& name) {
    return std::string(ORRINDALE_FIXTURE_DIR) + "/" + name;
}

const std::vector<std::string> kDocuments = {"one-page.pub",     "forty-pages.pub",
                                             "groups.pub",       "picture.pub",
                                             "picture-bomb.pub", "blank-middle-page.pub"};

void clearPictures(std::vector<Shape>& shapes) {
    for (Shape& shape : shapes) {
        if (shape.picture) {
            shape.picture->bytes.clear();
        }
        clearPictures(shape.children);
    }
}

// Whether two readings of a document give one model. picture-bomb.pub's small bitmap is RLE data
// that ends after its first row: Wine's imaging component leaves the rows after it undefined, so
// there all but the pictures' bytes is compared for it.
bool sameModel([[maybe_unused]] const std::string& name, ShapeDocument a, ShapeDocument b) {
#ifdef _WIN32
    if (name == "picture-bomb.pub") {
        for (ShapeDocument* model : {&a, &b}) {
            for (ShapeClip& page : model->pages) {
                clearPictures(page.shapes);
            }
        }
    }
#endif
    return a == b;
}

// Each document read by a worker of its own: a new thread gets a new worker.
std::vector<ShapeDocument> readSeparately() {
    std::vector<ShapeDocument> models;
    for (const std::string& name : kDocuments) {
        std::thread([&] { models.push_back(LoadPublisherDocument(fixture(name), {})); }).join();
    }
    return models;
}

TEST(RealWorkerBatch, OneWorkerGivesTheSameModelsAsAWorkerEach) {
    const std::vector<ShapeDocument> separately = readSeparately();
    std::set<ProcessId> workers;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < kDocuments.size(); ++i) {
            const ShapeDocument model = LoadPublisherDocument(fixture(kDocuments[i]), {});
            EXPECT_FALSE(model.pages.empty()) << kDocuments[i];
            EXPECT_TRUE(sameModel(kDocuments[i], model, separately[i])) << kDocuments[i];
            for (ProcessId pid : WorkerProcesses()) {
                workers.insert(pid);
            }
        }
    }
    EXPECT_EQ(workers.size(), 1u);
}

TEST(RealWorkerBatch, DamagedDocumentsInTheMiddleFailAloneWithTheirOwnMessage) {
    const ShapeDocument onePage = LoadPublisherDocument(fixture("one-page.pub"), {});
    const std::set<ProcessId> before = WorkerProcesses();
    EXPECT_EQ(before.size(), 1u);
    const std::string notOle = fixture("not-ole.pub"), deep = fixture("deep-nesting.pub");
    // Refused by the reader: the worker stays.
    EXPECT_EQ(loadError(notOle, {}),
              "\"" + notOle + "\" is not a Publisher document or is damaged.");
    EXPECT_TRUE(LoadPublisherDocument(fixture("one-page.pub"), {}) == onePage);
    EXPECT_EQ(WorkerProcesses(), before);
    // Nested too deeply for the model: the worker ends and a new one reads on.
    EXPECT_EQ(loadError(deep, {}), "\"" + deep + "\" nests groups too deeply (more than " +
                                       std::to_string(kMaxShapeNesting) + " levels) to be read.");
    EXPECT_TRUE(LoadPublisherDocument(fixture("one-page.pub"), {}) == onePage);
    const std::set<ProcessId> after = WorkerProcesses();
    EXPECT_EQ(after.size(), 1u);
    EXPECT_NE(after, before);
}

TEST(RealWorkerBatch, TwoThreadsAtOnceEachGetTheirOwnDocuments) {
    const std::vector<ShapeDocument> separately = readSeparately();
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < kDocuments.size(); ++i) {
                    // The two threads walk the list in opposite directions.
                    const std::size_t k = t == 0 ? i : kDocuments.size() - 1 - i;
                    if (!sameModel(kDocuments[k], LoadPublisherDocument(fixture(kDocuments[k]), {}),
                                   separately[k])) {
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

#endif

}  // namespace
}  // namespace orrindale::office
