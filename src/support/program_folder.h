// Where the running program lives: its helpers (the document reader worker, the modules loaded
// when needed) are installed beside it.
#pragma once

#include <filesystem>

namespace orrindale {

// The folder of the running executable (the current folder if the system cannot say).
std::filesystem::path ProgramFolder();

}  // namespace orrindale
