// Read access to the file list's texts, for routines that search it (ListHasItem).
#pragma once

#include <string>

namespace orrindale {

class FileListItems {
public:
    virtual ~FileListItems() = default;
    virtual int Count() const = 0;
    // position 1..Count()
    virtual std::string Text(int position) const = 0;
};

}  // namespace orrindale
