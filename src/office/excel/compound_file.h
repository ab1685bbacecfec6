// The compound file around a workbook: a version-3 compound file (512-byte sectors) holding one
// stream, `Workbook`. Written by the program itself on every system, so a workbook is the same
// file whichever system saved it, and every byte of it is either the stream's or a zero or free
// marker the format defines: nothing from the process's memory can reach the file.
#pragma once

#include <cstdint>
#include <vector>

namespace orrindale::office::excel {

// The compound file holding the pieces, in order, as its `Workbook` stream. Each piece is freed
// once it is copied, so the stream and the file are not both held whole. Throws SaveError when
// the stream is larger than the format allows.
std::vector<std::uint8_t> compoundFile(std::vector<std::vector<std::uint8_t>>& workbookPieces);
std::vector<std::uint8_t> compoundFile(const std::vector<std::uint8_t>& workbookStream);

}  // namespace orrindale::office::excel
