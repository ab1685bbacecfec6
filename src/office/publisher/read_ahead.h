// Reading documents ahead: while the caller works on one document, background threads already
// read the next ones (each through its own reader worker), so that a batch uses every core for
// the expensive part, reading and decoding, while everything else stays in list order on the
// caller's thread. The caller asks for the documents in list order and gets exactly what
// reading each one on its own thread would have given: its pages, or the same failure.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "office/shape_codec.h"
#include "support/path_list.h"

namespace orrindale::office {

class ReadAhead {
  public:
    using Reader = std::function<ShapeDocument(const std::string& path)>;

    // Starts `threads` threads on the documents of `paths` marked in `expected` (all of them
    // when it is empty), in order; at most `window` documents are read and not yet taken at any
    // time, which bounds the memory they hold. The list is shared with the caller, not copied.
    ReadAhead(std::shared_ptr<const PathList> paths, std::vector<bool> expected, int threads,
              Reader read, std::size_t window);
    ReadAhead(std::vector<std::string> paths, int threads, Reader read, std::size_t window);
    // Stops the threads once their current documents are read; what they read is dropped.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The pages of `path`, or its failure thrown: the next listed document of that name among
    // those the threads have reached since the previous take (documents passed over are
    // dropped). Any other path is read on the caller's thread.
    ShapeDocument take(const std::string& path);

  private:
    struct Entry {
        std::optional<ShapeDocument> document;
        std::exception_ptr failure;
        bool done = false;
    };
    void work();
    // Moves next_ to the next expected document at or after the cursor.
    void advance();

    std::shared_ptr<const PathList> paths_;
    std::vector<bool> expected_;
    Reader read_;
    std::size_t window_;
    std::mutex mutex_;
    // Each wakes only those who wait for it: a wake-up costs a context switch, often on another
    // core, and a batch of small documents has several per document already.
    std::condition_variable room_;      // for the threads: a document may be begun
    std::condition_variable finished_;  // for the caller: the document it waits for is read
    std::size_t awaited_ = kNone;       // the document the caller waits for
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The documents begun and neither taken nor passed over, by their place in the list: only
    // these hold anything, so a long list costs no more than its names.
    std::map<std::size_t, Entry> begun_;
    std::size_t next_ = 0;    // the next document a thread starts on
    std::size_t cursor_ = 0;  // the first document not yet taken or passed over
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orrindale::office
