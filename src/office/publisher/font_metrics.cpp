/*
 * Picks, for a font family and style, the font file whose metrics stand in for it, lists the
 * folders such files are looked for in, and gives the size-only estimate used where no file is
 * found. Family names are matched case-blind by substring, in a fixed order of checks.
 */
#include "office/publisher/font_metrics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "support/program_folder.h"

namespace orrindale::office {
namespace {

// Each byte goes to tolower as unsigned char, so bytes above 127 never reach it as negative
// values.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A size of zero or below means none was set, so the default size is used.
double sizeOf(const TextRun& run) {
    return run.sizePt > 0 ? run.sizePt : kDefaultTextSizePt;
}

}  // namespace

std::string FontFileFor(std::string_view family, bool bold, bool italic) {
    const std::string name = lowered(family);
    // Families set like a typewriter, narrow, or with serifs; all others like Arial.
    static constexpr std::array kMono = {"courier", "mono",           "consol", "typewriter",
                                         "fixed",   "lucida console", "andale"};
    static constexpr std::array kSerif = {
        "times",      "roman",    "georgia",     "garamond", "book antiqua", "century",
        "bodoni",     "palatino", "baskerville", "caslon",   "minion",       "cambria",
        "bembo",      "didot",    "perpetua",    "rockwell", "goudy",        "bookman",
        "constantia", "cooper",   "schoolbook",  "serif"};
    std::string base = "LiberationSans";
    // Calibri and Cambria are checked first, so "cambria" gets Caladea before the serif list can
    // claim it; "calibri light" also matches through its trailing space.
    if (name == "calibri" || contains(name, "calibri ")) {
        base = "Carlito";
    } else if (name == "cambria" || contains(name, "cambria ")) {
        base = "Caladea";
    } else if (std::any_of(kMono.begin(), kMono.end(),
                           [&](const char* part) { return contains(name, part); })) {
        base = "LiberationMono";
    } else if (contains(name, "narrow") || contains(name, " cond")) {
        base = "LiberationSansNarrow";  // condensed faces are measured by their width first
    } else if (!contains(name, "sans") &&
               std::any_of(kSerif.begin(), kSerif.end(),
                           [&](const char* part) { return contains(name, part); })) {
        base = "LiberationSerif";
    }
    const char* style = bold && italic ? "BoldItalic"
                        : bold         ? "Bold"
                        : italic       ? "Italic"
                                       : "Regular";
    return base + "-" + style + ".ttf";
}

std::vector<std::filesystem::path> FontFolders() {
    // The program's own folder comes first, ahead of the system folders.
    std::vector<std::filesystem::path> folders{ProgramFolder() / "fonts"};
#ifndef _WIN32
    for (const char* folder :
         {"/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2",
          "/usr/share/fonts/truetype/crosextra"}) {
        folders.emplace_back(folder);
    }
#endif
    return folders;
}

double EstimatedMetrics::advance(const TextRun& run, char32_t c) {
    // For a 12 pt run a letter advances 6 pt, a space 3 pt, and a line takes 14.4 pt.
    return (c == U' ' ? 0.25 : 0.5) * sizeOf(run);
}

double EstimatedMetrics::lineHeight(const TextRun& run) {
    return 1.2 * sizeOf(run);
}

}  // namespace orrindale::office
