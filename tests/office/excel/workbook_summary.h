// A workbook's content as text, for comparing two workbooks written from the same document: the
// sheets in order with their names, the cell texts with their places, and each drawing object's
// kind and anchor, and the text boxes' texts.
#pragma once

#include <string>

namespace orrindale::office::excel::testing {

std::string SummarizeWorkbook(const std::string& path);

}  // namespace orrindale::office::excel::testing
