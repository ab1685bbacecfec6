// What the reader worker writes on its standard output: one status byte, then for a document
// its encoded shape model (office/shape_codec.h), otherwise a short detail text.
#pragma once

namespace orrindale::office::reader_protocol {

inline constexpr char kDocument = 'D';
inline constexpr char kMissing = 'M';
inline constexpr char kUnreadable = 'R';
inline constexpr char kFolder = 'F';
inline constexpr char kEmpty = 'E';
inline constexpr char kNotPublisher = 'N';
inline constexpr char kOldVersion = 'V';   // a Publisher version too old to be read
inline constexpr char kTooComplex = 'X';   // the model cannot be encoded (groups nested too deeply)
inline constexpr char kOutOfMemory = 'O';  // an allocation failed under the memory limit

// Exit status of a worker that was started wrongly (bad arguments).
inline constexpr int kUsageExit = 64;

}  // namespace orrindale::office::reader_protocol
