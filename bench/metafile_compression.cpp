// The zlib level for the metafiles a workbook stores (they must be deflated; see blip_store.cpp):
// time and size at levels 1, 3, 6 (zlib's default) and 9 on the metafiles of real documents,
// side by side in one run. Prints each document's metafile bytes at every level first.
//
//   metafile_compression_bench [--corpus=DIR] [benchmark options]   (default DIR: ../shared/corpus
//                                                                   beside the source tree)
// The documents are read by the program's own reader worker, so the bytes are exactly those the
// workbook would store (a WMF without its placeable header).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/automation.h"
#include "office/excel/blip_store.h"
#include "office/publisher/document_loader.h"

namespace {

using namespace orrindale;
using office::Shape;

constexpr int kLevels[] = {1, 3, 6, 9};

struct Metafiles {
    std::string document;
    std::vector<std::vector<std::uint8_t>> files;
};

std::vector<Metafiles> g_documents;
std::vector<const std::vector<std::uint8_t>*> g_all;

// Orders pictures by size, then bytes: what the set needs to find identical ones, without the
// standard ordering's open-ended comparison (which GCC 12 warns about at -O3).
struct BySizeThenBytes {
    bool operator()(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const {
        if (a.size() != b.size()) {
            return a.size() < b.size();
        }
        return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};
using PictureSet = std::set<std::vector<std::uint8_t>, BySizeThenBytes>;

void Collect(const Shape& shape, PictureSet& seen, Metafiles& into) {
    if (shape.picture) {
        const auto kind = office::excel::sniffPicture(*shape.picture);
        if (kind == office::excel::BlipKind::Emf || kind == office::excel::BlipKind::Wmf) {
            std::vector<std::uint8_t> bytes = shape.picture->bytes;
            const bool placeable = bytes.size() > 22 && bytes[0] == 0xD7 && bytes[1] == 0xCD &&
                                   bytes[2] == 0xC6 && bytes[3] == 0x9A;
            if (placeable) {
                bytes.erase(bytes.begin(), bytes.begin() + 22);
            }
            if (seen.insert(bytes).second) {  // the workbook stores identical pictures once
                into.files.push_back(std::move(bytes));
            }
        }
    }
    for (const Shape& child : shape.children) {
        Collect(child, seen, into);
    }
}

std::size_t Packed(const std::vector<std::uint8_t>& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        return 0;
    }
    return size;
}

void BM_CompressMetafiles(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::size_t in = 0, out = 0;
    for (auto _ : state) {
        in = out = 0;
        for (const auto* data : g_all) {
            in += data->size();
            out += Packed(*data, level);
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes_in"] = static_cast<double>(in);
    state.counters["bytes_out"] = static_cast<double>(out);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(in) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompressMetafiles)->Arg(1)->Arg(3)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path corpus =
        std::filesystem::path(ORRINDALE_SOURCE_DIR) / ".." / "shared" / "corpus";
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
            corpus = argv[i] + 9;
        } else {
            rest.push_back(argv[i]);
        }
    }
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(corpus, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (entry.is_regular_file() && ext == ".pub") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::printf("%-52s %6s %10s", "document", "files", "bytes");
    for (int level : kLevels) {
        std::printf(" %9s%d", "level", level);
    }
    std::printf("\n");
    for (const auto& file : files) {
        Metafiles doc{file.filename().string(), {}};
        try {
            const office::ShapeDocument pages = office::LoadPublisherDocument(file.string(), {});
            PictureSet seen;
            for (const auto& page : pages.pages) {
                for (const Shape& shape : page.shapes) {
                    Collect(shape, seen, doc);
                }
            }
        } catch (const automation::AutomationError&) {
            continue;  // damaged documents have nothing to measure
        }
        if (doc.files.empty()) {
            continue;
        }
        g_documents.push_back(std::move(doc));
    }
    for (const Metafiles& doc : g_documents) {
        std::size_t in = 0;
        for (const auto& f : doc.files) {
            in += f.size();
            g_all.push_back(&f);
        }
        std::printf("%-52s %6zu %10zu", doc.document.substr(0, 52).c_str(), doc.files.size(), in);
        for (int level : kLevels) {
            std::size_t out = 0;
            for (const auto& f : doc.files) {
                out += Packed(f, level);
            }
            std::printf(" %10zu", out);
        }
        std::printf("\n");
    }
    if (g_all.empty()) {
        std::fprintf(stderr, "no metafiles found under %s\n", corpus.string().c_str());
        return 1;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
