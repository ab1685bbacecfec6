// The PNG a bitmap the workbook cannot store (GIF, BMP, TIFF...) becomes in the reader worker:
// time and size with gdk-pixbuf's own saver (four bytes a pixel) at levels 1, 3, 6 (what it uses
// when told nothing) and 9, and with the program's encoder (office/pictures/png_encoder.h: a
// palette up to 256 colours, no alpha channel when all is opaque) at 1, 3 and 6, side by side in
// one run. Prints each picture's PNG bytes with every choice first.
//
//   png_compression_bench [--images=DIR]... [benchmark options]
//     default: the GIF and BMP pictures of LibreOffice's gallery and of NSIS's graphics, where
//     installed (clip art, photos, banners: what documents hold)
// Each picture is decoded once; only the encoding is timed, as the worker does it.

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "office/pictures/pixbuf_pixels.h"
#include "office/pictures/png_encoder.h"

namespace {

constexpr int kLevels[] = {1, 3, 6, 9};
constexpr int kOwnLevels[] = {1, 3, 6};

struct Picture {
    std::string name;
    GdkPixbuf* pixels;
};
std::vector<Picture> g_pictures;

std::size_t Encoded(GdkPixbuf* pixels, int level) {
    gchar* buffer = nullptr;
    gsize size = 0;
    const std::string text = std::to_string(level);
    if (gdk_pixbuf_save_to_buffer(pixels, &buffer, &size, "png", nullptr, "compression",
                                  text.c_str(), nullptr) == FALSE) {
        return 0;
    }
    g_free(buffer);
    return size;
}

std::size_t EncodedOwn(GdkPixbuf* pixels, int level) {
    std::vector<std::uint8_t> png;
    std::string error;
    return orrindale::office::EncodePng(orrindale::office::PixelsOf(pixels), level, png, error)
               ? png.size()
               : 0;
}

template <std::size_t (*Encode)(GdkPixbuf*, int)>
void BM_EncodePng(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::size_t out = 0, pixels = 0;
    for (auto _ : state) {
        out = pixels = 0;
        for (const Picture& picture : g_pictures) {
            out += Encode(picture.pixels, level);
            pixels += static_cast<std::size_t>(gdk_pixbuf_get_width(picture.pixels)) *
                      static_cast<std::size_t>(gdk_pixbuf_get_height(picture.pixels));
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["png_bytes"] = static_cast<double>(out);
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EncodePng<Encoded>)
    ->Name("gdk-pixbuf")
    ->Arg(1)
    ->Arg(3)
    ->Arg(6)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng<EncodedOwn>)
    ->Name("own-encoder")
    ->Arg(1)
    ->Arg(3)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> folders;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--images=", 9) == 0) {
            folders.emplace_back(argv[i] + 9);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (folders.empty()) {
        folders = {"/usr/lib/libreoffice/share/gallery", "/usr/share/nsis/Contrib/Graphics"};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& folder : folders) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (it->is_regular_file() && (ext == ".gif" || ext == ".bmp" || ext == ".tif")) {
                files.push_back(it->path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    std::printf("%-40s %9s %9s", "picture", "pixels", "bytes");
    for (int level : kLevels) {
        std::printf(" %9s%d", "level", level);
    }
    for (int level : kOwnLevels) {
        std::printf(" %9s%d", "own", level);
    }
    std::printf("\n");
    std::vector<std::size_t> totals(std::size(kLevels) + std::size(kOwnLevels));
    std::size_t originals = 0;
    for (const auto& file : files) {
        GdkPixbuf* pixels = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
        if (pixels == nullptr) {
            continue;
        }
        const auto size = std::filesystem::file_size(file);
        originals += size;
        std::printf("%-40s %9d %9ju", file.filename().string().substr(0, 40).c_str(),
                    gdk_pixbuf_get_width(pixels) * gdk_pixbuf_get_height(pixels),
                    static_cast<std::uintmax_t>(size));
        for (std::size_t i = 0; i < std::size(kLevels); ++i) {
            const std::size_t n = Encoded(pixels, kLevels[i]);
            totals[i] += n;
            std::printf(" %10zu", n);
        }
        for (std::size_t i = 0; i < std::size(kOwnLevels); ++i) {
            const std::size_t n = EncodedOwn(pixels, kOwnLevels[i]);
            totals[std::size(kLevels) + i] += n;
            std::printf(" %10zu", n);
        }
        std::printf("\n");
        g_pictures.push_back({file.filename().string(), pixels});
    }
    std::printf("%-40s %9s %9zu", "all", "", originals);
    for (std::size_t total : totals) {
        std::printf(" %10zu", total);
    }
    std::printf("\n\n");
    if (g_pictures.empty()) {
        std::fprintf(stderr, "no pictures found\n");
        return 1;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    for (const Picture& picture : g_pictures) {
        g_object_unref(picture.pixels);
    }
    return 0;
}
