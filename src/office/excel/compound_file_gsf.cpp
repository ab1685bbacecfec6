// The module orrindale-compound-file.so: a workbook's compound file, built by libgsf in memory.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <mutex>

#include "office/excel/compound_file_module.h"

namespace orrindale::office::excel {

namespace {

// Writes each piece, in order, into one `Workbook` child stream of a compound file with 512-byte
// big blocks and 64-byte small blocks, held in a memory output. After the first failed write `ok`
// stays false and later pieces are not written, but each piece is still freed. On any failure the
// memory output is closed and unreferenced and null is returned. Otherwise the caller owns the
// result and frees it with `release`.
void* build(std::vector<std::vector<std::uint8_t>>& workbookPieces) {
    static std::once_flag initialised;
    // gsf_init runs once per process, however many workbooks are built.
    std::call_once(initialised, [] { gsf_init(); });
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new_full(memory, 512, 64);
    bool ok = ole != nullptr;
    if (ok) {
        GsfOutput* stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
        ok = stream != nullptr;
        for (auto& piece : workbookPieces) {
            ok = ok && gsf_output_write(stream, piece.size(), piece.data()) != FALSE;
            // Swapping with an empty vector gives back the piece's capacity, which clear() would
            // keep.
            std::vector<std::uint8_t>().swap(piece);
        }
        if (stream != nullptr) {
            ok = gsf_output_close(stream) != FALSE && ok;
            g_object_unref(stream);
        }
        ok = gsf_output_close(GSF_OUTPUT(ole)) != FALSE && ok;
        g_object_unref(ole);
    }
    if (!ok) {
        if (!gsf_output_is_closed(memory)) {
            gsf_output_close(memory);
        }
        g_object_unref(memory);
        return nullptr;
    }
    return memory;
}

const std::uint8_t* data(const void* file) {
    return gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(const_cast<void*>(file)));
}

std::size_t size(const void* file) {
    return static_cast<std::size_t>(gsf_output_size(GSF_OUTPUT(const_cast<void*>(file))));
}

void release(void* file) {
    GsfOutput* memory = GSF_OUTPUT(file);
    if (!gsf_output_is_closed(memory)) {
        gsf_output_close(memory);
    }
    g_object_unref(memory);
}

const CompoundFileBuilder kBuilder{build, data, size, release};

}  // namespace

}  // namespace orrindale::office::excel

extern "C" __attribute__((visibility("default")))
const orrindale::office::excel::CompoundFileBuilder*
orrindale_compound_file_builder() {
    return &orrindale::office::excel::kBuilder;
}
