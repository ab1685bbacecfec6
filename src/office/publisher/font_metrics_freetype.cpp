// Font metrics from the font files, read with FreeType: each letter's advance as the font's
// horizontal metrics give it (unhinted, unscaled, then scaled to the run's size), and the
// font's own distance between lines.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "office/publisher/font_metrics.h"

namespace orrindale::office {
namespace {

class FreeTypeMetrics final : public TextMetrics {
  public:
    explicit FreeTypeMetrics(std::vector<std::filesystem::path> folders)
        : folders_(std::move(folders)) {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
        }
    }
    ~FreeTypeMetrics() override {
        for (auto& [file, font] : fonts_) {
            if (font.face != nullptr) {
                FT_Done_Face(font.face);
            }
        }
        if (library_ != nullptr) {
            FT_Done_FreeType(library_);
        }
    }
    FreeTypeMetrics(const FreeTypeMetrics&) = delete;
    FreeTypeMetrics& operator=(const FreeTypeMetrics&) = delete;

    double advance(const TextRun& run, char32_t c) override {
        Font* font = fontFor(run);
        if (font == nullptr) {
            return estimated_.advance(run, c);
        }
        auto [at, added] = font->advances.try_emplace(c, 0);
        if (added) {
            FT_Fixed units = 0;
            const FT_UInt glyph = FT_Get_Char_Index(font->face, c);
            if (FT_Get_Advance(font->face, glyph, FT_LOAD_NO_SCALE, &units) != 0) {
                units = font->face->units_per_EM / 2;
            }
            at->second = static_cast<double>(units) / font->face->units_per_EM;
        }
        return at->second * size(run);
    }

    double lineHeight(const TextRun& run) override {
        Font* font = fontFor(run);
        if (font == nullptr) {
            return estimated_.lineHeight(run);
        }
        return static_cast<double>(font->face->height) / font->face->units_per_EM * size(run);
    }

  private:
    struct Font {
        std::vector<unsigned char> bytes;  // the face reads them as long as it lives
        FT_Face face = nullptr;
        std::unordered_map<char32_t, double> advances;  // in ems
    };

    static double size(const TextRun& run) {
        return run.sizePt > 0 ? run.sizePt : kDefaultTextSizePt;
    }

    // The face standing for the run's font, opened once; nullptr where no file is found.
    Font* fontFor(const TextRun& run) {
        const std::string file = FontFileFor(run.font, run.bold, run.italic);
        auto [at, added] = fonts_.try_emplace(file);
        if (added && library_ != nullptr) {
            for (const std::filesystem::path& folder : folders_) {
                // Read from memory: FreeType opens files by narrow name, which on Windows
                // cannot name every folder.
                std::ifstream in(folder / file, std::ios::binary);
                std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
                if (!in.good() && !in.eof()) {
                    continue;
                }
                at->second.bytes = std::move(bytes);
                FT_Face face = nullptr;
                if (!at->second.bytes.empty() &&
                    FT_New_Memory_Face(library_, at->second.bytes.data(),
                                       static_cast<FT_Long>(at->second.bytes.size()), 0,
                                       &face) == 0) {
                    if (face->units_per_EM > 0 && FT_IS_SCALABLE(face)) {
                        at->second.face = face;
                        break;
                    }
                    FT_Done_Face(face);
                }
            }
        }
        return at->second.face != nullptr ? &at->second : nullptr;
    }

    std::vector<std::filesystem::path> folders_;
    FT_Library library_ = nullptr;
    std::map<std::string, Font> fonts_;
    EstimatedMetrics estimated_;
};

}  // namespace

std::unique_ptr<TextMetrics> MakeFontMetrics(std::vector<std::filesystem::path> folders) {
    return std::make_unique<FreeTypeMetrics>(std::move(folders));
}

bool FontFilesRead() {
    return true;
}

}  // namespace orrindale::office
