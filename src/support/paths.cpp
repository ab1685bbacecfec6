#include "support/paths.h"

namespace orrindale {

namespace {

// One left-to-right pass replacing every non-overlapping pair of separators by one, so a run
// of n separators becomes ceil(n/2).
std::string collapsePairs(std::string_view text, char sep) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep) {
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string GetParentFolder(std::string_view path, PathStyle style) {
    std::size_t pos = path.rfind(Separator(style));
    if (pos == std::string_view::npos) {
        return {};
    }
    return std::string(path.substr(0, pos + 1));
}

std::string GetFileName(std::string_view path, PathStyle style) {
    std::size_t pos = path.rfind(Separator(style));
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string StripExtension(std::string_view name) {
    std::size_t pos = name.rfind('.');
    // A dot at the very start (position 1) is a hidden-style name, not an extension.
    if (pos == std::string_view::npos || pos == 0) {
        return std::string(name);
    }
    return std::string(name.substr(0, pos));
}

std::string FixDoubleBackslashes(std::string_view path, PathStyle style) {
    const char sep = Separator(style);
    if (path.empty() || path.front() != sep) {
        return collapsePairs(path, sep);
    }
    std::size_t k = path.find_first_not_of(sep, 1);
    std::string_view rest = k == std::string_view::npos ? std::string_view{} : path.substr(k);
    // Windows: a leading run means a network path, which begins with exactly two backslashes.
    // POSIX has no such prefix: a leading run is the root and collapses to one.
    std::string prefix(style == PathStyle::Windows ? 2 : 1, sep);
    return prefix + collapsePairs(rest, sep);
}

bool ListHasItem(const FileListItems& list, std::string_view text) {
    bool found = false;
    const int count = list.Count();
    for (int i = 1; i <= count; ++i) {
        if (list.Text(i) == text) {
            found = true;
        }
    }
    return found;
}

}  // namespace orrindale
