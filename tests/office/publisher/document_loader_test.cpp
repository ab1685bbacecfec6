#include "office/publisher/document_loader.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/automation.h"
#include "test_doubles/temp_folder.h"

namespace orrindale::office {
namespace {

namespace fs = std::filesystem;

// The description of the error loading `path` raises, or "" when it loads.
std::string loadError(const std::string& path, const PublisherOptions& options) {
    try {
        LoadPublisherDocument(path, options);
    } catch (const automation::AutomationError& e) {
        return e.description();
    }
    return "";
}

// The processes this test program has started and not yet reaped.
std::set<int> childProcesses() {
    std::set<int> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (const dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
            continue;
        }
        // pid (name) state ppid ...: the name may hold spaces and parentheses.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        int parent = 0;
        if (rest >> state >> parent && parent == ::getpid()) {
            children.insert(std::stoi(entry->d_name));
        }
    }
    ::closedir(proc);
    return children;
}

bool processExists(int pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// The misbehaving stand-in worker: a document's first word says what it does; any other
// document fails as unreadable with the worker's process id.
class FakeWorkerBatch : public ::testing::Test {
  protected:
    FakeWorkerBatch() {
        options.workerPath = ORRINDALE_FAKE_READER;
        options.timeLimit = std::chrono::milliseconds(700);
    }
    // The process id of the worker that reads the next document.
    int workerPid() {
        const std::string path = dir.file("plain.pub", "plain");
        const std::string error = loadError(path, options);
        const std::string prefix = "Publisher cannot open \"" + path + "\": worker ";
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        return error.rfind(prefix, 0) == 0 ? std::stoi(error.substr(prefix.size())) : -1;
    }

    test::TempFolder dir;
    PublisherOptions options;
};

TEST_F(FakeWorkerBatch, OneWorkerReadsDocumentAfterDocument) {
    const int first = workerPid();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(workerPid(), first);
    }
    EXPECT_TRUE(childProcesses().contains(first));
}

TEST_F(FakeWorkerBatch, AFreshWorkerTakesOverAfterItsShareOfDocuments) {
    // A new thread, so the count starts with its first document.
    std::thread([&] {
        const int first = workerPid();
        for (std::uint64_t i = 1; i < kDocumentsPerReaderWorker; ++i) {
            ASSERT_EQ(workerPid(), first) << i;
        }
        const int second = workerPid();
        EXPECT_NE(second, first);
        EXPECT_FALSE(processExists(first));
    }).join();
}

TEST_F(FakeWorkerBatch, OtherOptionsGetAWorkerOfTheirOwn) {
    const int first = workerPid();
    options.memoryLimitBytes /= 2;
    const int second = workerPid();
    EXPECT_NE(second, first);
    EXPECT_FALSE(processExists(first));  // ended and reaped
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
    const int before = workerPid();
    const std::string bad = dir.file("bad.pub", GetParam().content);
    std::string expected = GetParam().expected;
    expected.replace(expected.find("FILE"), 4, "\"" + bad + "\"");
    if (const std::size_t levels = expected.find("LEVELS"); levels != std::string::npos) {
        expected.replace(levels, 6, std::to_string(kMaxShapeNesting));
    }
    EXPECT_EQ(loadError(bad, options), expected);
    const int after = workerPid();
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
                    "Reading FILE took longer than 0.7 seconds and was stopped; the file is "
                    "probably damaged.",
                    true},
        BadDocument{"crashes", "crash",
                    "Reading FILE made the document reader fail (signal 11, Segmentation "
                    "fault); the file is probably damaged.",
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
        BadDocument{"is_refused", "refuse", "FILE is not a Publisher document or is damaged.",
                    false},
        BadDocument{"is_killed_from_outside_every_time", "killed",
                    "Reading FILE was stopped twice by something outside this program (signal "
                    "9, Killed); the file itself need not be damaged.",
                    true},
        BadDocument{"is_held_up_from_outside_every_time", "stopped",
                    "Reading FILE ran past its 0.7 seconds twice while the document reader was "
                    "held up from outside (stopped, or suspended with this program); the file "
                    "itself need not be damaged.",
                    true}),
    [](const auto& param) { return std::string(param.param.name); });

// Killed from outside, or stopped (kill -STOP) until its time ran out: either way the document
// is read once more by a fresh worker.
TEST_F(FakeWorkerBatch, AWorkerKilledOrHeldUpFromOutsideHasTheDocumentReadAgainByAFreshOne) {
    for (const char* how : {"killed-once", "stopped-once"}) {
        SCOPED_TRACE(how);
        const int before = workerPid();
        const std::string document = dir.file(std::string(how) + ".pub", how);
        const std::string error = loadError(document, options);
        // The second worker read it: its own answer, not a word about the kill.
        const std::string prefix = "Publisher cannot open \"" + document + "\": worker ";
        ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
        EXPECT_NE(std::stoi(error.substr(prefix.size())), before);
        EXPECT_FALSE(processExists(before));
    }
}

// Memory an earlier document used may be what ran out, and a worker that ends normally without
// answering was going as the request came: either way the document is read again by a fresh
// worker before anything is said about it.
TEST_F(FakeWorkerBatch, ADocumentAWorkerInDoubtLeftIsReadAgainByAFreshWorker) {
    for (const char* how : {"oom-unless-first", "quit-unless-first"}) {
        const int used = workerPid();
        const std::string path = dir.file("again.pub", how);
        const std::string error = loadError(path, options);
        const int fresh = workerPid();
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
    const int gone = std::stoi(error.substr(error.find(": worker ") + 9));
    // Give it time to end, so the next request meets a worker that has gone (one that ends as
    // the request comes is replaced as well).
    for (int i = 0; i < 1000 && childProcesses().contains(gone) &&
                    fs::exists("/proc/" + std::to_string(gone) + "/exe");
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(workerPid(), gone);
}

TEST_F(FakeWorkerBatch, EachThreadHasAWorkerOfItsOwnThatEndsWithIt) {
    std::vector<int> first(2), last(2);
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
    for (int pid : first) {
        EXPECT_FALSE(processExists(pid)) << pid;
    }
}

#ifdef ORRINDALE_FIXTURE_DIR

std::string fixture(const std::string& name) {
    return (fs::path(ORRINDALE_FIXTURE_DIR) / name).string();
}

const std::vector<std::string> kDocuments = {"one-page.pub",     "forty-pages.pub",
                                             "groups.pub",       "picture.pub",
                                             "picture-bomb.pub", "blank-middle-page.pub"};

// Each document read by a worker of its own: a new thread gets a new worker.
std::vector<ShapeDocument> readSeparately() {
    std::vector<ShapeDocument> models;
    for (const std::string& name : kDocuments) {
        std::thread([&] { models.push_back(LoadPublisherDocument(fixture(name), {})); }).join();
    }
    return models;
}

TEST(DocumentLoaderBatch, OneWorkerGivesTheSameModelsAsAWorkerEach) {
    const std::vector<ShapeDocument> separately = readSeparately();
    std::vector<ShapeDocument> batch;
    std::set<int> workers;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& name : kDocuments) {
            batch.push_back(LoadPublisherDocument(fixture(name), {}));
            for (int pid : childProcesses()) {
                workers.insert(pid);
            }
        }
    }
    EXPECT_EQ(workers.size(), 1u);
    ASSERT_EQ(batch.size(), 3 * separately.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        EXPECT_TRUE(batch[i] == separately[i % separately.size()]) << kDocuments[i % 6];
    }
}

TEST(DocumentLoaderBatch, DamagedDocumentsInTheMiddleFailAloneWithTheirOwnMessage) {
    const ShapeDocument onePage = LoadPublisherDocument(fixture("one-page.pub"), {});
    const std::set<int> before = childProcesses();
    const std::string notOle = fixture("not-ole.pub"), deep = fixture("deep-nesting.pub");
    // Refused by the reader: the worker stays.
    EXPECT_EQ(loadError(notOle, {}),
              "\"" + notOle + "\" is not a Publisher document or is damaged.");
    EXPECT_TRUE(LoadPublisherDocument(fixture("one-page.pub"), {}) == onePage);
    EXPECT_EQ(childProcesses(), before);
    // Overflowed the parse's stack: the worker ends and a new one reads on.
    EXPECT_EQ(loadError(deep, {}), "\"" + deep + "\" nests groups too deeply (more than " +
                                       std::to_string(kMaxShapeNesting) + " levels) to be read.");
    EXPECT_TRUE(LoadPublisherDocument(fixture("one-page.pub"), {}) == onePage);
    const std::set<int> after = childProcesses();
    EXPECT_EQ(after.size(), 1u);
    EXPECT_NE(after, before);
}

TEST(DocumentLoaderBatch, TwoThreadsAtOnceEachGetTheirOwnDocuments) {
    const std::vector<ShapeDocument> separately = readSeparately();
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (std::size_t i = 0; i < kDocuments.size(); ++i) {
                    // The two threads walk the list in opposite directions.
                    const std::size_t k = t == 0 ? i : kDocuments.size() - 1 - i;
                    if (!(LoadPublisherDocument(fixture(kDocuments[k]), {}) == separately[k])) {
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
