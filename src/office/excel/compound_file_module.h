// The compound-file container of a workbook, built with libgsf in the module
// orrindale-compound-file.so (loaded when the first workbook is saved; see office/lazy_module.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrindale::office::excel {

struct CompoundFileBuilder {
    // A compound file holding the pieces, in order, as its `Workbook` stream; each piece is freed
    // once it is in the file. Null when it could not be built. Freed with `release`.
    void* (*build)(std::vector<std::vector<std::uint8_t>>& workbookPieces);
    const std::uint8_t* (*data)(const void* file);
    std::size_t (*size)(const void* file);
    void (*release)(void* file);
};

}  // namespace orrindale::office::excel

// The module's one exported function.
extern "C" const orrindale::office::excel::CompoundFileBuilder* orrindale_compound_file_builder();
