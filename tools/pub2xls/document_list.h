// pub2xls --files-from: a list of file and folder names, from a file or standard input.
#pragma once

#include <string>

#include "support/path_list.h"

namespace orrindale::pub2xls {

// The names in `data`: separated by NUL when it holds one (names may then hold line breaks),
// by line ends otherwise (LF, CR LF tolerated), appended to `names`. Empty names are left out.
void SplitDocumentList(const std::string& data, PathList& names);

// Reads the list `source` ("-": standard input) and appends its names to `names`. False, with
// `error` set, when it cannot be read.
bool ReadDocumentList(const std::string& source, PathList& names, std::string& error);

}  // namespace orrindale::pub2xls
