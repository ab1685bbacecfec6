#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "document.h"

// Writes documents as Publisher files: a compound (OLE2) file holding the `Contents` stream.
namespace orrindale::pubwriter {

// Writes `document` to `path`, replacing an existing file only once the new one is complete.
// Throws std::runtime_error when the file cannot be written and std::invalid_argument when the
// document cannot be stored.
void writePubFile(const Document& document, const std::filesystem::path& path);

// Stores an already built `Contents` stream in a compound file at `path`.
void writeCompoundFile(const std::vector<std::uint8_t>& contents,
                       const std::filesystem::path& path);

// Copies the compound file at `source` to `target` stream by stream, giving each stream named in
// `replaced` (a path such as "Escher/EscherStm") the bytes mapped to it instead of its own.
// Throws std::runtime_error when the source cannot be read or the copy written.
void rewriteCompoundFile(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::map<std::string, std::string>& replaced);

}  // namespace orrindale::pubwriter
