#include "base/shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.h"

namespace orrindale::office {

namespace {

void appendParagraphs(const std::vector<Paragraph>& paragraphs, std::string& out) {
    for (const Paragraph& p : paragraphs) {
        for (const TextRun& run : p.runs) {
            out += run.text;
        }
        out += '\n';
    }
}

void appendShape(const Shape& shape, std::string& out) {
    appendParagraphs(shape.paragraphs, out);
    if (shape.table) {
        for (const TableCell& cell : shape.table->cells) {
            appendParagraphs(cell.paragraphs, out);
        }
    }
    for (const Shape& child : shape.children) {
        appendShape(child, out);
    }
}

}  // namespace

std::size_t pointsTaken(PathStep step) {
    switch (step) {
        case PathStep::Move:
        case PathStep::Line:
            return 1;
        case PathStep::Curve:
            return 3;
        case PathStep::Close:
            return 0;
    }
    return 0;
}

bool wellFormed(const Path& path) {
    if (path.steps.empty() || path.steps.front() != PathStep::Move) {
        return false;
    }
    std::size_t needed = 0;
    for (PathStep step : path.steps) {
        if (step > PathStep::Close) {
            return false;
        }
        needed += pointsTaken(step);
    }
    return needed == path.points.size() &&
           std::all_of(path.points.begin(), path.points.end(),
                       [](const PathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

Box pathBounds(const Path& path) {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    auto add = [&](double x, double y) {
        if (std::isfinite(x) && std::isfinite(y)) {
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    };
    std::size_t at = 0;
    PathPoint current;
    for (PathStep step : path.steps) {
        const std::size_t n = pointsTaken(step);
        if (at + n > path.points.size()) {
            break;
        }
        if (step == PathStep::Curve) {
            const PathPoint c1 = path.points[at], c2 = path.points[at + 1],
                            to = path.points[at + 2];
            constexpr int kSteps = 16;
            for (int i = 1; i <= kSteps; ++i) {
                const double t = static_cast<double>(i) / kSteps, u = 1 - t;
                const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                add(a * current.x + b * c1.x + c * c2.x + d * to.x,
                    a * current.y + b * c1.y + c * c2.y + d * to.y);
            }
            current = to;
        } else if (n == 1) {
            current = path.points[at];
            add(current.x, current.y);
        }
        at += n;
    }
    if (minX > maxX) {
        return Box{};
    }
    return Box{minX, minY, maxX - minX, maxY - minY};
}

std::string cleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (length == 1 && (lead < 0x20 || lead == 0x7F) && lead != '\t' && lead != '\n') {
            ++i;
            continue;
        }
        // C1 controls (U+0080 to U+009F) show as boxes too.
        if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            i += 2;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

bool farOffPage(const Box& box, double pageWidthPt, double pageHeightPt) {
    const double w = pageWidthPt > 0 ? pageWidthPt : kFallbackPageWidthPt;
    const double h = pageHeightPt > 0 ? pageHeightPt : kFallbackPageHeightPt;
    const double left = std::min(box.x, box.x + box.width);
    const double right = std::max(box.x, box.x + box.width);
    const double top = std::min(box.y, box.y + box.height);
    const double bottom = std::max(box.y, box.y + box.height);
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) ||
        !std::isfinite(bottom)) {
        return false;
    }
    return left < -kFarOffPages * w || right > kFarOffPages * w || top < -kFarOffPages * h ||
           bottom > kFarOffPages * h;
}

namespace {

std::size_t countFarOff(const std::vector<Shape>& shapes, double w, double h) {
    std::size_t n = 0;
    for (const Shape& s : shapes) {
        n += s.type == ShapeType::Group ? countFarOff(s.children, w, h)
                                        : static_cast<std::size_t>(farOffPage(s.box, w, h));
    }
    return n;
}

}  // namespace

std::size_t shapesFarOffPage(const ShapeClip& clip) {
    return countFarOff(clip.shapes, clip.pageWidthPt, clip.pageHeightPt);
}

std::string plainText(const ShapeClip& clip) {
    std::string out;
    for (const Shape& shape : clip.shapes) {
        appendShape(shape, out);
    }
    return out;
}

}  // namespace orrindale::office
