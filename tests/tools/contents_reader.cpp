/*
 * Opens a file as an OLE compound document with libgsf, copies out its Contents stream and walks
 * the chunk table in those bytes. A failure at any opening step gives an empty result rather than
 * an exception.
 */
#include "tools/contents_reader.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <stdexcept>

namespace orrindale::testing {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// These are little-endian reads. vector::at throws std::out_of_range when a value runs past the
// end, which is how a cut stream shows.
std::uint16_t u16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return u16At(bytes, at) | (static_cast<std::uint32_t>(u16At(bytes, at + 2)) << 16);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readContentsStream(const std::string& path) {
    gsf_init();
    GError* error = nullptr;
    GPtr<GsfInput> file(gsf_input_stdio_new(path.c_str(), &error));
    if (!file) {
        g_clear_error(&error);
        return std::nullopt;
    }
    GPtr<GsfInfile> storage(gsf_infile_msole_new(file.get(), &error));
    if (!storage) {
        g_clear_error(&error);
        return std::nullopt;
    }
    GPtr<GsfInput> stream(gsf_infile_child_by_name(storage.get(), "Contents"));
    if (!stream) {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(gsf_input_size(stream.get()));
    std::vector<std::uint8_t> bytes(size);
    if (size > 0 && gsf_input_read(stream.get(), size, bytes.data()) == nullptr) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<Chunk> listChunks(const std::vector<std::uint8_t>& contents) {
    // The table's offset is read at 0x16. The table holds a two-byte count, then that many entries
    // of ten bytes each, and the first two bytes of each entry are not read. For i = 3 the entry
    // starts at table + 32 and its offset field at table + 38.
    const std::size_t table = u32At(contents, 0x16);
    const std::uint16_t count = u16At(contents, table);
    std::vector<Chunk> chunks;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = table + 2 + 10 * i;
        Chunk chunk;
        chunk.id = u16At(contents, entry + 2);
        chunk.parent = u16At(contents, entry + 4);
        chunk.offset = u32At(contents, entry + 6);
        chunk.type = u16At(contents, chunk.offset);
        chunks.push_back(chunk);
    }
    return chunks;
}

}  // namespace orrindale::testing
