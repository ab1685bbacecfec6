/*
 * Tests DeferredSaves. It is built with a thread count and registers itself as Current() while it
 * lives. Add queues a save under a target path, and the save returns error text, empty meaning
 * success. Await blocks until that target's save has run and hands back its outcome once.
 * Destruction finishes every queued save, even one that was never awaited.
 */
#include "support/deferred_saves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace orrindale {
namespace {

// The promise holds save a until the test has begun awaiting it, while b's error is collected
// first, so outcomes do not depend on queue order. The 50 ms timeout shows Await really blocks.
// Awaiting b a second time gives empty text because its outcome was already taken.
TEST(DeferredSaves, EachTargetGivesItsOwnOutcomeOnceItsSaveHasFinished) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> finished{0};
    DeferredSaves saves(2);
    EXPECT_EQ(DeferredSaves::Current(), &saves);
    saves.Add("/out/a.xls", [&] {
        released.wait();  // held until the test has started waiting for it
        ++finished;
        return std::string();
    });
    saves.Add("/out/b.xls", [&] {
        ++finished;
        return std::string("the disk is full");
    });
    EXPECT_EQ(saves.Await("/out/b.xls"), "the disk is full");
    auto a = std::async(std::launch::async, [&] { return saves.Await("/out/a.xls"); });
    EXPECT_EQ(a.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(a.get(), "");
    EXPECT_EQ(finished.load(), 2);
    // A target never queued, or already awaited, has nothing to wait for.
    EXPECT_EQ(saves.Await("/out/b.xls"), "");
    EXPECT_EQ(saves.Await("/out/never.xls"), "");
}

// With one thread, twenty saves of about 1 ms each are queued and none is awaited. Leaving the
// scope must still run all twenty and clear Current().
TEST(DeferredSaves, EveryQueuedSaveFinishesBeforeItGoes) {
    std::atomic<int> finished{0};
    {
        DeferredSaves saves(1);
        for (int i = 0; i < 20; ++i) {
            saves.Add("/out/" + std::to_string(i) + ".xls", [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++finished;
                return std::string();
            });
        }
    }
    EXPECT_EQ(finished.load(), 20);
    EXPECT_EQ(DeferredSaves::Current(), nullptr);
}

// With zero threads, Add runs nothing. Await runs the save on the calling thread, and the save
// left unawaited runs during destruction.
TEST(DeferredSaves, WithoutThreadsASaveIsFinishedByWhoeverAwaitsIt) {
    std::thread::id finisher;
    int finished = 0;
    {
        DeferredSaves saves(0);
        saves.Add("/out/a.xls", [&] {
            finisher = std::this_thread::get_id();
            ++finished;
            return std::string("permission denied");
        });
        saves.Add("/out/never-awaited.xls", [&] {
            ++finished;
            return std::string();
        });
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(saves.Await("/out/a.xls"), "permission denied");
        EXPECT_EQ(finisher, std::this_thread::get_id());
        EXPECT_EQ(finished, 1);
    }
    EXPECT_EQ(finished, 2);  // the one never awaited, when they went
}

}  // namespace
}  // namespace orrindale
