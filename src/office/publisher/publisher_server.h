// `Publisher.Application` on Linux: the project's own automation server for Publisher
// documents. It reads a document in a separate worker process (orrindale-pubreader, with a time
// and a memory limit) and offers the members the page transfer uses: ActiveDocument,
// ViewTwoPageSpread, Open, Pages, Shapes (Count, Item, Range, For Each), Type, Ungroup, Copy,
// Close and Quit, plus a few read-only ones for inspection (Left, Top, Width, Height, Name,
// GroupItems, HasTextFrame, TextFrame.TextRange.Text, PageNumber, and the document's
// PublisherVersion).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/automation.h"
#include "office/shape_codec.h"
#include "support/clipboard.h"

namespace orrindale::office {

// orrindale-pubreader in the folder of the running program (found through /proc/self/exe).
std::string DefaultReaderPath();

struct PublisherOptions {
    std::string workerPath = DefaultReaderPath();
    // Wall-clock time one document may take to read, worker start-up included.
    std::chrono::milliseconds timeLimit{30000};
    // Address space the worker may use.
    std::size_t memoryLimitBytes = std::size_t{1} << 30;
    // Where Open gets a document's pages from instead of reading it itself (a ReadAhead that
    // read it already); it fails as reading would.
    std::function<ShapeDocument(const std::string& path)> read;
    // Told by Open what reading the document noted (pictures left out), on Open's thread.
    // Without it the notes go to standard error, each as "path", note.
    std::function<void(const std::string& path, const std::vector<std::string>& notes)> noted;
};

// The application object. Copy puts shapes on `clipboard`, which must outlive the object.
automation::ObjectRef CreatePublisherApplication(Clipboard& clipboard,
                                                 const PublisherOptions& options = {});

}  // namespace orrindale::office
