/*
 * Writes Publisher documents to disk through libgsf, either as a compound file whose one
 * `Contents` stream holds the built bytes or, for the Publisher 1.0 layout, as a single plain
 * block of bytes. writePubFile picks the route. writeCompoundFile and writePlainFile each open a
 * stdio sink, and both routes end by closing that sink, so the output replaces the target only
 * when it is complete. rewriteCompoundFile copies an existing compound file storage by storage,
 * swapping in given bytes for named streams and keeping the source's class id. Every public path
 * calls gsf_init before making gsf objects, and failures leave through fail as std::runtime_error.
 */
#include "pub_file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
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

// Deleter for GPtr; std::unique_ptr skips the deleter for a null pointer, so a failed gsf
// constructor leaves nothing to release.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Takes ownership of `error` and frees it once its text is in the message, so callers pass the
// GError from the failed gsf call directly, or null.
[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what, GError* error) {
    std::string message = "cannot write " + path.string() + ": " + what;
    if (error != nullptr) {
        message += std::string(" (") + error->message + ")";
        g_error_free(error);
    }
    throw std::runtime_error(message);
}

// A compound file being written to `path`: the stdio sink writes to a temporary file and
// renames it over `path` when closed.
struct CompoundOutput {
    // Declared before `storage`, so members are destroyed in reverse order and the storage's
    // reference is dropped before the sink's.
    GPtr<GsfOutput> sink;
    GPtr<GsfOutfile> storage;
};

CompoundOutput openCompoundFile(const std::filesystem::path& path, const guint8* classId) {
    GError* error = nullptr;
    CompoundOutput out;
    // On failure gsf returns null and fills `error`, which fail then frees.
    out.sink.reset(gsf_output_stdio_new(path.c_str(), &error));
    if (!out.sink) {
        fail(path, "cannot create the file", error);
    }
    out.storage.reset(gsf_outfile_msole_new(out.sink.get()));
    // The class id goes onto the root storage before any child is added; rewriteCompoundFile
    // passes the source's id here so a copy keeps it.
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.storage.get()), classId);
    return out;
}

// Closes the file; when not all was `written`, the temporary file goes instead of replacing
// `path`, and either way a failure throws.
void closeCompoundFile(CompoundOutput& out, bool written, const std::filesystem::path& path) {
    if (!written) {
        // Set before either close below, so the sink is already in error when it closes.
        gsf_output_set_error(out.sink.get(), 0, "incomplete document");
    }
    // Closing the compound file also closes (and renames) the sink.
    const bool closed = gsf_output_close(GSF_OUTPUT(out.storage.get()));
    // Closes the sink here when closing the storage did not, so it is never left open.
    if (!gsf_output_is_closed(out.sink.get())) {
        gsf_output_close(out.sink.get());
    }
    if (!written || !closed) {
        // The sink's error, when present, is either the "incomplete document" text set above or
        // one gsf recorded while writing or closing.
        const GError* sinkError = gsf_output_error(out.sink.get());
        fail(path, sinkError != nullptr ? sinkError->message : "writing the document failed",
             nullptr);
    }
}

}  // namespace

void writeCompoundFile(const std::vector<std::uint8_t>& contents,
                       const std::filesystem::path& path) {
    // Each public entry calls gsf_init itself, so callers need no setup.
    gsf_init();
    CompoundOutput out = openCompoundFile(path, kPublisherClassId);
    // FALSE makes `Contents` a stream rather than a storage; it is the root's only child.
    GPtr<GsfOutput> stream(gsf_outfile_new_child(out.storage.get(), "Contents", FALSE));
    // Short-circuits: a missing stream skips the write, and a failed write skips closing the
    // stream. Any false result makes closeCompoundFile discard the output and throw.
    const bool written = stream &&
                         gsf_output_write(stream.get(), contents.size(), contents.data()) &&
                         gsf_output_close(stream.get());
    closeCompoundFile(out, written, path);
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
    // A failed write puts an error on the sink before it is closed, which keeps the truncated
    // temporary file from replacing `path`.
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

namespace {

// Copies every child of `from` into `to`, storages by recursion (a document has few levels).
bool copyStorage(GsfInfile* from, GsfOutfile* to, const std::string& prefix,
                 const std::map<std::string, std::string>& replaced) {
    // Children are visited by index and recreated under the same names, so the copy keeps the
    // source's order. Each child is closed before the next one is opened.
    for (int i = 0; i < gsf_infile_num_children(from); ++i) {
        const char* name = gsf_infile_name_by_index(from, i);
        GPtr<GsfInput> child(gsf_infile_child_by_index(from, i));
        if (name == nullptr || !child) {
            return false;
        }
        // `prefix` carries the parent storages: under "Escher/" the child EscherStm becomes
        // "Escher/EscherStm", the key looked up in `replaced`.
        const std::string path = prefix + name;
        // A child counts as a storage only when it is an infile with a non-negative child count;
        // anything else is copied as a stream.
        const bool storage =
            GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        GPtr<GsfOutput> copy(gsf_outfile_new_child(to, name, storage ? TRUE : FALSE));
        if (!copy) {
            return false;
        }
        if (storage) {
            if (!copyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(copy.get()), path + "/",
                             replaced)) {
                return false;
            }
        } else if (const auto it = replaced.find(path); it != replaced.end()) {
            // A replaced stream gets the mapped string's bytes whatever its own size, and its
            // original content is never read.
            if (!gsf_output_write(copy.get(), it->second.size(),
                                  reinterpret_cast<const guint8*>(it->second.data()))) {
                return false;
            }
        } else {
            // An unreplaced stream is read whole into memory and written in one call; an empty
            // stream skips both and is only created and closed.
            const auto size = static_cast<std::size_t>(gsf_input_size(child.get()));
            std::vector<guint8> bytes(size);
            if (size > 0 && (gsf_input_read(child.get(), size, bytes.data()) == nullptr ||
                             !gsf_output_write(copy.get(), size, bytes.data()))) {
                return false;
            }
        }
        // A failed close of any child stops the whole copy, and the false result reaches
        // closeCompoundFile.
        if (!gsf_output_close(copy.get())) {
            return false;
        }
    }
    return true;
}

}  // namespace

void rewriteCompoundFile(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::map<std::string, std::string>& replaced) {
    gsf_init();
    GError* error = nullptr;
    // Errors name `target` as the file that cannot be written and carry the source problem in the
    // detail.
    GPtr<GsfInput> input(gsf_input_stdio_new(source.c_str(), &error));
    if (!input) {
        fail(target, "cannot read " + source.string(), error);
    }
    GPtr<GsfInfile> from(gsf_infile_msole_new(input.get(), &error));
    if (!from) {
        fail(target, source.string() + " is no compound file", error);
    }
    guint8 classId[16] = {};
    // The id read from the source root is the one stamped on the target root.
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from.get()), classId);
    CompoundOutput out = openCompoundFile(target, classId);
    // copyStorage runs before the close, and its result decides whether the target is renamed into
    // place or discarded with an error.
    closeCompoundFile(out, copyStorage(from.get(), out.storage.get(), "", replaced), target);
}

void writePubFile(const Document& document, const std::filesystem::path& path) {
    // Publisher 1.0 output is one block of bytes, so it bypasses the compound file and calls
    // gsf_init here, since writePlainFile does not.
    if (document.layout() == Layout::Publisher1) {
        gsf_init();
        writePlainFile(buildPublisher1File(document), path);
        return;
    }
    // Other layouts put the built Contents stream in a compound file; an exception while building
    // the bytes leaves before any file is opened.
    writeCompoundFile(buildContentsStream(document), path);
}

}  // namespace orrindale::pubwriter
