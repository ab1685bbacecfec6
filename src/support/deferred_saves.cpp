#include "support/deferred_saves.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace orrindale {

namespace {

std::atomic<DeferredSaves*> installed{nullptr};

}  // namespace

DeferredSaves::DeferredSaves(int threads) : most_(static_cast<std::size_t>(std::max(0, threads))) {
    installed.store(this);
}

DeferredSaves::~DeferredSaves() {
    installed.store(nullptr);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
    // Without threads, what was never awaited is finished here.
    for (Save& save : saves_) {
        if (!save.started) {
            save.finish();
        }
    }
}

DeferredSaves* DeferredSaves::Current() {
    return installed.load();
}

void DeferredSaves::Add(const std::string& target, std::function<std::string()> finish) {
    {
        std::lock_guard lock(mutex_);
        saves_.push_back(Save{++added_, target, std::move(finish), false, false, {}});
        // Threads start as they are needed: a lone document's save needs one at most.
        if (idle_ == 0 && threads_.size() < most_) {
            threads_.emplace_back([this] { work(); });
        }
    }
    queued_.notify_one();
}

std::string DeferredSaves::Await(const std::string& target) {
    std::unique_lock lock(mutex_);
    const auto find = [&] {
        return std::find_if(saves_.rbegin(), saves_.rend(),
                            [&](const Save& s) { return s.target == target; });
    };
    if (find() == saves_.rend()) {
        return {};
    }
    std::string failure;
    if (!find()->started) {
        // No thread has begun it: finished here, at once, rather than waited for.
        find()->started = true;
        std::function<std::string()> finish = std::move(find()->finish);
        lock.unlock();
        failure = finish();
        lock.lock();
    } else {
        finished_.wait(lock, [&] { return find()->done; });
        failure = std::move(find()->failure);
    }
    saves_.erase(std::prev(find().base()));
    return failure;
}

void DeferredSaves::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto next = [&] {
            return std::find_if(saves_.begin(), saves_.end(),
                                [](const Save& s) { return !s.started; });
        };
        // Whatever is queued is finished before the threads stop.
        ++idle_;
        queued_.wait(lock, [&] { return stopping_ || next() != saves_.end(); });
        --idle_;
        auto save = next();
        if (save == saves_.end()) {
            return;
        }
        save->started = true;
        std::function<std::string()> finish = std::move(save->finish);
        const std::uint64_t number = save->number;
        lock.unlock();
        std::string failure = finish();
        lock.lock();
        // The queue may have changed meanwhile: the save is found again by its number.
        for (Save& s : saves_) {
            if (s.number == number) {
                s.done = true;
                s.failure = std::move(failure);
                break;
            }
        }
        finished_.notify_all();
    }
}

}  // namespace orrindale
