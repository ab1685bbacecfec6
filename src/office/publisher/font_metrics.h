// The metrics a story is laid out with: the named font's own where this build reads font files
// (FreeType) and finds one, Publisher's common fonts replaced by metric-compatible ones
// (Liberation Sans, Serif and Mono for Arial, Times New Roman and Courier New, Carlito for
// Calibri, Caladea for Cambria) and any other font by the one of its kind; an estimate where
// no font file is to be had (an average letter half as wide as the font is high).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/publisher/story_layout.h"

namespace orrindale::office {

// The file of the font whose metrics stand for `family` in that style, e.g.
// "LiberationSans-Bold.ttf" for bold Arial.
std::string FontFileFor(std::string_view family, bool bold, bool italic);

// Where the font files are looked for: the program's own fonts folder (the Windows installer
// puts them there), then the Debian packages' folders.
std::vector<std::filesystem::path> FontFolders();

// Widths and line heights estimated from the size alone.
class EstimatedMetrics final : public TextMetrics {
  public:
    double advance(const TextRun& run, char32_t c) override;
    double lineHeight(const TextRun& run) override;
};

// Metrics from the font files in `folders`, estimated for a font whose file is not there.
// Without FreeType in the build, estimated for every font.
std::unique_ptr<TextMetrics> MakeFontMetrics(std::vector<std::filesystem::path> folders);

// Whether this build reads font files.
bool FontFilesRead();

}  // namespace orrindale::office
