/*
 * Reads a --files-from list, either from a file or from standard input. ReadDocumentList loads the
 * whole source into memory, and SplitDocumentList then cuts it into names, which are appended to
 * the caller's PathList.
 */
#include "document_list.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace orrindale::pub2xls {

void SplitDocumentList(const std::string& data, PathList& names) {
    // A single NUL anywhere switches the whole list to NUL separation, and line breaks and CRs
    // then stay inside names.
    const bool nulSeparated = data.find('\0') != std::string::npos;
    const char separator = nulSeparated ? '\0' : '\n';
    std::size_t start = 0;
    // The `<=` also takes the piece after the last separator: "a\nb" gives a and b, while "a\n"
    // leaves an empty last piece that is dropped.
    while (start <= data.size()) {
        std::size_t end = data.find(separator, start);
        if (end == std::string::npos) {
            end = data.size();
        }
        std::string_view name(data.data() + start, end - start);
        // Only in line mode is a trailing CR removed, so CR LF lists give the same names as LF
        // lists.
        if (!nulSeparated && name.ends_with('\r')) {
            name.remove_suffix(1);
        }
        if (!name.empty()) {
            names.push_back(name);
        }
        start = end + 1;
    }
}

bool ReadDocumentList(const std::string& source, PathList& names, std::string& error) {
    std::string data;
    if (source == "-") {
#ifdef _WIN32
        ::_setmode(::_fileno(stdin), _O_BINARY);  // a NUL or CR must arrive as it was sent
#endif
        std::ostringstream all;
        all << std::cin.rdbuf();
        data = all.str();
        if (std::cin.bad()) {
            error = "standard input could not be read";
            return false;
        }
    } else {
        const std::filesystem::path path(std::u8string(source.begin(), source.end()));
        std::error_code ec;
        // When the check itself fails, `ec` absorbs the error and the path is treated as a file,
        // so the open below reports it.
        if (std::filesystem::is_directory(path, ec)) {
            error = source + " is a folder, not a list of names";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = source + " could not be read (" + std::strerror(errno) + ")";
            return false;
        }
        char buffer[65536];
        // The last, short block makes read fail but still sets gcount, so its bytes are appended
        // before the loop ends.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            data.append(buffer, static_cast<std::size_t>(in.gcount()));
        }
        if (in.bad()) {
            error = source + " could not be read";
            return false;
        }
    }
    SplitDocumentList(data, names);
    return true;
}

}  // namespace orrindale::pub2xls
