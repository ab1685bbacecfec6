// Reads one document in the reader worker and returns its pages, or fails with one
// AutomationError whose description names the file and says what is wrong with it. Each calling
// thread keeps a worker of its own for the documents that follow, replaced only after
// it failed, so calls from several threads at once are safe.
#pragma once

#include <cstdint>
#include <string>

#include "office/publisher/publisher_server.h"
#include "office/shape_codec.h"

namespace orrindale::office {

// Documents one worker reads before a fresh one takes over, so whatever libmspub leaks per
// document stays bounded (none was measured over 4,000 documents; the restart costs one start).
inline constexpr std::uint64_t kDocumentsPerReaderWorker = 1000;

ShapeDocument LoadPublisherDocument(const std::string& path, const PublisherOptions& options);

}  // namespace orrindale::office
