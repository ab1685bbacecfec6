/*
 * Hides the two summary-information streams from every lookup, whether by name or by id, and
 * passes everything else to the wrapped stream unchanged. A hidden stream reports as absent and
 * comes back as null; a null name is never hidden.
 */
#include "office/publisher/metadata_free_stream.h"

#include <string_view>

namespace orrindale::office {

bool MetadataFreeStream::isHidden(const char* name) {
    if (name == nullptr) {
        return false;
    }
    std::string_view n(name);
    return n == "\005SummaryInformation" || n == "\005DocumentSummaryInformation";
}

bool MetadataFreeStream::existsSubStream(const char* name) {
    return !isHidden(name) && inner_.existsSubStream(name);
}

librevenge::RVNGInputStream* MetadataFreeStream::getSubStreamByName(const char* name) {
    return isHidden(name) ? nullptr : inner_.getSubStreamByName(name);
}

librevenge::RVNGInputStream* MetadataFreeStream::getSubStreamById(unsigned id) {
    return isHidden(inner_.subStreamName(id)) ? nullptr : inner_.getSubStreamById(id);
}

}  // namespace orrindale::office
