#include "office/publisher/read_ahead.h"

#include <algorithm>
#include <utility>

namespace orrindale::office {

ReadAhead::ReadAhead(std::vector<std::string> paths, int threads, Reader read, std::size_t window)
    : read_(std::move(read)), window_(std::max<std::size_t>(1, window)) {
    entries_.reserve(paths.size());
    for (std::string& path : paths) {
        entries_.push_back(Entry{std::move(path), {}, {}, false, false});
    }
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(1, threads)), entries_.size());
    for (std::size_t i = 0; i < count; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

void ReadAhead::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] {
            return stopping_ || (next_ < entries_.size() && next_ < cursor_ + window_);
        });
        if (stopping_) {
            return;
        }
        const std::size_t i = next_++;
        if (entries_[i].dropped) {
            continue;
        }
        const std::string path = entries_[i].path;
        lock.unlock();
        std::optional<ShapeDocument> document;
        std::exception_ptr failure;
        try {
            document = read_(path);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        Entry& entry = entries_[i];
        if (!entry.dropped) {
            entry.document = std::move(document);
            entry.failure = failure;
        }
        entry.done = true;
        changed_.notify_all();
    }
}

ShapeDocument ReadAhead::take(const std::string& path) {
    std::unique_lock lock(mutex_);
    // Only as far as the threads have got: a document further on is as quickly read here,
    // and a long list is not searched for each name it does not hold.
    const std::size_t end = std::min(entries_.size(), std::max(next_, cursor_) + window_);
    std::size_t found = cursor_;
    while (found < end && entries_[found].path != path) {
        ++found;
    }
    if (found == end) {
        lock.unlock();
        return read_(path);
    }
    for (std::size_t i = cursor_; i < found; ++i) {
        entries_[i].dropped = true;
        entries_[i].document.reset();
        entries_[i].failure = nullptr;
    }
    cursor_ = found + 1;
    changed_.notify_all();
    // A document no thread has started on yet is read here rather than waited for.
    if (found >= next_) {
        entries_[found].dropped = true;
        lock.unlock();
        return read_(path);
    }
    changed_.wait(lock, [&] { return entries_[found].done; });
    Entry& entry = entries_[found];
    std::exception_ptr failure = std::exchange(entry.failure, nullptr);
    std::optional<ShapeDocument> document = std::exchange(entry.document, std::nullopt);
    lock.unlock();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*document);
}

}  // namespace orrindale::office
