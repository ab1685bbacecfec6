#include "pub_file.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "contents_stream.h"
#include "publisher1_file.h"

namespace orrindale::pubwriter {

namespace {

// The class id Publisher stamps on the root storage of its documents.
constexpr guint8 kPublisherClassId[16] = {0x01, 0x12, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what, GError* error) {
    std::string message = "cannot write " + path.string() + ": " + what;
    if (error != nullptr) {
        message += std::string(" (") + error->message + ")";
        g_error_free(error);
    }
    throw std::runtime_error(message);
}

}  // namespace

void writeCompoundFile(const std::vector<std::uint8_t>& contents,
                       const std::filesystem::path& path) {
    gsf_init();
    GError* error = nullptr;
    // The stdio sink writes to a temporary file and renames it over `path` when closed.
    GPtr<GsfOutput> sink(gsf_output_stdio_new(path.c_str(), &error));
    if (!sink) {
        fail(path, "cannot create the file", error);
    }
    GPtr<GsfOutfile> storage(gsf_outfile_msole_new(sink.get()));
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(storage.get()), kPublisherClassId);

    GPtr<GsfOutput> stream(gsf_outfile_new_child(storage.get(), "Contents", FALSE));
    const bool written = stream &&
                         gsf_output_write(stream.get(), contents.size(), contents.data()) &&
                         gsf_output_close(stream.get());
    if (!written) {
        // A sink with an error removes its temporary file instead of replacing `path`.
        gsf_output_set_error(sink.get(), 0, "incomplete document");
    }
    // Closing the compound file also closes (and renames) the sink.
    const bool closed = gsf_output_close(GSF_OUTPUT(storage.get()));
    if (!gsf_output_is_closed(sink.get())) {
        gsf_output_close(sink.get());
    }
    if (!written || !closed) {
        const GError* sinkError = gsf_output_error(sink.get());
        fail(path, sinkError != nullptr ? sinkError->message : "writing the document failed",
             nullptr);
    }
}

namespace {

// A document that is one block of bytes, not a compound file.
void writePlainFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path) {
    GError* error = nullptr;
    // The stdio sink writes to a temporary file and renames it over `path` when closed.
    GPtr<GsfOutput> sink(gsf_output_stdio_new(path.c_str(), &error));
    if (!sink) {
        fail(path, "cannot create the file", error);
    }
    if (!gsf_output_write(sink.get(), bytes.size(), bytes.data())) {
        gsf_output_set_error(sink.get(), 0, "incomplete document");
    }
    const bool closed = gsf_output_close(sink.get());
    if (!closed) {
        const GError* sinkError = gsf_output_error(sink.get());
        fail(path, sinkError != nullptr ? sinkError->message : "writing the document failed",
             nullptr);
    }
}

}  // namespace

void writePubFile(const Document& document, const std::filesystem::path& path) {
    if (document.layout() == Layout::Publisher1) {
        gsf_init();
        writePlainFile(buildPublisher1File(document), path);
        return;
    }
    writeCompoundFile(buildContentsStream(document), path);
}

}  // namespace orrindale::pubwriter
