#include "office/publisher/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/automation.h"

namespace orrindale::office {
namespace {

// A stand-in reader: "bad..." fails, anything else gives one page as wide as the name is long.
// It records which threads read and how often each name was read.
class CountingReader {
  public:
    ShapeDocument read(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            ++reads_[path];
            threads_[std::this_thread::get_id()] = true;
        }
        if (path.rfind("bad", 0) == 0) {
            throw automation::AutomationError("Publisher cannot read " + path, 440);
        }
        ShapeDocument d;
        d.pages.push_back(ShapeClip{static_cast<double>(path.size()), 1.0, {}});
        return d;
    }
    int reads(const std::string& path) {
        std::lock_guard lock(mutex_);
        return reads_[path];
    }
    bool readOffThread(std::thread::id caller) {
        std::lock_guard lock(mutex_);
        for (const auto& [id, used] : threads_) {
            if (used && id != caller) {
                return true;
            }
        }
        return false;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, int> reads_;
    std::map<std::thread::id, bool> threads_;
};

// What the caller gets from a take: the page width, or the failure's text.
std::string outcome(ReadAhead& ahead, const std::string& path) {
    try {
        return std::to_string(static_cast<int>(ahead.take(path).pages.at(0).pageWidthPt));
    } catch (const automation::AutomationError& e) {
        return e.description();
    }
}

TEST(ReadAhead, GivesEachDocumentOrItsFailureInListOrderFromOtherThreads) {
    CountingReader reader;
    const std::vector<std::string> paths = {"a", "bad-1", "ccc", "a", "bad-1", "dddd", "ee"};
    for (int threads : {1, 2, 4}) {
        for (std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
            CountingReader counting;
            ReadAhead ahead(
                paths, threads, [&counting](const std::string& p) { return counting.read(p); },
                window);
            std::vector<std::string> got;
            for (const std::string& p : paths) {
                got.push_back(outcome(ahead, p));
            }
            EXPECT_EQ(got, (std::vector<std::string>{"1", "Publisher cannot read bad-1", "3", "1",
                                                     "Publisher cannot read bad-1", "4", "2"}))
                << threads << " threads, window " << window;
            // Every listed document read once per listing: nothing read twice, nothing lost.
            EXPECT_EQ(counting.reads("a"), 2);
            EXPECT_EQ(counting.reads("bad-1"), 2);
            EXPECT_EQ(counting.reads("ee"), 1);
        }
    }
    // Once a thread has begun on the first document, the caller waits for that thread's read.
    std::promise<void> begun;
    std::atomic<bool> once{false};
    ReadAhead ahead(
        {"x", "y"}, 2,
        [&](const std::string& p) {
            if (!once.exchange(true)) {
                begun.set_value();
            }
            return reader.read(p);
        },
        4);
    begun.get_future().wait();
    EXPECT_EQ(outcome(ahead, "x"), "1");
    EXPECT_EQ(outcome(ahead, "y"), "1");
    EXPECT_TRUE(reader.readOffThread(std::this_thread::get_id()));
}

TEST(ReadAhead, DocumentsPassedOverAreDroppedAndUnlistedOnesAreReadOnTheCallersThread) {
    CountingReader reader;
    ReadAhead ahead(
        {"skipped", "taken", "later"}, 2,
        [&reader](const std::string& p) { return reader.read(p); }, 2);
    EXPECT_EQ(outcome(ahead, "taken"), "5");
    EXPECT_EQ(outcome(ahead, "unlisted"), "8");
    EXPECT_EQ(reader.reads("unlisted"), 1);
    // An earlier document asked for after the list has moved past it is read again, not lost.
    EXPECT_EQ(outcome(ahead, "skipped"), "7");
    EXPECT_EQ(outcome(ahead, "later"), "5");
    EXPECT_EQ(reader.reads("later"), 1);
}

TEST(ReadAhead, DocumentsNotExpectedAreLeftToTheCallerAndTheListIsShared) {
    CountingReader reader;
    const auto paths = std::make_shared<const PathList>(
        std::vector<std::string>{"a", "unexpected", "bb", "unexpected"});
    {
        ReadAhead ahead(
            paths, {true, false, true, false}, 2,
            [&reader](const std::string& p) { return reader.read(p); }, 4);
        EXPECT_EQ(outcome(ahead, "a"), "1");
        EXPECT_EQ(outcome(ahead, "bb"), "2");
        EXPECT_EQ(reader.reads("unexpected"), 0);  // passed over, never read ahead
        EXPECT_EQ(outcome(ahead, "unexpected"), "10");
        EXPECT_EQ(reader.reads("unexpected"), 1);  // read when asked for, on this thread
    }
    EXPECT_EQ(paths.use_count(), 1);  // the threads let go of the list with the reader
}

// Stands for the reader worker a thread keeps: it ends with the thread.
struct ThreadsWorker {
    static inline std::atomic<int> started{0}, ended{0};
    ThreadsWorker() { ++started; }
    ~ThreadsWorker() { ++ended; }
};

TEST(ReadAhead, AThreadWithNothingLeftToReadEndsWithItsWorkerBeforeTheLastTake) {
    ThreadsWorker::started = 0;
    ThreadsWorker::ended = 0;
    ReadAhead ahead(
        std::vector<std::string>{"a", "bb", "ccc"}, 2,
        [](const std::string& p) {
            thread_local ThreadsWorker worker;
            (void)worker;
            ShapeDocument d;
            d.pages.push_back(ShapeClip{static_cast<double>(p.size()), 1.0, {}});
            return d;
        },
        8);
    // The three fit the window: the threads read them all without another take, then end.
    for (int i = 0;
         i < 500 && (ThreadsWorker::started == 0 || ThreadsWorker::ended < ThreadsWorker::started);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(ThreadsWorker::started, 1);
    EXPECT_EQ(ThreadsWorker::ended, ThreadsWorker::started);
    EXPECT_EQ(outcome(ahead, "a"), "1");
    EXPECT_EQ(outcome(ahead, "bb"), "2");
    EXPECT_EQ(outcome(ahead, "ccc"), "3");
}

TEST(ReadAhead, EndsCleanlyWithReadsUnfinishedOrNeverTaken) {
    std::atomic<int> started{0};
    {
        std::vector<std::string> many(200, "doc");
        ReadAhead ahead(
            many, 4,
            [&started](const std::string& p) {
                ++started;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return ShapeDocument{{ShapeClip{static_cast<double>(p.size()), 1.0, {}}}};
            },
            8);
        EXPECT_EQ(outcome(ahead, "doc"), "3");
    }
    // The window holds the threads back: far fewer than the 200 listed were ever read.
    EXPECT_LE(started.load(), 1 + 8 + 4);
}

}  // namespace
}  // namespace orrindale::office
