// Drives Excel.Application the way the page transfer does: a new workbook, one sheet per page,
// each page pasted through the clipboard, then SaveAs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/shapes.h"

namespace orrindale::office::excel::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void saveThroughExcel(const std::vector<ShapeClip>& pages, const std::string& target);

}  // namespace orrindale::office::excel::testing
