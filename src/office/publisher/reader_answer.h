// What the program makes of the reader worker's answer, on every system: the document, or one
// AutomationError whose description names the file and says what is wrong with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "office/shape_codec.h"

namespace orrindale::office::reader_answer {

[[noreturn]] void Fail(const std::string& description);
std::string Quoted(const std::string& path);
std::string Megabytes(std::size_t bytes);
std::string Seconds(std::chrono::milliseconds ms);

// The complete standard output of a worker that ended normally (exit status 0).
ShapeDocument Interpret(const std::string& path, std::string_view output,
                        std::size_t memoryLimitBytes);

}  // namespace orrindale::office::reader_answer
