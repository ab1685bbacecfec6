// pub2xls --inspect: opens each document through `Publisher.Application`, as the conversion
// does, and prints per page the shapes the server offers (type, box in points, text, nesting).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace orrindale::pub2xls {

// Prints every document; a document that fails to open is reported on `errors` and the others
// still run. Answers the number of documents that failed.
int InspectDocuments(const std::vector<std::string>& paths, std::ostream& out,
                     std::ostream& errors);

}  // namespace orrindale::pub2xls
