#include "office/publisher/read_ahead.h"

#include <algorithm>
#include <utility>

namespace orrindale::office {

ReadAhead::ReadAhead(std::shared_ptr<const PathList> paths, std::vector<bool> expected, int threads,
                     Reader read, std::size_t window)
    : paths_(std::move(paths)),
      expected_(std::move(expected)),
      read_(std::move(read)),
      window_(std::max<std::size_t>(1, window)) {
    expected_.resize(paths_->size(), expected_.empty());
    advance();
    const std::size_t count = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(1, threads)),
        static_cast<std::size_t>(std::count(expected_.begin(), expected_.end(), true)));
    for (std::size_t i = 0; i < count; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

ReadAhead::ReadAhead(std::vector<std::string> paths, int threads, Reader read, std::size_t window)
    : ReadAhead(std::make_shared<const PathList>(paths), {}, threads, std::move(read), window) {}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

void ReadAhead::advance() {
    next_ = std::max(next_, cursor_);
    while (next_ < expected_.size() && !expected_[next_]) {
        ++next_;
    }
}

void ReadAhead::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        room_.wait(lock, [this] {
            advance();
            return stopping_ || next_ >= paths_->size() || next_ < cursor_ + window_;
        });
        // With every document begun, the thread ends, and its reader worker with it: the
        // worker's end is then waited for here, while the caller still works on the last
        // documents, rather than at the very end.
        if (stopping_ || next_ >= paths_->size()) {
            return;
        }
        const std::size_t i = next_++;
        begun_.emplace(i, Entry{});
        const std::string path = (*paths_)[i];
        lock.unlock();
        std::optional<ShapeDocument> document;
        std::exception_ptr failure;
        try {
            document = read_(path);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Passed over meanwhile: what was read is dropped.
        if (auto entry = begun_.find(i); entry != begun_.end()) {
            entry->second.document = std::move(document);
            entry->second.failure = failure;
            entry->second.done = true;
        }
        if (awaited_ == i) {
            finished_.notify_one();
        }
    }
}

ShapeDocument ReadAhead::take(const std::string& path) {
    std::unique_lock lock(mutex_);
    // Only as far as the threads have got: a document further on is as quickly read here,
    // and a long list is not searched for each name it does not hold.
    const PathList& paths = *paths_;
    const std::size_t end = std::min(paths.size(), std::max(next_, cursor_) + window_);
    std::size_t found = cursor_;
    while (found < end && paths[found] != path) {
        ++found;
    }
    if (found == end) {
        lock.unlock();
        return read_(path);
    }
    begun_.erase(begun_.begin(), begun_.lower_bound(found));
    const bool passedOver = found > cursor_;
    cursor_ = found + 1;
    // The window moved on by one place, or by more when documents were passed over.
    if (passedOver) {
        room_.notify_all();
    } else {
        room_.notify_one();
    }
    const auto entry = begun_.find(found);
    // A document no thread has started on yet is read here rather than waited for.
    if (entry == begun_.end()) {
        lock.unlock();
        return read_(path);
    }
    awaited_ = found;
    finished_.wait(lock, [&] { return entry->second.done; });
    awaited_ = kNone;
    std::exception_ptr failure = std::move(entry->second.failure);
    std::optional<ShapeDocument> document = std::move(entry->second.document);
    begun_.erase(entry);
    lock.unlock();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*document);
}

}  // namespace orrindale::office
