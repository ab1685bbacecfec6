/*
 * Builds a tree of RecordedItems from libmspub's drawing callbacks. startPage opens a page, and
 * startLayer and endLayer push and pop open layers whose children take new items. Drawing calls
 * turn the style last set by setStyle, plus their points, into items. Text callbacks fill the
 * paragraphs of the text box last started. The free functions then read that tree back as a
 * compact shape string, a flattened item list, the page's paragraphs or the deepest layer nesting.
 */
#include "tools/drawing_recorder.h"

#include <libmspub/libmspub.h>
#include <librevenge-stream/librevenge-stream.h>

#include <algorithm>
#include <cmath>

namespace orrindale::testing {

namespace {

constexpr double kPointsPerInch = 72.0;

std::string stringOf(const librevenge::RVNGPropertyList& props, const char* name) {
    const librevenge::RVNGProperty* p = props[name];
    return p != nullptr ? p->getStr().cstr() : std::string();
}

double doubleOf(const librevenge::RVNGPropertyList& props, const char* name) {
    const librevenge::RVNGProperty* p = props[name];
    return p != nullptr ? p->getDouble() : 0.0;
}

bool sameBounds(const Bounds& a, const Bounds& b) {
    constexpr double kTolerance = 1e-3;
    return std::abs(a.left - b.left) < kTolerance && std::abs(a.top - b.top) < kTolerance &&
           std::abs(a.right - b.right) < kTolerance && std::abs(a.bottom - b.bottom) < kTolerance;
}

// Polygons with exactly two corners read as lines, other polygons as rects, and every path as an
// ellipse; a bitmap fill makes any kind a picture.
std::string kindName(const RecordedItem& item) {
    if (item.fill == "bitmap") {
        return "picture";
    }
    switch (item.kind) {
        case RecordedItem::Kind::Polygon:
            return item.pointCount == 2 ? "line" : "rect";
        case RecordedItem::Kind::Path:
            return "ellipse";
        case RecordedItem::Kind::Polyline:
            return "line";
        case RecordedItem::Kind::Text:
            return "text";
        case RecordedItem::Kind::Layer:
            return "layer";
    }
    return "?";
}

// A layer is one shape's fill, outline and text when every child is drawn over the same box.
bool isShapeLayer(const RecordedItem& layer) {
    if (layer.children.empty()) {
        return false;
    }
    // Every child is compared with the first child's box within 1e-3, and a nested layer spoils
    // the match.
    return std::all_of(layer.children.begin(), layer.children.end(), [&](const RecordedItem& c) {
        return c.kind != RecordedItem::Kind::Layer &&
               sameBounds(c.bounds, layer.children.front().bounds);
    });
}

}  // namespace

void DrawingRecorder::startPage(const librevenge::RVNGPropertyList& props) {
    pages.push_back({doubleOf(props, "svg:width"), doubleOf(props, "svg:height"), {}});
    // Layers left open by an earlier page are dropped, so new items land at the top level of this
    // page.
    open_.clear();
}

std::vector<RecordedItem>& DrawingRecorder::currentList() {
    if (pages.empty()) {
        pages.emplace_back();  // drawing outside a page would be a reader fault; keep it visible
    }
    // Items go into the innermost open layer, or onto the page when no layer is open.
    return open_.empty() ? pages.back().items : open_.back()->children;
}

void DrawingRecorder::startLayer(const librevenge::RVNGPropertyList&) {
    std::vector<RecordedItem>& list = currentList();
    list.emplace_back();
    list.back().kind = RecordedItem::Kind::Layer;
    open_.push_back(&list.back());
}

void DrawingRecorder::endLayer() {
    if (!open_.empty()) {
        open_.pop_back();
    }
}

RecordedItem& DrawingRecorder::addDrawn(RecordedItem::Kind kind,
                                        const librevenge::RVNGPropertyListVector* points) {
    RecordedItem item;
    item.kind = kind;
    item.fill = stringOf(style_, "draw:fill");
    if (item.fill == "solid") {
        item.fillColor = stringOf(style_, "draw:fill-color");
    }
    // The outline is kept only when the stroke is not none and a colour is given. Its width is
    // scaled from inches to points, so 0.01 becomes 0.72.
    if (stringOf(style_, "draw:stroke") != "none" && style_["svg:stroke-color"] != nullptr) {
        item.strokeColor = stringOf(style_, "svg:stroke-color");
        item.strokeWidthPoints = doubleOf(style_, "svg:stroke-width") * kPointsPerInch;
    }
    if (item.fill == "bitmap") {
        item.imageMimeType = stringOf(style_, "librevenge:mime-type");
        // The picture's bytes are built from the style's draw:fill-image text.
        const librevenge::RVNGBinaryData data(stringOf(style_, "draw:fill-image").c_str());
        item.image.assign(data.getDataBuffer(), data.getDataBuffer() + data.size());
    }
    bool first = true;
    if (points != nullptr) {
        for (unsigned long i = 0; i < points->count(); ++i) {
            const librevenge::RVNGPropertyList& p = (*points)[i];
            // Entries without both coordinates are skipped, so they neither count as points nor
            // move the bounds.
            if (p["svg:x"] == nullptr || p["svg:y"] == nullptr) {
                continue;
            }
            const double x = p["svg:x"]->getDouble();
            const double y = p["svg:y"]->getDouble();
            item.points.emplace_back(x, y);
            if (first) {
                item.bounds = {x, y, x, y};
                first = false;
            }
            item.bounds.left = std::min(item.bounds.left, x);
            item.bounds.top = std::min(item.bounds.top, y);
            item.bounds.right = std::max(item.bounds.right, x);
            item.bounds.bottom = std::max(item.bounds.bottom, y);
        }
        // Closed polygons repeat their first point; count corners only once.
        item.pointCount = static_cast<int>(item.points.size());
        // A closed square arrives as five points with the last equal to the first, giving
        // pointCount 4; a two-point line keeps 2.
        if (item.pointCount > 2 && item.points.front() == item.points.back()) {
            --item.pointCount;
        }
    }
    std::vector<RecordedItem>& list = currentList();
    list.push_back(std::move(item));
    return list.back();
}

void DrawingRecorder::drawPolygon(const librevenge::RVNGPropertyList& props) {
    addDrawn(RecordedItem::Kind::Polygon, props.child("svg:points"));
}

void DrawingRecorder::drawPolyline(const librevenge::RVNGPropertyList& props) {
    addDrawn(RecordedItem::Kind::Polyline, props.child("svg:points"));
}

void DrawingRecorder::drawPath(const librevenge::RVNGPropertyList& props) {
    // Ellipses arrive as arcs through the ends of their horizontal diameter; the endpoints give
    // the width, the radii the height.
    RecordedItem& item = addDrawn(RecordedItem::Kind::Path, props.child("svg:d"));
    // The same svg:d list already gave addDrawn the endpoint bounds. Here each entry with svg:ry
    // widens the box around its vertical centre: endpoints (1, 2) and (3, 2) with ry 0.5 give top
    // 1.5 and bottom 2.5.
    const librevenge::RVNGPropertyListVector* path = props.child("svg:d");
    if (path != nullptr) {
        for (unsigned long i = 0; i < path->count(); ++i) {
            const librevenge::RVNGPropertyList& p = (*path)[i];
            if (p["svg:ry"] != nullptr) {
                const double centre = (item.bounds.top + item.bounds.bottom) / 2;
                item.bounds.top = std::min(item.bounds.top, centre - p["svg:ry"]->getDouble());
                item.bounds.bottom =
                    std::max(item.bounds.bottom, centre + p["svg:ry"]->getDouble());
            }
        }
    }
}

void DrawingRecorder::startTextObject(const librevenge::RVNGPropertyList& props) {
    std::vector<RecordedItem>& list = currentList();
    RecordedItem item;
    item.kind = RecordedItem::Kind::Text;
    const double x = doubleOf(props, "svg:x");
    const double y = doubleOf(props, "svg:y");
    item.bounds = {x, y, x + doubleOf(props, "svg:width"), y + doubleOf(props, "svg:height")};
    list.push_back(std::move(item));
    // Later text callbacks go to this box until endTextObject clears the pointer.
    text_ = &list.back();
}

void DrawingRecorder::openParagraph(const librevenge::RVNGPropertyList&) {
    if (text_ != nullptr) {
        text_->paragraphs.emplace_back();
    }
}

void DrawingRecorder::openSpan(const librevenge::RVNGPropertyList& props) {
    if (text_ == nullptr || text_->paragraphs.empty()) {
        return;
    }
    RecordedParagraph& paragraph = text_->paragraphs.back();
    if (props["fo:font-size"] != nullptr) {
        // Each span overwrites the paragraph's style, so the last span wins; bold and italic fall
        // back to false when a span omits them.
        paragraph.sizePoints = props["fo:font-size"]->getDouble() * kPointsPerInch;
    }
    paragraph.bold = stringOf(props, "fo:font-weight") == "bold";
    paragraph.italic = stringOf(props, "fo:font-style") == "italic";
    paragraph.color = stringOf(props, "fo:color");
}

void DrawingRecorder::appendText(const std::string& text) {
    // Text that arrives outside a started text box, or before its first paragraph, is dropped.
    if (text_ != nullptr && !text_->paragraphs.empty()) {
        text_->paragraphs.back().text += text;
    }
}

bool readWithLibmspub(const std::string& path, DrawingRecorder& recorder) {
    librevenge::RVNGFileStream input(path.c_str());
    // Files that libmspub does not recognise return false without being parsed.
    if (!libmspub::MSPUBDocument::isSupported(&input)) {
        return false;
    }
    return libmspub::MSPUBDocument::parse(&input, &recorder);
}

std::string describe(const std::vector<RecordedItem>& items) {
    std::string out;
    for (const RecordedItem& item : items) {
        if (!out.empty()) {
            out += ' ';
        }
        // Items are joined by single spaces. A layer whose children share one box counts as its
        // first child's kind; any other layer becomes G[...] around its own children. A layer
        // holding a rect and a text over the same box gives rect, while a layer holding a rect and
        // another layer gives G[rect ...].
        if (item.kind != RecordedItem::Kind::Layer) {
            out += kindName(item);
        } else if (isShapeLayer(item)) {
            out += kindName(item.children.front());
        } else {
            out += "G[" + describe(item.children) + "]";
        }
    }
    return out;
}

std::vector<const RecordedItem*> flatten(const std::vector<RecordedItem>& items) {
    std::vector<const RecordedItem*> out;
    for (const RecordedItem& item : items) {
        // Each item comes before its children, depth first; the pointers stay valid only while
        // items is left unchanged.
        out.push_back(&item);
        const std::vector<const RecordedItem*> inner = flatten(item.children);
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

std::vector<std::string> pageTexts(const RecordedPage& page) {
    std::vector<std::string> out;
    for (const RecordedItem* item : flatten(page.items)) {
        for (const RecordedParagraph& paragraph : item->paragraphs) {
            out.push_back(paragraph.text);
        }
    }
    return out;
}

int layerDepth(const std::vector<RecordedItem>& items) {
    int deepest = 0;
    for (const RecordedItem& item : items) {
        if (item.kind == RecordedItem::Kind::Layer) {
            // Only layers add depth: a layer inside a layer gives 2, and a page without layers
            // gives 0.
            deepest = std::max(deepest, 1 + layerDepth(item.children));
        }
    }
    return deepest;
}

}  // namespace orrindale::testing
