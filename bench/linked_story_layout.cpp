// What laying stories out through linked frames costs a document that has chains: the
// newsletter read from memory and painted, then its chains laid out with the fonts' metrics
// (opened for each document, as a new worker does, or kept open, as a worker does after its
// first document), and with the estimate.
#include <benchmark/benchmark.h>
#include <libmspub/libmspub.h>
#include <librevenge-stream/librevenge-stream.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "office/publisher/font_metrics.h"
#include "office/publisher/metadata_free_stream.h"
#include "office/publisher/shape_painter.h"
#include "office/publisher/story_layout.h"

namespace {

using namespace orrindale::office;

const std::vector<unsigned char>& newsletter() {
    static const std::vector<unsigned char> bytes = [] {
        std::ifstream in(std::string(ORRINDALE_DOCUMENTS_DIR) + "/poi-SampleNewsletter.pub",
                         std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// Paints the newsletter; its document-properties stream stops libmspub, so it is hidden.
void paint(ShapePainter& painter) {
    librevenge::RVNGStringStream file(newsletter().data(),
                                      static_cast<unsigned>(newsletter().size()));
    MetadataFreeStream input(file);
    libmspub::MSPUBDocument::parse(&input, &painter);
}

void PaintedOnly(benchmark::State& state) {
    for (auto _ : state) {
        ShapePainter painter;
        paint(painter);
        benchmark::DoNotOptimize(painter.pages().size());
    }
}
BENCHMARK(PaintedOnly)->Unit(benchmark::kMillisecond);

void LaidOutFontsOpenedEachTime(benchmark::State& state) {
    for (auto _ : state) {
        ShapePainter painter;
        paint(painter);
        std::vector<ShapeClip> pages = painter.takePages();
        const std::unique_ptr<TextMetrics> metrics = MakeFontMetrics(FontFolders());
        LayOutLinkedFrames(pages, painter.linkedFrames(), *metrics);
        benchmark::DoNotOptimize(pages.size());
    }
}
BENCHMARK(LaidOutFontsOpenedEachTime)->Unit(benchmark::kMillisecond);

void LaidOutFontsKeptOpen(benchmark::State& state) {
    const std::unique_ptr<TextMetrics> metrics = MakeFontMetrics(FontFolders());
    for (auto _ : state) {
        ShapePainter painter;
        paint(painter);
        std::vector<ShapeClip> pages = painter.takePages();
        LayOutLinkedFrames(pages, painter.linkedFrames(), *metrics);
        benchmark::DoNotOptimize(pages.size());
    }
}
BENCHMARK(LaidOutFontsKeptOpen)->Unit(benchmark::kMillisecond);

void LaidOutEstimated(benchmark::State& state) {
    EstimatedMetrics metrics;
    for (auto _ : state) {
        ShapePainter painter;
        paint(painter);
        std::vector<ShapeClip> pages = painter.takePages();
        LayOutLinkedFrames(pages, painter.linkedFrames(), metrics);
        benchmark::DoNotOptimize(pages.size());
    }
}
BENCHMARK(LaidOutEstimated)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
