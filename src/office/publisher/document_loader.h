// Runs the reader worker on one document and returns its pages, or fails with one
// AutomationError whose description names the file and says what is wrong with it.
#pragma once

#include <string>

#include "office/publisher/publisher_server.h"
#include "office/shape_codec.h"

namespace orrindale::office {

ShapeDocument LoadPublisherDocument(const std::string& path, const PublisherOptions& options);

}  // namespace orrindale::office
