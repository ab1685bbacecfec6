// A view of a document that hides its two summary-information streams.
//
// libmspub reads the document properties before the pages, and a short or malformed property
// stream makes the whole parse fail although the pages are fine. Reading a second time through
// this view gets the pages; only the title and author are lost, which Publisher's shapes do not
// need anyway.
#pragma once

#include <librevenge-stream/librevenge-stream.h>

namespace orrindale::office {

class MetadataFreeStream final : public librevenge::RVNGInputStream {
  public:
    explicit MetadataFreeStream(librevenge::RVNGInputStream& inner) : inner_(inner) {}

    bool isStructured() override { return inner_.isStructured(); }
    unsigned subStreamCount() override { return inner_.subStreamCount(); }
    const char* subStreamName(unsigned id) override { return inner_.subStreamName(id); }
    bool existsSubStream(const char* name) override;
    librevenge::RVNGInputStream* getSubStreamByName(const char* name) override;
    librevenge::RVNGInputStream* getSubStreamById(unsigned id) override;
    const unsigned char* read(unsigned long numBytes, unsigned long& numBytesRead) override {
        return inner_.read(numBytes, numBytesRead);
    }
    int seek(long offset, librevenge::RVNG_SEEK_TYPE seekType) override {
        return inner_.seek(offset, seekType);
    }
    long tell() override { return inner_.tell(); }
    bool isEnd() override { return inner_.isEnd(); }

    static bool isHidden(const char* name);

  private:
    librevenge::RVNGInputStream& inner_;
};

}  // namespace orrindale::office
