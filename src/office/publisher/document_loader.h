// Reads one document in the reader worker and returns its pages, or fails with one
// AutomationError whose description names the file and says what is wrong with it. Each calling
// thread keeps a worker of its own for the documents that follow (on Linux), replaced only after
// it failed, so calls from several threads at once are safe.
#pragma once

#include <string>

#include "office/publisher/publisher_server.h"
#include "office/shape_codec.h"

namespace orrindale::office {

ShapeDocument LoadPublisherDocument(const std::string& path, const PublisherOptions& options);

}  // namespace orrindale::office
