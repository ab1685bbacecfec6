// The last step of a save, flushing the new file to the disk and renaming it into place, done on
// background threads while the caller goes on with the next document. In a batch of small
// workbooks that flush is most of a document's time, and flushes of several files overlap well;
// the caller still learns each save's outcome, in its own time, before it reports the save.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orrindale {

class DeferredSaves {
  public:
    // Installs itself as the program's, with up to `threads` threads, started as saves come;
    // at most one at a time. With none, each save is finished when it is awaited, on the
    // awaiting thread.
    explicit DeferredSaves(int threads);
    // Finishes every save still queued, then uninstalls itself.
    ~DeferredSaves();
    DeferredSaves(const DeferredSaves&) = delete;
    DeferredSaves& operator=(const DeferredSaves&) = delete;

    // The installed one, or null: saves are then finished at once by whoever makes them.
    static DeferredSaves* Current();

    // Queues the last step of the save into `target`; `finish` returns why it failed, or nothing
    // when the file is in place.
    void Add(const std::string& target, std::function<std::string()> finish);
    // Waits for the save into `target` queued last, or finishes it here when no thread has
    // begun it, and forgets it: why it failed, or nothing when it succeeded (also when no save
    // into `target` is known).
    std::string Await(const std::string& target);

  private:
    struct Save {
        std::uint64_t number = 0;
        std::string target;
        std::function<std::string()> finish;
        bool started = false, done = false;
        std::string failure;
    };
    void work();

    std::mutex mutex_;
    std::condition_variable queued_, finished_;
    std::deque<Save> saves_;  // in the order they were added; each stays until awaited
    std::size_t most_;        // threads at the most
    std::size_t idle_ = 0;    // threads waiting for a save
    std::uint64_t added_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orrindale
