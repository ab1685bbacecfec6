#include "office/publisher/shape_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>

namespace orrindale::office {

namespace {

constexpr double kPointsPerInch = 72.0;

// A length in points, whatever unit the property carries (a bare double means inches).
double points(const librevenge::RVNGProperty* p) {
    if (p == nullptr) {
        return 0;
    }
    switch (p->getUnit()) {
        case librevenge::RVNG_INCH:
            return p->getDouble() * kPointsPerInch;
        case librevenge::RVNG_TWIP:
            return p->getDouble() / 20.0;
        default:
            return p->getDouble();
    }
}

double pointsOf(const librevenge::RVNGPropertyList& props, const char* name) {
    return points(props[name]);
}

std::string text(const librevenge::RVNGPropertyList& props, const char* name) {
    const librevenge::RVNGProperty* p = props[name];
    return p != nullptr ? std::string(p->getStr().cstr()) : std::string();
}

std::optional<Color> parseColor(const std::string& s) {
    if (s.size() != 7 || s[0] != '#') {
        return std::nullopt;
    }
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
    if (end != s.c_str() + 7) {
        return std::nullopt;
    }
    return Color{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                 static_cast<std::uint8_t>(v)};
}

struct Point {
    double x = 0, y = 0;
};

class Bounds {
  public:
    void add(Point p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return;
        }
        minX_ = std::min(minX_, p.x);
        minY_ = std::min(minY_, p.y);
        maxX_ = std::max(maxX_, p.x);
        maxY_ = std::max(maxY_, p.y);
    }
    void add(const Box& b) {
        add(Point{b.x, b.y});
        add(Point{b.x + b.width, b.y + b.height});
    }
    bool empty() const { return minX_ > maxX_; }
    Box box() const { return empty() ? Box{} : Box{minX_, minY_, maxX_ - minX_, maxY_ - minY_}; }

  private:
    double minX_ = std::numeric_limits<double>::infinity();
    double minY_ = std::numeric_limits<double>::infinity();
    double maxX_ = -std::numeric_limits<double>::infinity();
    double maxY_ = -std::numeric_limits<double>::infinity();
};

std::vector<Point> pointsIn(const librevenge::RVNGPropertyList& props) {
    std::vector<Point> out;
    const librevenge::RVNGPropertyListVector* v = props.child("svg:points");
    if (v == nullptr) {
        return out;
    }
    for (unsigned long i = 0; i < v->count(); ++i) {
        const librevenge::RVNGPropertyList& p = (*v)[i];
        out.push_back({pointsOf(p, "svg:x"), pointsOf(p, "svg:y")});
    }
    return out;
}

Box boundsOf(const std::vector<Point>& pts) {
    Bounds b;
    for (Point p : pts) {
        b.add(p);
    }
    return b.box();
}

bool near(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// Four corners (a fifth closing the ring is allowed) at right angles: a rectangle, maybe rotated.
bool isRectangle(std::vector<Point> pts) {
    if (pts.size() == 5 && near(pts[0].x, pts[4].x, 0.01) && near(pts[0].y, pts[4].y, 0.01)) {
        pts.pop_back();
    }
    if (pts.size() != 4) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        Point a = pts[i], b = pts[(i + 1) % 4], c = pts[(i + 2) % 4];
        double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        double la = std::hypot(b.x - a.x, b.y - a.y), lb = std::hypot(c.x - b.x, c.y - b.y);
        if (la * lb > 0 && std::fabs(dot) > 0.01 * la * lb) {
            return false;
        }
    }
    return true;
}

// Points along an SVG elliptical arc (endpoint form), enough for its bounding box.
void addArc(Bounds& bounds, Point from, Point to, double rx, double ry, double rotationDeg,
            bool largeArc, bool sweep) {
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
        bounds.add(to);
        return;
    }
    const double phi = rotationDeg * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    if (largeArc == sweep) {
        coef = -coef;
    }
    const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x + to.x) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y + to.y) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    if (!sweep && delta > 0) {
        delta -= 2 * std::numbers::pi;
    } else if (sweep && delta < 0) {
        delta += 2 * std::numbers::pi;
    }
    constexpr int kSteps = 64;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = theta + delta * i / kSteps;
        const double ex = rx * std::cos(t), ey = ry * std::sin(t);
        bounds.add(Point{cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy});
    }
}

struct PathShape {
    Box box;
    Geometry geometry = Geometry::Freeform;
    bool open = false;
};

PathShape readPath(const librevenge::RVNGPropertyList& props) {
    PathShape out;
    const librevenge::RVNGPropertyListVector* d = props.child("svg:d");
    if (d == nullptr) {
        return out;
    }
    Bounds bounds;
    Point current, start;
    int arcs = 0, curves = 0, lines = 0;
    bool closed = false;
    std::vector<Point> corners;
    for (unsigned long i = 0; i < d->count(); ++i) {
        const librevenge::RVNGPropertyList& step = (*d)[i];
        const std::string action = text(step, "librevenge:path-action");
        const Point to{pointsOf(step, "svg:x"), pointsOf(step, "svg:y")};
        if (action == "M") {
            start = current = to;
            bounds.add(to);
            corners.push_back(to);
        } else if (action == "L") {
            ++lines;
            bounds.add(to);
            corners.push_back(to);
            current = to;
        } else if (action == "H" || action == "V") {
            Point p = current;
            (action == "H" ? p.x : p.y) = action == "H" ? to.x : to.y;
            ++lines;
            bounds.add(p);
            corners.push_back(p);
            current = p;
        } else if (action == "C" || action == "S" || action == "Q" || action == "T") {
            // The curve lies inside the hull of its control points.
            ++curves;
            bounds.add(Point{pointsOf(step, "svg:x1"), pointsOf(step, "svg:y1")});
            if (step["svg:x2"] != nullptr) {
                bounds.add(Point{pointsOf(step, "svg:x2"), pointsOf(step, "svg:y2")});
            }
            bounds.add(to);
            current = to;
        } else if (action == "A") {
            ++arcs;
            const librevenge::RVNGProperty* rotate = step["librevenge:rotate"];
            const librevenge::RVNGProperty* large = step["librevenge:large-arc"];
            const librevenge::RVNGProperty* sweep = step["librevenge:sweep"];
            addArc(bounds, current, to, pointsOf(step, "svg:rx"), pointsOf(step, "svg:ry"),
                   rotate != nullptr ? rotate->getDouble() : 0,
                   large != nullptr && large->getInt() != 0,
                   sweep != nullptr && sweep->getInt() != 0);
            current = to;
        } else if (action == "Z") {
            closed = true;
            current = start;
        }
    }
    out.box = bounds.box();
    const bool returnsToStart = near(current.x, start.x, 0.01) && near(current.y, start.y, 0.01);
    out.open = !closed && !returnsToStart;
    if (arcs > 0 && curves == 0 && lines <= 1 && !out.open) {
        out.geometry = Geometry::Ellipse;
    } else if (arcs == 0 && curves == 0 && isRectangle(corners)) {
        out.geometry = Geometry::Rectangle;
    } else if (arcs == 0 && curves == 0 && corners.size() == 2) {
        out.geometry = Geometry::Line;
    }
    return out;
}

Box boxOf(const librevenge::RVNGPropertyList& props) {
    return Box{pointsOf(props, "svg:x"), pointsOf(props, "svg:y"), pointsOf(props, "svg:width"),
               pointsOf(props, "svg:height")};
}

std::string alignment(const std::string& foAlign) {
    if (foAlign == "start") {
        return "left";
    }
    if (foAlign == "end") {
        return "right";
    }
    return foAlign;
}

}  // namespace

namespace {

using Piece = ShapePainter::Piece;

bool closeBoxes(const Box& a, const Box& b) {
    auto tolerance = [](double size) { return 6.0 + 0.05 * std::fabs(size); };
    const double tx = tolerance(std::max(a.width, b.width));
    const double ty = tolerance(std::max(a.height, b.height));
    return near(a.x, b.x, tx) && near(a.y, b.y, ty) && near(a.x + a.width, b.x + b.width, tx) &&
           near(a.y + a.height, b.y + b.height, ty);
}

// Whether the pieces of one layer are the fill, outline(s) and text of a single shape.
bool isOneShape(const std::vector<Piece>& pieces, bool clipped) {
    int fills = 0, texts = 0;
    for (const Piece& p : pieces) {
        switch (p.kind) {
            case Piece::Kind::Nested:
                return false;
            case Piece::Kind::Fill:
                ++fills;
                break;
            case Piece::Kind::Text:
            case Piece::Kind::Table:
                ++texts;
                break;
            case Piece::Kind::Outline:
                break;
        }
    }
    if (clipped) {
        return true;
    }
    if (fills > 1 || texts > 1) {
        return false;
    }
    for (const Piece& p : pieces) {
        if (!closeBoxes(p.box, pieces.front().box)) {
            return false;
        }
    }
    return true;
}

Shape shapeFromPieces(const std::vector<Piece>& pieces) {
    Shape s;
    const Piece* fill = nullptr;
    const Piece* text = nullptr;
    const Piece* outline = nullptr;
    Bounds outlineBounds;
    for (const Piece& p : pieces) {
        switch (p.kind) {
            case Piece::Kind::Fill:
                fill = fill != nullptr ? fill : &p;
                break;
            case Piece::Kind::Text:
            case Piece::Kind::Table:
                text = text != nullptr ? text : &p;
                break;
            case Piece::Kind::Outline:
                outlineBounds.add(p.box);
                if (outline == nullptr || (!outline->line && p.line)) {
                    outline = &p;
                }
                s.lineWidthPt = std::max(s.lineWidthPt, p.lineWidthPt);
                break;
            case Piece::Kind::Nested:
                break;
        }
    }
    if (outline != nullptr && outline->line) {
        s.line = outline->line;
    } else {
        s.lineWidthPt = 0;
    }
    if (fill != nullptr) {
        s.fill = fill->fill;
        s.picture = fill->picture;
        s.geometry = fill->geometry;
        s.box = fill->box;
    } else if (outline != nullptr) {
        s.geometry = outline->geometry;
        s.box = outlineBounds.box();
    }
    if (text != nullptr) {
        s.box = text->box;
        s.rotation = text->rotation;
        s.paragraphs = text->paragraphs;
        s.table = text->table;
        if (fill == nullptr && outline == nullptr) {
            s.geometry = Geometry::Rectangle;
        }
    }
    if (s.table) {
        s.type = ShapeType::Table;
    } else if (text != nullptr) {
        s.type = s.geometry == Geometry::Rectangle ? ShapeType::TextBox : ShapeType::AutoShape;
    } else if (s.picture) {
        s.type = ShapeType::Picture;
    } else if (fill == nullptr && outline != nullptr &&
               (outline->geometry == Geometry::Line || outline->open)) {
        s.type = ShapeType::Line;
        s.geometry = outline->geometry == Geometry::Line ? Geometry::Line : Geometry::Freeform;
    } else {
        s.type = ShapeType::AutoShape;
    }
    return s;
}

Shape groupOf(std::vector<Shape> children) {
    Shape g;
    g.type = ShapeType::Group;
    Bounds bounds;
    for (const Shape& c : children) {
        bounds.add(c.box);
    }
    g.box = bounds.box();
    g.children = std::move(children);
    return g;
}

// Each piece outside a single-shape layer is a shape of its own.
std::vector<Shape> shapesOf(std::vector<Piece>& pieces) {
    std::vector<Shape> out;
    out.reserve(pieces.size());
    for (Piece& p : pieces) {
        if (p.kind == Piece::Kind::Nested) {
            out.push_back(std::move(*p.nested));
        } else {
            out.push_back(shapeFromPieces({p}));
        }
    }
    return out;
}

}  // namespace

ShapePainter::ShapePainter() = default;
ShapePainter::~ShapePainter() = default;

void ShapePainter::startDocument(const librevenge::RVNGPropertyList&) {
    pages_.clear();
}

void ShapePainter::endDocument() {
    if (inPage_) {
        endPage();
    }
}

void ShapePainter::startPage(const librevenge::RVNGPropertyList& props) {
    if (inPage_) {
        endPage();
    }
    ShapeClip page;
    page.pageWidthPt = pointsOf(props, "svg:width");
    page.pageHeightPt = pointsOf(props, "svg:height");
    pages_.push_back(page);
    frames_.assign(1, Frame{});
    style_.reset();
    outlineOpen_ = false;
    textPiece_.reset();
    inPage_ = true;
}

void ShapePainter::endPage() {
    if (!inPage_) {
        return;
    }
    while (frames_.size() > 1) {
        endLayer();
    }
    ShapeClip& page = pages_.back();
    std::vector<Piece>& pieces = frames_.front().pieces;
    // The page background comes first, as a fill over the whole page; Publisher does not
    // count it among the page's shapes.
    std::size_t first = 0;
    const Box whole{0, 0, page.pageWidthPt, page.pageHeightPt};
    while (first < pieces.size() && pieces[first].kind == Piece::Kind::Fill &&
           near(pieces[first].box.x, whole.x, 1) && near(pieces[first].box.y, whole.y, 1) &&
           near(pieces[first].box.width, whole.width, 1) &&
           near(pieces[first].box.height, whole.height, 1)) {
        ++first;
    }
    pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(first));
    page.shapes = shapesOf(pieces);
    frames_.clear();
    inPage_ = false;
}

// Master pages are not reported by libmspub (their shapes are merged into each page).
void ShapePainter::startMasterPage(const librevenge::RVNGPropertyList& props) {
    startPage(props);
}
void ShapePainter::endMasterPage() {
    endPage();
    if (!pages_.empty()) {
        pages_.pop_back();
    }
}

void ShapePainter::setStyle(const librevenge::RVNGPropertyList& props) {
    Style s;
    s.fillKind = text(props, "draw:fill");
    if (s.fillKind.empty()) {
        s.fillKind = "none";
    }
    if (s.fillKind == "solid") {
        s.fillColor = parseColor(text(props, "draw:fill-color"));
    } else if (s.fillKind == "gradient") {
        // Nearest single colour: the first stop, else the fill colour.
        if (const auto* stops = props.child("svg:linearGradient");
            stops != nullptr && stops->count() > 0) {
            s.fillColor = parseColor(text((*stops)[0], "svg:stop-color"));
        }
        if (!s.fillColor) {
            s.fillColor = parseColor(text(props, "draw:fill-color"));
        }
    } else if (s.fillKind == "bitmap") {
        Picture picture;
        picture.mimeType = text(props, "librevenge:mime-type");
        if (const librevenge::RVNGProperty* image = props["draw:fill-image"]) {
            librevenge::RVNGBinaryData data(image->getStr());
            picture.bytes.assign(data.getDataBuffer(), data.getDataBuffer() + data.size());
        }
        s.picture = std::move(picture);
    }
    const std::string stroke = text(props, "draw:stroke");
    s.stroked = !stroke.empty() && stroke != "none";
    if (s.stroked) {
        s.strokeColor = parseColor(text(props, "svg:stroke-color"));
        if (!s.strokeColor) {
            s.strokeColor = Color{};
        }
        s.strokeWidthPt = pointsOf(props, "svg:stroke-width");
    }
    std::size_t count = 0;
    librevenge::RVNGPropertyList::Iter it(props);
    for (it.rewind(); it.next();) {
        ++count;
    }
    s.outlineMarker = s.fillKind == "none" && s.stroked && count == 2;
    if (s.outlineMarker) {
        outlineOpen_ = false;  // a new outline begins with the next stroke-only draw
    }
    style_ = std::move(s);
}

void ShapePainter::addPiece(Piece piece) {
    if (!inPage_ || frames_.empty()) {
        return;
    }
    frames_.back().pieces.push_back(std::move(piece));
}

void ShapePainter::addDraw(Geometry geometry, const Box& box, bool open) {
    if (!inPage_ || frames_.empty()) {
        return;
    }
    const Style style = style_.value_or(Style{});
    std::vector<Piece>& pieces = frames_.back().pieces;
    if (style.fillKind != "none") {
        Piece p;
        p.kind = Piece::Kind::Fill;
        p.box = box;
        p.geometry = geometry;
        p.fill = style.fillColor;
        p.picture = style.picture;
        if (style.stroked) {
            p.line = style.strokeColor;
            p.lineWidthPt = style.strokeWidthPt;
        }
        pieces.push_back(std::move(p));
        outlineOpen_ = false;
        return;
    }
    // Stroke-only (or invisible) draws: one outline may take several (one per side).
    if (outlineOpen_ && !pieces.empty() && pieces.back().kind == Piece::Kind::Outline) {
        Piece& p = pieces.back();
        Bounds b;
        b.add(p.box);
        b.add(box);
        p.box = b.box();
        p.geometry = Geometry::Freeform;
        p.open = false;
        if (style.stroked && !p.line) {
            p.line = style.strokeColor;
        }
        if (style.stroked) {
            p.lineWidthPt = std::max(p.lineWidthPt, style.strokeWidthPt);
        }
        return;
    }
    Piece p;
    p.kind = Piece::Kind::Outline;
    p.box = box;
    p.geometry = geometry;
    p.open = open;
    if (style.stroked) {
        p.line = style.strokeColor;
        p.lineWidthPt = style.strokeWidthPt;
    }
    pieces.push_back(std::move(p));
    outlineOpen_ = true;
}

void ShapePainter::startLayer(const librevenge::RVNGPropertyList& props) {
    if (!inPage_) {
        return;
    }
    Frame f;
    f.clipped = props["svg:clip-path"] != nullptr;
    frames_.push_back(std::move(f));
    outlineOpen_ = false;
}

void ShapePainter::endLayer() {
    if (!inPage_ || frames_.size() < 2) {
        return;
    }
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    outlineOpen_ = false;
    textPiece_.reset();
    if (frame.pieces.empty()) {
        return;
    }
    Piece result;
    result.kind = Piece::Kind::Nested;
    if (isOneShape(frame.pieces, frame.clipped)) {
        result.nested = shapeFromPieces(frame.pieces);
    } else {
        result.nested = groupOf(shapesOf(frame.pieces));
    }
    result.box = result.nested->box;
    frames_.back().pieces.push_back(std::move(result));
}

// libmspub marks groups with layers; a producer that uses groups means the same.
void ShapePainter::openGroup(const librevenge::RVNGPropertyList& props) {
    startLayer(props);
}
void ShapePainter::closeGroup() {
    endLayer();
}

void ShapePainter::drawRectangle(const librevenge::RVNGPropertyList& props) {
    addDraw(Geometry::Rectangle, boxOf(props), false);
}

void ShapePainter::drawEllipse(const librevenge::RVNGPropertyList& props) {
    const double cx = pointsOf(props, "svg:cx"), cy = pointsOf(props, "svg:cy");
    const double rx = pointsOf(props, "svg:rx"), ry = pointsOf(props, "svg:ry");
    addDraw(Geometry::Ellipse, Box{cx - rx, cy - ry, 2 * rx, 2 * ry}, false);
}

void ShapePainter::drawPolygon(const librevenge::RVNGPropertyList& props) {
    const std::vector<Point> pts = pointsIn(props);
    if (pts.size() == 2) {  // libmspub draws straight lines as two-point polygons
        addDraw(Geometry::Line, boundsOf(pts), true);
        return;
    }
    addDraw(isRectangle(pts) ? Geometry::Rectangle : Geometry::Freeform, boundsOf(pts), false);
}

void ShapePainter::drawPolyline(const librevenge::RVNGPropertyList& props) {
    const std::vector<Point> pts = pointsIn(props);
    if (pts.size() == 2) {
        addDraw(Geometry::Line, boundsOf(pts), true);
        return;
    }
    const bool closed = pts.size() > 2 && near(pts.front().x, pts.back().x, 0.01) &&
                        near(pts.front().y, pts.back().y, 0.01);
    addDraw(closed && isRectangle(pts) ? Geometry::Rectangle : Geometry::Freeform, boundsOf(pts),
            !closed);
}

void ShapePainter::drawPath(const librevenge::RVNGPropertyList& props) {
    const PathShape path = readPath(props);
    addDraw(path.geometry, path.box, path.open);
}

// libmspub draws border art pictures with this; they belong to the shape's outline.
void ShapePainter::drawGraphicObject(const librevenge::RVNGPropertyList&) {}

void ShapePainter::drawConnector(const librevenge::RVNGPropertyList& props) {
    drawPath(props);
}

void ShapePainter::startTextObject(const librevenge::RVNGPropertyList& props) {
    if (!inPage_) {
        return;
    }
    Piece p;
    p.kind = Piece::Kind::Text;
    p.box = boxOf(props);
    if (const librevenge::RVNGProperty* rotate = props["librevenge:rotate"]) {
        p.rotation = rotate->getDouble();  // degrees, whatever unit libmspub attached
    }
    addPiece(std::move(p));
    textPiece_ = frames_.back().pieces.size() - 1;
    tableCell_.reset();
    outlineOpen_ = false;
}

void ShapePainter::endTextObject() {
    textPiece_.reset();
}

void ShapePainter::startTableObject(const librevenge::RVNGPropertyList& props) {
    if (!inPage_) {
        return;
    }
    Piece p;
    p.kind = Piece::Kind::Table;
    p.box = boxOf(props);
    Table table;
    if (const auto* columns = props.child("librevenge:table-columns")) {
        for (unsigned long i = 0; i < columns->count(); ++i) {
            table.columnWidths.push_back(pointsOf((*columns)[i], "style:column-width"));
        }
    }
    p.table = std::move(table);
    addPiece(std::move(p));
    textPiece_ = frames_.back().pieces.size() - 1;
    tableCell_.reset();
    tableRow_ = -1;
    outlineOpen_ = false;
}

void ShapePainter::openTableRow(const librevenge::RVNGPropertyList& props) {
    ++tableRow_;
    if (textPiece_ && frames_.back().pieces[*textPiece_].table) {
        frames_.back().pieces[*textPiece_].table->rowHeights.push_back(
            pointsOf(props, "librevenge:row-height"));
    }
}

void ShapePainter::closeTableRow() {}

void ShapePainter::openTableCell(const librevenge::RVNGPropertyList& props) {
    if (!textPiece_ || !frames_.back().pieces[*textPiece_].table) {
        return;
    }
    Table& table = *frames_.back().pieces[*textPiece_].table;
    TableCell cell;
    const librevenge::RVNGProperty* column = props["librevenge:column"];
    const librevenge::RVNGProperty* row = props["librevenge:row"];
    cell.column = column != nullptr ? column->getInt() : 0;
    cell.row = row != nullptr ? row->getInt() : std::max(tableRow_, 0);
    if (const librevenge::RVNGProperty* span = props["table:number-columns-spanned"]) {
        cell.columnSpan = std::max(1, span->getInt());
    }
    if (const librevenge::RVNGProperty* span = props["table:number-rows-spanned"]) {
        cell.rowSpan = std::max(1, span->getInt());
    }
    cell.row = std::max(cell.row, 0);
    cell.column = std::max(cell.column, 0);
    table.cells.push_back(std::move(cell));
    tableCell_ = table.cells.size() - 1;
}

void ShapePainter::closeTableCell() {
    tableCell_.reset();
}

void ShapePainter::endTableObject() {
    textPiece_.reset();
    tableCell_.reset();
}

std::vector<Paragraph>* ShapePainter::currentParagraphs() {
    if (!inPage_ || !textPiece_ || frames_.empty() || *textPiece_ >= frames_.back().pieces.size()) {
        return nullptr;
    }
    Piece& p = frames_.back().pieces[*textPiece_];
    if (p.table) {
        if (!tableCell_ || *tableCell_ >= p.table->cells.size()) {
            return nullptr;
        }
        return &p.table->cells[*tableCell_].paragraphs;
    }
    return &p.paragraphs;
}

void ShapePainter::openParagraph(const librevenge::RVNGPropertyList& props) {
    if (std::vector<Paragraph>* paragraphs = currentParagraphs()) {
        Paragraph p;
        p.align = alignment(text(props, "fo:text-align"));
        paragraphs->push_back(std::move(p));
    }
}

void ShapePainter::closeParagraph() {}

void ShapePainter::openListElement(const librevenge::RVNGPropertyList& props) {
    openParagraph(props);
}

void ShapePainter::closeListElement() {}

void ShapePainter::openSpan(const librevenge::RVNGPropertyList& props) {
    TextRun run;
    run.font = text(props, "style:font-name");
    run.sizePt = pointsOf(props, "fo:font-size");
    run.bold = text(props, "fo:font-weight") == "bold";
    run.italic = text(props, "fo:font-style") == "italic";
    const std::string underline = text(props, "style:text-underline-type");
    const std::string underlineStyle = text(props, "style:text-underline-style");
    run.underline = (!underline.empty() && underline != "none") ||
                    (!underlineStyle.empty() && underlineStyle != "none");
    run.color = parseColor(text(props, "fo:color"));
    spanFormat_ = run;
    if (std::vector<Paragraph>* paragraphs = currentParagraphs()) {
        if (paragraphs->empty()) {
            paragraphs->emplace_back();
        }
        paragraphs->back().runs.push_back(std::move(run));
    }
}

void ShapePainter::closeSpan() {
    spanFormat_.reset();
}

TextRun* ShapePainter::currentRun() {
    std::vector<Paragraph>* paragraphs = currentParagraphs();
    if (paragraphs == nullptr) {
        return nullptr;
    }
    if (paragraphs->empty()) {
        paragraphs->emplace_back();
    }
    Paragraph& p = paragraphs->back();
    if (p.runs.empty() || !spanFormat_) {
        // Text outside a span keeps the last format seen, or the default one.
        p.runs.push_back(p.runs.empty() ? spanFormat_.value_or(TextRun{}) : p.runs.back());
        p.runs.back().text.clear();
        if (!spanFormat_) {
            spanFormat_ = p.runs.back();
        }
    }
    return &p.runs.back();
}

void ShapePainter::insertText(const librevenge::RVNGString& s) {
    if (TextRun* run = currentRun()) {
        run->text += s.cstr();
    }
}

void ShapePainter::insertTab() {
    if (TextRun* run = currentRun()) {
        run->text += '\t';
    }
}

void ShapePainter::insertSpace() {
    if (TextRun* run = currentRun()) {
        run->text += ' ';
    }
}

void ShapePainter::insertLineBreak() {
    if (TextRun* run = currentRun()) {
        run->text += '\n';
    }
}

}  // namespace orrindale::office
