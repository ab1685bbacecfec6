/*
 * Builds a page-by-page shape model from the drawing and text callbacks that libmspub sends
 * through librevenge. setStyle sets the style for the draws that follow. Each draw, text object
 * and table becomes a Piece in the innermost of a stack of frames. Closing a layer or group folds
 * its frame's pieces into one shape or a group, which becomes a Nested piece of the frame below.
 * Text callbacks fill the piece and table cell that textPiece_ and tableCell_ point at. endPage
 * drops the page background, turns the root frame into the page's shapes, and records where each
 * named linked text frame ended up.
 */
#include "office/publisher/shape_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "office/pictures/picture_conversion.h"

namespace orrindale::office {

namespace {

// A shape's path with the index of its place one level up put in front.
std::vector<std::size_t> Prefixed(std::size_t index, const std::vector<std::size_t>& path) {
    // Example: index 2 with path {0, 3} gives {2, 0, 3}; an empty path gives just {2}.
    std::vector<std::size_t> full;
    full.reserve(path.size() + 1);
    full.push_back(index);
    full.insert(full.end(), path.begin(), path.end());
    return full;
}

// libmspub hands a picture's bytes over as base64 text (its fill properties carry only text).
// They are decoded here in one pass straight into the picture, instead of through librevenge's
// binary-data type and its copies. Like librevenge, this stops at the padding and skips
// whitespace; it also stops at anything else that is not base64.
std::vector<std::uint8_t> decodeBase64(std::string_view text) {
    // The table is built once, at compile time: 0 to 63 for the alphabet's characters, -2 for
    // whitespace, -1 for everything else, including '=' and every byte above 0x7f.
    static constexpr std::array<signed char, 256> kValues = [] {
        std::array<signed char, 256> values{};
        values.fill(-1);
        constexpr std::string_view kAlphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
            values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        }
        for (char space : {' ', '\t', '\n', '\r', '\f', '\v'}) {
            values[static_cast<unsigned char>(space)] = -2;
        }
        return values;
    }();
    std::vector<std::uint8_t> bytes;
    // Four characters give three bytes; the extra two leave room for a tail without padding.
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int pending = 0;
    for (const char c : text) {
        // Indexing through unsigned char keeps bytes above 0x7f in range; their -1 ends the
        // decoding.
        const int value = kValues[static_cast<unsigned char>(c)];
        if (value == -2) {
            continue;
        }
        if (value < 0) {
            break;  // the padding, or not base64 at all
        }
        // Each character adds six bits, and a byte is taken once eight are waiting. Trace of
        // "TWE=": T (19) leaves 6 bits. W (22) makes 1238 with 12 bits, so 4 remain and byte 1238
        // >> 4 = 77 is taken. E (4) makes 79236 with 10 bits, so 2 remain and the low eight bits
        // of 79236 >> 2 give 97. '=' ends the loop, and the 2 spare bits are dropped. Bits that
        // overflow the 32-bit word are never read, because only the lowest pending + 8 bits
        // matter.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> pending));
        }
    }
    return bytes;
}

constexpr double kPointsPerInch = 72.0;

// A length in points, whatever unit the property carries (a bare double means inches).
double points(const librevenge::RVNGProperty* p) {
    // A missing property counts as zero. Examples: 1.5 inches gives 108 points and 240 twips give
    // 12. Any other unit, percent included, returns the raw number.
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

// A missing property gives an empty string, which every caller treats as "not set".
std::string text(const librevenge::RVNGPropertyList& props, const char* name) {
    const librevenge::RVNGProperty* p = props[name];
    return p != nullptr ? std::string(p->getStr().cstr()) : std::string();
}

// Only "#rrggbb" is accepted, and strtoul must stop exactly after the sixth digit. "#1A2B3C" gives
// red 0x1A, green 0x2B and blue 0x3C; the casts keep one byte each.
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

// Starts as an inverted, empty range (min +inf, max -inf), so the first finite point sets all four
// edges. Adding a box adds two opposite corners, so a box with a negative width or height still
// widens the range correctly.
class Bounds {
  public:
    void add(Point p) {
        // Non-finite points are skipped, so one damaged coordinate cannot make the whole box
        // infinite or NaN.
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
    // Stays true until a finite point has been added; box() then gives a default Box{}.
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
    // Without svg:points the list is empty. Each point is converted to points through its own
    // unit.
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
    // The vector is a copy, so dropping the closing point here leaves the caller's list whole.
    if (pts.size() == 5 && near(pts[0].x, pts[4].x, 0.01) && near(pts[0].y, pts[4].y, 0.01)) {
        pts.pop_back();
    }
    if (pts.size() != 4) {
        return false;
    }
    // At each corner, the dot product of its two sides must be within 1% of their lengths'
    // product. That allows roughly 89.4 to 90.6 degrees. A side of zero length is not tested.
    // Example: (0,0), (10,0), (10,5), (0,5) gives dot products of 0 everywhere, so it is a
    // rectangle.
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
bool axisAligned(const std::vector<Point>& pts) {
    // Each consecutive pair must share an x or a y within 0.01. With fewer than two points this is
    // true, and the step from the last point back to the first is not tested.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        if (!near(pts[i].x, pts[i + 1].x, 0.01) && !near(pts[i].y, pts[i + 1].y, 0.01)) {
            return false;
        }
    }
    return true;
}

// Builds an outline step by step; curves and arcs become cubic Bezier segments.
class PathBuilder {
  public:
    // Each step stores its points in order in path_.points: Move and Line one each, Curve three
    // (two controls then the end), Close none. Readers of Path depend on that count per step.
    void move(Point p) {
        path_.steps.push_back(PathStep::Move);
        add(p);
        start_ = current_ = p;
    }
    void line(Point p) {
        // A line or curve with no step before it first gets a Move at the current point, which is
        // the origin on a new builder.
        ensureStarted();
        path_.steps.push_back(PathStep::Line);
        add(p);
        current_ = p;
    }
    void curve(Point c1, Point c2, Point to) {
        ensureStarted();
        path_.steps.push_back(PathStep::Curve);
        add(c1);
        add(c2);
        add(to);
        current_ = to;
    }
    void close() {
        // Closing an empty path does nothing. Otherwise the current point goes back to the
        // subpath's start, so a following arc or H/V step measures from there.
        if (!path_.steps.empty()) {
            path_.steps.push_back(PathStep::Close);
            current_ = start_;
        }
    }
    // An SVG elliptical arc (endpoint form), as up to four quarter-turn Bezier segments.
    void arc(Point to, double rx, double ry, double rotationDeg, bool largeArc, bool sweep) {
        const Point from = current_;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        // As in SVG, a zero radius or coinciding ends make the arc a straight line.
        if (rx == 0 || ry == 0 || (near(from.x, to.x, 1e-9) && near(from.y, to.y, 1e-9))) {
            line(to);
            return;
        }
        const double phi = rotationDeg * std::numbers::pi / 180.0;
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        // (x1, y1) is half the chord, turned into the ellipse's own axes. The centre is worked out
        // in that frame and then turned back.
        const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
        const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
        const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        // Radii too small to span the chord are scaled up together until the ellipse just fits,
        // with its centre at the chord's midpoint. Example: from (0,0) to (10,0) with rx = ry = 2
        // gives x1 = -5 and lambda = 6.25, so both radii become 5.
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // The max with zero absorbs a rounding error that would make the square root negative. The
        // denominator is zero only for a zero chord.
        double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
        // Of the two centres that fit, this picks the one that gives the arc size and direction
        // that were asked for.
        if (largeArc == sweep) {
            coef = -coef;
        }
        const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
        const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x + to.x) / 2;
        const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y + to.y) / 2;
        auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        // theta is the start angle and delta the swept angle, signed to agree with the sweep flag.
        // For drawEllipse's half arc from (cx+r, cy) to (cx-r, cy): coef is 0, the centre is (cx,
        // cy), theta is 0 and delta is pi.
        const double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
        double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
        if (!sweep && delta > 0) {
            delta -= 2 * std::numbers::pi;
        } else if (sweep && delta < 0) {
            delta += 2 * std::numbers::pi;
        }
        if (!std::isfinite(delta) || !std::isfinite(theta)) {
            line(to);
            return;
        }
        // Each piece spans at most a quarter turn, which keeps the cubic approximation close. The
        // half arc above gives ceil(pi / (pi/2)) = 2 pieces.
        const int pieces = std::clamp(
            static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2))), 1, 4);
        const double step = delta / pieces;
        // This is the control-handle length for a circular arc of angle `step`, applied along the
        // tangent. For a quarter turn, k is about 0.5523.
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        auto at = [&](double t) {
            const double ex = rx * std::cos(t), ey = ry * std::sin(t);
            return Point{cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy};
        };
        auto slope = [&](double t) {
            const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
            return Point{cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey};
        };
        for (int i = 0; i < pieces; ++i) {
            const double t1 = theta + step * i, t2 = theta + step * (i + 1);
            const Point p1 = at(t1), d1 = slope(t1), d2 = slope(t2);
            // The last piece ends exactly on `to`, so rounding in at() cannot leave a gap before
            // the next step.
            const Point p2 = i + 1 == pieces ? to : at(t2);
            curve(Point{p1.x + k * d1.x, p1.y + k * d1.y}, Point{p2.x - k * d2.x, p2.y - k * d2.y},
                  p2);
        }
    }

    Point current() const { return current_; }
    Point start() const { return start_; }
    bool empty() const { return path_.steps.empty(); }
    const Path& path() const { return path_; }
    Path take() { return std::move(path_); }

  private:
    void ensureStarted() {
        if (path_.steps.empty()) {
            move(current_);
        }
    }
    void add(Point p) {
        // Damaged numbers would spoil the whole outline; they count as the page's corner.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            p = Point{};
        }
        path_.points.push_back({p.x, p.y});
    }

    // path_.points holds one entry per point added, in step order.
    Path path_;
    // Both start at the origin, which is where a path that begins without a move starts.
    Point current_, start_;
};

// Carries readPath's result to addDraw. `open` is set only when the path neither closes nor ends
// where its last subpath started.
struct PathShape {
    Box box;
    Geometry geometry = Geometry::Freeform;
    bool open = false;
    Path path;
};

PathShape readPath(const librevenge::RVNGPropertyList& props) {
    // Without svg:d the shape is an empty Freeform with a default box and no path steps.
    PathShape out;
    const librevenge::RVNGPropertyListVector* d = props.child("svg:d");
    if (d == nullptr) {
        return out;
    }
    PathBuilder builder;
    // These hold the previous curve's last control point, for the reflected first control of S and
    // T. haveControl is cleared after any step that is not a curve, so an S after a line starts
    // its curve at the current point.
    Point lastControl;
    bool haveControl = false;
    int arcs = 0, curves = 0, lines = 0;
    bool closed = false, rotatedArcs = false;
    // Only the ends of M, L, H and V steps are collected here, for the rectangle and line tests at
    // the end.
    std::vector<Point> corners;
    for (unsigned long i = 0; i < d->count(); ++i) {
        const librevenge::RVNGPropertyList& step = (*d)[i];
        const std::string action = text(step, "librevenge:path-action");
        // The end point is read for every action; a missing coordinate counts as 0.
        const Point to{pointsOf(step, "svg:x"), pointsOf(step, "svg:y")};
        const Point current = builder.current();
        bool control = false;
        if (action == "M") {
            builder.move(to);
            corners.push_back(to);
        } else if (action == "L") {
            ++lines;
            builder.line(to);
            corners.push_back(to);
        } else if (action == "H" || action == "V") {
            // H changes only x and V only y; the other coordinate stays that of the current point.
            Point p = current;
            (action == "H" ? p.x : p.y) = action == "H" ? to.x : to.y;
            ++lines;
            builder.line(p);
            corners.push_back(p);
        } else if (action == "C" || action == "S") {
            ++curves;
            Point c1{pointsOf(step, "svg:x1"), pointsOf(step, "svg:y1")};
            Point c2{pointsOf(step, "svg:x2"), pointsOf(step, "svg:y2")};
            // An S step carries only its second control, in svg:x1/svg:y1. The first control is
            // the previous second control mirrored through the current point. Example: current
            // point (10,0) and previous control (8,2) give (12,-2).
            if (action == "S") {  // the first control mirrors the previous curve's last
                c2 = c1;
                c1 = haveControl
                         ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y}
                         : current;
            }
            builder.curve(c1, c2, to);
            lastControl = c2;
            control = true;
        } else if (action == "Q" || action == "T") {
            ++curves;
            Point q = action == "Q" ? Point{pointsOf(step, "svg:x1"), pointsOf(step, "svg:y1")}
                      : haveControl
                          ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y}
                          : current;
            // The quadratic becomes an exact cubic, with each control two thirds of the way from
            // its end point toward q.
            builder.curve(Point{current.x + 2.0 / 3.0 * (q.x - current.x),
                                current.y + 2.0 / 3.0 * (q.y - current.y)},
                          Point{to.x + 2.0 / 3.0 * (q.x - to.x), to.y + 2.0 / 3.0 * (q.y - to.y)},
                          to);
            lastControl = q;
            control = true;
        } else if (action == "A") {
            ++arcs;
            const librevenge::RVNGProperty* rotate = step["librevenge:rotate"];
            const librevenge::RVNGProperty* large = step["librevenge:large-arc"];
            const librevenge::RVNGProperty* sweep = step["librevenge:sweep"];
            const double rotation = rotate != nullptr ? rotate->getDouble() : 0;
            // Any turn that is not a multiple of 90 degrees (within 0.01) rules out the plain
            // ellipse below. Examples: 180 passes, 30 does not.
            rotatedArcs |= std::fabs(std::remainder(rotation, 90.0)) > 0.01;
            builder.arc(to, pointsOf(step, "svg:rx"), pointsOf(step, "svg:ry"), rotation,
                        large != nullptr && large->getInt() != 0,
                        sweep != nullptr && sweep->getInt() != 0);
        } else if (action == "Z") {
            closed = true;
            builder.close();
        }
        haveControl = control;
    }
    out.box = pathBounds(builder.path());
    const Point current = builder.current(), start = builder.start();
    // start is the start of the last subpath that was moved to, so a path that ends where it began
    // counts as closed even without Z.
    const bool returnsToStart = near(current.x, start.x, 0.01) && near(current.y, start.y, 0.01);
    out.open = !closed && !returnsToStart;
    // Arcs with no curves, at most one line, a closed outline and no turned axes make an ellipse:
    // M, A, A, Z is one. Only straight steps whose corners form an unturned rectangle make a
    // rectangle. Exactly two corners, such as M then L, make a line. Anything else stays Freeform.
    if (arcs > 0 && curves == 0 && lines <= 1 && !out.open && !rotatedArcs) {
        out.geometry = Geometry::Ellipse;
    } else if (arcs == 0 && curves == 0 && isRectangle(corners) && axisAligned(corners)) {
        out.geometry = Geometry::Rectangle;
    } else if (arcs == 0 && curves == 0 && corners.size() == 2) {
        out.geometry = Geometry::Line;
    }
    out.path = builder.take();
    return out;
}

// libmspub describes a dash by its dots: one kind of short dots is dotted, one kind of long dots
// dashed, two kinds dash-dot.
LineDash dashOf(const librevenge::RVNGPropertyList& props, double widthPt) {
    // Any second dot kind means dash-dot, whatever the first kind is.
    if (props["draw:dots2"] != nullptr) {
        return LineDash::DashDot;
    }
    const librevenge::RVNGProperty* length = props["draw:dots1-length"];
    if (length != nullptr) {
        // A percentage is taken as a multiple of the line width, and the width is never less than
        // 0.75 points. Example: width 2 and 0.5 give 1 point, which is at most 3, so the line is
        // dotted. An absolute 4 points at width 1 is over 1.5, so it is dashed.
        const double lengthPt = length->getUnit() == librevenge::RVNG_PERCENT
                                    ? length->getDouble() * std::max(widthPt, 0.75)
                                    : points(length);
        if (lengthPt <= 1.5 * std::max(widthPt, 0.75)) {
            return LineDash::Dot;
        }
    }
    return LineDash::Dash;
}

Path polygonPath(const std::vector<Point>& pts, bool closed) {
    PathBuilder builder;
    // The first point starts the outline and each later one adds a line. No points give an empty
    // path.
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i == 0) {
            builder.move(pts[i]);
        } else {
            builder.line(pts[i]);
        }
    }
    // Two points are never closed, so a two-point line stays open.
    if (closed && pts.size() > 2) {
        builder.close();
    }
    return builder.take();
}

Box boxOf(const librevenge::RVNGPropertyList& props) {
    return Box{pointsOf(props, "svg:x"), pointsOf(props, "svg:y"), pointsOf(props, "svg:width"),
               pointsOf(props, "svg:height")};
}

// Text in capitals, by Unicode's full case mapping ("ß" becomes "SS"); the text unchanged where
// it cannot be mapped.
std::string upperCase(std::string_view utf8) {
    // Above this size the lengths given to ICU could exceed int32. The UTF-16 buffer is sized to
    // the byte count, since each byte gives at most one UTF-16 unit.
    if (utf8.empty() || utf8.size() > 0x3FFFFFFF) {
        return std::string(utf8);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::u16string wide(utf8.size(), u'\0');  // never more units than bytes
    std::int32_t length = 0;
    u_strFromUTF8(wide.data(), static_cast<std::int32_t>(wide.size()), &length, utf8.data(),
                  static_cast<std::int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) {
        return std::string(utf8);
    }
    wide.resize(static_cast<std::size_t>(length));
    std::u16string upper(wide.size() * 3 + 1, u'\0');  // a character maps to at most three
    // The empty locale selects the root locale's case mapping. A buffer that is too small, like
    // ill-formed UTF-8 earlier, shows up in `status`, and the original text is returned.
    length = u_strToUpper(upper.data(), static_cast<std::int32_t>(upper.size()), wide.data(),
                          static_cast<std::int32_t>(wide.size()), "", &status);
    if (U_FAILURE(status)) {
        return std::string(utf8);
    }
    upper.resize(static_cast<std::size_t>(length));
    // Each UTF-16 unit takes at most three UTF-8 bytes; a surrogate pair takes four for two units.
    std::string out(upper.size() * 3, '\0');
    u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &length, upper.data(),
                static_cast<std::int32_t>(upper.size()), &status);
    if (U_FAILURE(status)) {
        return std::string(utf8);
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The text cut where it changes between lower-case letters and anything else: (lower, piece).
std::vector<std::pair<bool, std::string>> caseRuns(std::string_view utf8) {
    // Example: "Hello" gives (false, "H") then (true, "ello"). Empty text gives no runs. Runs
    // always alternate, so neighbours never share a flag.
    std::vector<std::pair<bool, std::string>> out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(utf8.size(), 0x7FFFFFFF));
    for (std::int32_t at = 0; at < size;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        // U8_NEXT moves `at` past one character and sets c negative for an ill-formed sequence.
        // Such bytes count as not lower-case and are copied unchanged.
        U8_NEXT(bytes, at, size, c);
        const bool lower = c >= 0 && u_hasBinaryProperty(c, UCHAR_LOWERCASE);
        if (out.empty() || out.back().first != lower) {
            out.emplace_back(lower, std::string());
        }
        out.back().second.append(utf8.data() + start, static_cast<std::size_t>(at - start));
    }
    return out;
}

// style:text-position: "super" or a raised percentage, "sub" or a lowered one, then the size.
Script scriptOf(const std::string& position) {
    // Only the first word matters. Examples: "33% 58%" reads 33, so superscript; "-33% 58%" is
    // subscript; "0% 100%" or an empty text stays on the baseline.
    const std::string first = position.substr(0, position.find(' '));
    if (first == "super") {
        return Script::Super;
    }
    if (first == "sub") {
        return Script::Sub;
    }
    const double raised = std::strtod(first.c_str(), nullptr);
    return raised > 0 ? Script::Super : raised < 0 ? Script::Sub : Script::Baseline;
}

// The format of a paragraph that decides where its lines break but stays off the sheet.
ParagraphLayout paragraphLayoutOf(const librevenge::RVNGPropertyList& props) {
    ParagraphLayout layout;
    // Lengths are clamped to [lowest, 1000] points. Non-finite ones become 0.
    auto length = [&](const char* name, double lowest) {
        const double v = pointsOf(props, name);
        return std::isfinite(v) ? std::clamp(v, lowest, 1000.0) : 0.0;
    };
    if (const librevenge::RVNGProperty* height = props["fo:line-height"]) {
        const double v = height->getDouble();
        // A positive percentage sets line spacing, capped at 100 as stored. A zero, negative or
        // non-finite percentage sets neither field. Any other unit gives a fixed line height in
        // points.
        if (height->getUnit() == librevenge::RVNG_PERCENT && std::isfinite(v) && v > 0) {
            layout.lineSpacing = std::min(v, 100.0);
        } else if (height->getUnit() != librevenge::RVNG_PERCENT) {
            layout.lineHeightPt = length("fo:line-height", 0);
        }
    }
    layout.leftPt = length("fo:margin-left", 0);
    layout.rightPt = length("fo:margin-right", 0);
    // The first-line indent may go down to -1000, which allows hanging indents.
    layout.firstLinePt = length("fo:text-indent", -1000);
    return layout;
}

// Values other than start and end, such as center or justify or an empty text, pass through
// unchanged.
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
    // The tolerance is 6 points plus 5% of the larger size on that axis, and all four edges must
    // match. Example: widths 100 and 104 give 11.2 points, so lefts at 10 and 15 still match.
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
        // A Nested piece always makes the layer a group, even a clipped one, because this loop
        // sees it before the clipped test.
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
    // A clipped layer without Nested pieces is one shape, whatever its counts and boxes.
    if (clipped) {
        return true;
    }
    if (fills > 1 || texts > 1) {
        return false;
    }
    // Every piece is compared with the first one only, not with each other.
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
    // The first fill and the first text or table win. An outline with a line colour replaces an
    // earlier one without. Every outline widens outlineBounds and raises the line width to the
    // largest seen.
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
    // When only the fill carries a stroke, just its dash is taken over. With no stroked piece the
    // width is zeroed.
    if (outline != nullptr && outline->line) {
        s.line = outline->line;
        s.dash = outline->dash;
        s.arrowAtStart = outline->arrowAtStart;
        s.arrowAtEnd = outline->arrowAtEnd;
    } else if (fill != nullptr && fill->line) {
        s.dash = fill->dash;
    } else {
        s.lineWidthPt = 0;
    }
    // The fill, when there is one, decides the geometry, box and path. Otherwise the outline's
    // geometry and path are used, with a box that spans all the outlines.
    if (fill != nullptr) {
        s.fill = fill->fill;
        s.picture = fill->picture;
        s.geometry = fill->geometry;
        s.box = fill->box;
        s.path = fill->path;
    } else if (outline != nullptr) {
        s.geometry = outline->geometry;
        s.box = outlineBounds.box();
        s.path = outline->path;
    }
    if (text != nullptr) {
        const Piece* frame = fill != nullptr ? fill : outline;
        // A turned text box arrives as a turned rectangle plus the text's own unturned frame
        // and angle: the box and angle describe it.
        const bool ownFrame = frame == nullptr || frame->geometry == Geometry::Rectangle ||
                              frame->turnedRectangle || s.geometry != Geometry::Freeform;
        // With its own frame, the text box and angle replace the drawn one, and a turned rectangle
        // is reported as a plain rectangle at that angle.
        if (ownFrame) {
            s.box = text->box;
            s.rotation = text->rotation;
            if (frame != nullptr && frame->turnedRectangle) {
                s.geometry = Geometry::Rectangle;
            }
        } else if (text->rotation != 0) {
            // A turned freeform's outline is drawn turned; its text keeps its frame and turn.
            s.textFrame = TurnedBox{text->box, text->rotation};
        }
        s.paragraphs = text->paragraphs;
        s.textAnchor = text->textAnchor;
        s.textInsets = text->textInsets;
        s.table = text->table;
        // Text with nothing drawn around it is a plain rectangular text box.
        if (fill == nullptr && outline == nullptr) {
            s.geometry = Geometry::Rectangle;
        }
    }
    // Order of precedence: table, then text (text box only for a rectangle), then picture, then
    // line (no fill, and the outline is a line or open), else an autoshape.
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
    if (s.geometry == Geometry::Line && s.path && s.path->points.size() >= 2) {
        // A line keeps its direction: a box of negative width or height is drawn flipped.
        const PathPoint from = s.path->points.front(), to = s.path->points.back();
        // Example: from (100,50) to (40,80) gives x 100, y 50, width -60 and height 30.
        s.box = Box{from.x, from.y, to.x - from.x, to.y - from.y};
    }
    // This comes after the line's box, which still reads the path. Only freeform, non-picture
    // shapes keep a path, and only when wellFormed accepts it.
    if (s.geometry != Geometry::Freeform || s.type == ShapeType::Picture || !s.path ||
        !wellFormed(*s.path)) {
        s.path.reset();  // rectangles, ellipses, lines and pictures are simple shapes
    }
    return s;
}

Shape groupOf(std::vector<Shape> children) {
    Shape g;
    g.type = ShapeType::Group;
    Bounds bounds;
    // The group's box is the union of its members' boxes.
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
    // Shapes keep the pieces' order, so shape i is piece i. The linked-frame paths rely on this.
    // Nested pieces give up their shape, so the vector is spent afterwards.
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

// Only pages and linked frames are cleared; the page state is reset by startPage.
void ShapePainter::startDocument(const librevenge::RVNGPropertyList&) {
    pages_.clear();
    linkedFrames_.clear();
}

// A page still open when the document ends is finished as usual.
void ShapePainter::endDocument() {
    if (inPage_) {
        endPage();
    }
}

void ShapePainter::startPage(const librevenge::RVNGPropertyList& props) {
    // A page started while another is open ends the other first.
    if (inPage_) {
        endPage();
    }
    ShapeClip page;
    page.pageWidthPt = pointsOf(props, "svg:width");
    page.pageHeightPt = pointsOf(props, "svg:height");
    pages_.push_back(page);
    // One root frame is left for the page. Without a style, draws fall back to a default Style.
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
    // Open layers are closed from the innermost, so every nested piece folds into the root frame.
    while (frames_.size() > 1) {
        endLayer();
    }
    ShapeClip& page = pages_.back();
    std::vector<Piece>& pieces = frames_.front().pieces;
    // The page background comes first, as a fill over the whole page; Publisher does not
    // count it among the page's shapes.
    std::size_t first = 0;
    const Box whole{0, 0, page.pageWidthPt, page.pageHeightPt};
    // Only a leading run of fills that each match the whole page within 1 point is dropped; the
    // first piece that does not match ends it.
    while (first < pieces.size() && pieces[first].kind == Piece::Kind::Fill &&
           near(pieces[first].box.x, whole.x, 1) && near(pieces[first].box.y, whole.y, 1) &&
           near(pieces[first].box.width, whole.width, 1) &&
           near(pieces[first].box.height, whole.height, 1)) {
        ++first;
    }
    pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(first));
    // Indexes are taken after the background is removed, so each path begins with the index of the
    // page shape that holds the frame.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (auto& [index, path] : pieces[i].linked) {
            path = Prefixed(i, path);
            linkedFrames_[index].page = pages_.size() - 1;
            linkedFrames_[index].path = std::move(path);
        }
    }
    page.shapes = shapesOf(pieces);
    frames_.clear();
    inPage_ = false;
}

// Master pages are not reported by libmspub (their shapes are merged into each page).
void ShapePainter::startMasterPage(const librevenge::RVNGPropertyList& props) {
    // The master is read as a page of its own, so its pieces go through the same steps.
    startPage(props);
}
void ShapePainter::endMasterPage() {
    endPage();
    // The master's page is thrown away, and linked frames that pointed at it no longer name a
    // page. After the pop its index equals pages_.size().
    if (!pages_.empty()) {
        pages_.pop_back();
        for (LinkedFrame& frame : linkedFrames_) {
            if (frame.page && *frame.page >= pages_.size()) {
                frame.page.reset();
            }
        }
    }
}

void ShapePainter::setStyle(const librevenge::RVNGPropertyList& props) {
    Style s;
    // A missing draw:fill counts as "none", which makes the draws that follow stroke-only.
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
            // Only the first stop is looked at. If it has no valid colour, draw:fill-color is
            // tried.
            s.fillColor = parseColor(text((*stops)[0], "svg:stop-color"));
        }
        if (!s.fillColor) {
            s.fillColor = parseColor(text(props, "draw:fill-color"));
        }
    } else if (s.fillKind == "bitmap") {
        Picture picture;
        picture.mimeType = text(props, "librevenge:mime-type");
        if (const librevenge::RVNGProperty* image = props["draw:fill-image"]) {
            const librevenge::RVNGString text = image->getStr();
            picture.bytes = decodeBase64(std::string_view(text.cstr(), text.size()));
        }
        // A cropped bitmap is cut here, as a PNG; a drawing (WMF, EMF) stays a drawing and
        // keeps its crop for the workbook.
        PictureCrop crop;
        for (const auto& [name, side] : {std::pair{"libmspub:crop-top", &crop.top},
                                         std::pair{"libmspub:crop-bottom", &crop.bottom},
                                         std::pair{"libmspub:crop-left", &crop.left},
                                         std::pair{"libmspub:crop-right", &crop.right}}) {
            if (const librevenge::RVNGProperty* fraction = props[name]) {
                *side = fraction->getDouble();
            }
        }
        const std::optional<StoredPictureFormat> stored = StoredPictureFormatOf(picture.bytes);
        const bool drawing =
            stored == StoredPictureFormat::Wmf || stored == StoredPictureFormat::Emf;
        // A raster with a crop is cut to a PNG. If no PNG comes back, it keeps its uncropped bytes
        // and loses the crop, since only drawings store one.
        if (!crop.empty() && !drawing) {
            if (PngConversion cropped = ConvertToPng(picture.bytes, {}, crop); cropped.png) {
                picture.mimeType = "image/png";
                picture.bytes = std::move(*cropped.png);
            }
        } else if (!stored) {
            // It will be converted once the document is read: the converter loads meanwhile.
            PreparePictureConversion(IsGif(picture.bytes));
        }
        if (drawing) {
            picture.crop = crop;
        }
        s.picture = std::move(picture);
    }
    const std::string stroke = text(props, "draw:stroke");
    // Any value other than empty or "none" counts as a stroke. Without a valid colour the stroke
    // gets a default Color, and only "dash" chooses a dash kind.
    s.stroked = !stroke.empty() && stroke != "none";
    if (s.stroked) {
        s.strokeColor = parseColor(text(props, "svg:stroke-color"));
        if (!s.strokeColor) {
            s.strokeColor = Color{};
        }
        s.strokeWidthPt = pointsOf(props, "svg:stroke-width");
        if (stroke == "dash") {
            s.dash = dashOf(props, s.strokeWidthPt);
        }
        s.arrowAtStart = props["draw:marker-start-path"] != nullptr;
        s.arrowAtEnd = props["draw:marker-end-path"] != nullptr;
    }
    std::size_t count = 0;
    librevenge::RVNGPropertyList::Iter it(props);
    // Counts every property in the list, set or not.
    for (it.rewind(); it.next();) {
        ++count;
    }
    // A style with exactly two properties, no fill and a stroke marks the start of a new outline.
    s.outlineMarker = s.fillKind == "none" && s.stroked && count == 2;
    if (s.outlineMarker) {
        outlineOpen_ = false;  // a new outline begins with the next stroke-only draw
    }
    style_ = std::move(s);
}

void ShapePainter::addPiece(Piece piece) {
    // Pieces outside a page are dropped.
    if (!inPage_ || frames_.empty()) {
        return;
    }
    frames_.back().pieces.push_back(std::move(piece));
}

void ShapePainter::addDraw(Geometry geometry, const Box& box, bool open, Path path,
                           bool turnedRectangle) {
    if (!inPage_ || frames_.empty()) {
        return;
    }
    const Style style = style_.value_or(Style{});
    std::vector<Piece>& pieces = frames_.back().pieces;
    // Any fill makes a Fill piece that carries its own stroke, and it ends any outline being
    // gathered.
    if (style.fillKind != "none") {
        Piece p;
        p.kind = Piece::Kind::Fill;
        p.box = box;
        p.geometry = geometry;
        p.path = std::move(path);
        p.turnedRectangle = turnedRectangle;
        p.fill = style.fillColor;
        p.picture = style.picture;
        if (style.stroked) {
            p.line = style.strokeColor;
            p.lineWidthPt = style.strokeWidthPt;
            p.dash = style.dash;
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
        p.turnedRectangle = false;
        // The sides drawn one by one make one outline of several sub-paths.
        if (p.path) {
            p.path->steps.insert(p.path->steps.end(), path.steps.begin(), path.steps.end());
            p.path->points.insert(p.path->points.end(), path.points.begin(), path.points.end());
        }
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
    p.path = std::move(path);
    p.turnedRectangle = turnedRectangle;
    if (style.stroked) {
        p.line = style.strokeColor;
        p.lineWidthPt = style.strokeWidthPt;
        p.dash = style.dash;
        p.arrowAtStart = style.arrowAtStart;
        p.arrowAtEnd = style.arrowAtEnd;
    }
    pieces.push_back(std::move(p));
    // The next stroke-only draw joins this outline. Fills, layers, text objects and outline-marker
    // styles end it.
    outlineOpen_ = true;
}

void ShapePainter::startLayer(const librevenge::RVNGPropertyList& props) {
    if (!inPage_) {
        return;
    }
    Frame f;
    // Any svg:clip-path makes the layer one shape when it closes (see isOneShape).
    f.clipped = props["svg:clip-path"] != nullptr;
    frames_.push_back(std::move(f));
    outlineOpen_ = false;
}

void ShapePainter::endLayer() {
    // The root frame is never popped.
    if (!inPage_ || frames_.size() < 2) {
        return;
    }
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    outlineOpen_ = false;
    // Closing a layer also ends any text object or linked frame still being written, since their
    // indexes pointed into this frame.
    textPiece_.reset();
    linkedText_.reset();
    // An empty layer leaves nothing in the frame below.
    if (frame.pieces.empty()) {
        return;
    }
    Piece result;
    result.kind = Piece::Kind::Nested;
    const bool oneShape = isOneShape(frame.pieces, frame.clipped);
    for (std::size_t i = 0; i < frame.pieces.size(); ++i) {
        for (auto& [index, path] : frame.pieces[i].linked) {
            // In a group, each linked frame's path gets its member index. A single shape is itself
            // the member, so the paths stay as they are. Example: a frame in piece 2 of a group
            // gets {2}; if that group becomes page shape 5, endPage makes it {5, 2}.
            if (!oneShape) {
                path = Prefixed(i, path);  // the group's i-th member
            }
            result.linked.emplace_back(index, std::move(path));
        }
    }
    if (oneShape) {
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
    const Box b = boxOf(props);
    // The corners go top-left, top-right, bottom-right, bottom-left (y grows downward), and the
    // path is closed.
    addDraw(Geometry::Rectangle, b, false,
            polygonPath({{b.x, b.y},
                         {b.x + b.width, b.y},
                         {b.x + b.width, b.y + b.height},
                         {b.x, b.y + b.height}},
                        true));
}

void ShapePainter::drawEllipse(const librevenge::RVNGPropertyList& props) {
    const double cx = pointsOf(props, "svg:cx"), cy = pointsOf(props, "svg:cy");
    const double rx = pointsOf(props, "svg:rx"), ry = pointsOf(props, "svg:ry");
    PathBuilder ellipse;
    // Two half arcs, right point to left point and back, give four quarter-turn curves.
    ellipse.move(Point{cx + rx, cy});
    ellipse.arc(Point{cx - rx, cy}, rx, ry, 0, false, true);
    ellipse.arc(Point{cx + rx, cy}, rx, ry, 0, false, true);
    ellipse.close();
    addDraw(Geometry::Ellipse, Box{cx - rx, cy - ry, 2 * rx, 2 * ry}, false, ellipse.take());
}

void ShapePainter::drawPolygon(const librevenge::RVNGPropertyList& props) {
    const std::vector<Point> pts = pointsIn(props);
    if (pts.size() == 2) {  // libmspub draws straight lines as two-point polygons
        addDraw(Geometry::Line, boundsOf(pts), true, polygonPath(pts, false));
        return;
    }
    // A turned rectangle is still flagged as one, though only an unturned one gets the Rectangle
    // geometry.
    const bool rectangle = isRectangle(pts);
    addDraw(rectangle && axisAligned(pts) ? Geometry::Rectangle : Geometry::Freeform, boundsOf(pts),
            false, polygonPath(pts, true), rectangle);
}

void ShapePainter::drawPolyline(const librevenge::RVNGPropertyList& props) {
    const std::vector<Point> pts = pointsIn(props);
    if (pts.size() == 2) {
        addDraw(Geometry::Line, boundsOf(pts), true, polygonPath(pts, false));
        return;
    }
    // A polyline whose last point repeats its first counts as closed. isRectangle drops that
    // repeated point itself.
    const bool closed = pts.size() > 2 && near(pts.front().x, pts.back().x, 0.01) &&
                        near(pts.front().y, pts.back().y, 0.01);
    const bool rectangle = closed && isRectangle(pts);
    addDraw(rectangle && axisAligned(pts) ? Geometry::Rectangle : Geometry::Freeform, boundsOf(pts),
            !closed, polygonPath(pts, closed), rectangle);
}

void ShapePainter::drawPath(const librevenge::RVNGPropertyList& props) {
    const PathShape path = readPath(props);
    // readPath decides geometry, bounds and openness; addDraw then sorts the result into fill or
    // outline.
    addDraw(path.geometry, path.box, path.open, path.path);
}

// libmspub draws border art pictures with this; they belong to the shape's outline.
void ShapePainter::drawGraphicObject(const librevenge::RVNGPropertyList&) {}

void ShapePainter::drawConnector(const librevenge::RVNGPropertyList& props) {
    // Connectors are drawn as paths.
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
        // With no angle given, the text is not turned.
        p.rotation = rotate->getDouble();  // degrees, whatever unit libmspub attached
    }
    const std::string anchor = text(props, "draw:textarea-vertical-align");
    // Any anchor other than middle or bottom is read as top.
    p.textAnchor = anchor == "middle"   ? TextAnchor::Middle
                   : anchor == "bottom" ? TextAnchor::Bottom
                                        : TextAnchor::Top;
    // Insets are set only when some padding is given. Each side is clamped to [0, 1000] points,
    // and a missing side counts as 0.
    if (props["fo:padding-left"] != nullptr || props["fo:padding-top"] != nullptr ||
        props["fo:padding-right"] != nullptr || props["fo:padding-bottom"] != nullptr) {
        auto inset = [&](const char* name) {
            const double v = pointsOf(props, name);
            return std::isfinite(v) ? std::clamp(v, 0.0, 1000.0) : 0.0;
        };
        p.textInsets = Insets{inset("fo:padding-left"), inset("fo:padding-top"),
                              inset("fo:padding-right"), inset("fo:padding-bottom")};
    }
    linkedText_.reset();
    // A named text frame is registered at the next index. The piece records that index with an
    // empty path, which endLayer and endPage lengthen as the piece is nested. Columns are clamped
    // to 1 to 63.
    if (const std::string name = text(props, "draw:name"); !name.empty()) {
        LinkedFrame frame;
        frame.name = name;
        frame.next = text(props, "draw:chain-next-name");
        frame.box = p.box;
        frame.insets = p.textInsets.value_or(Insets{});
        if (const librevenge::RVNGProperty* columns = props["fo:column-count"]) {
            frame.columns = std::clamp(columns->getInt(), 1, 63);
        }
        const double gap = pointsOf(props, "fo:column-gap");
        frame.columnGapPt = std::isfinite(gap) ? std::clamp(gap, 0.0, 1000.0) : 0.0;
        linkedText_ = linkedFrames_.size();
        p.linked.emplace_back(linkedFrames_.size(), std::vector<std::size_t>{});
        linkedFrames_.push_back(std::move(frame));
    }
    addPiece(std::move(p));
    // textPiece_ indexes the innermost frame's pieces. endLayer clears it, because that frame goes
    // away.
    textPiece_ = frames_.back().pieces.size() - 1;
    tableCell_.reset();
    // A text object ends any outline being gathered, so a later side starts a new outline.
    outlineOpen_ = false;
}

void ShapePainter::endTextObject() {
    textPiece_.reset();
    linkedText_.reset();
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
    // Starts at -1, so the first row is 0.
    tableRow_ = -1;
    outlineOpen_ = false;
}

void ShapePainter::openTableRow(const librevenge::RVNGPropertyList& props) {
    // The row number advances even without a table. The row height is only stored on a table
    // piece.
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
    // Without an explicit row, a cell takes the current row; without a column, column 0. Spans are
    // at least 1, and negative positions are clamped to 0.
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
    // Until this cell closes, text goes into it.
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
    // Text is kept only inside a text object on a page, and in a table only inside a cell. The
    // pointer refers into the innermost frame's pieces and is used at once, before any piece is
    // added.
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
        auto space = [&](const char* name) {
            const double v = pointsOf(props, name);
            return std::isfinite(v) ? std::clamp(v, 0.0, 1000.0) : 0.0;
        };
        p.spaceBeforePt = space("fo:margin-top");
        p.spaceAfterPt = space("fo:margin-bottom");
        // A linked frame records how each paragraph lays out, but not for paragraphs in table
        // cells.
        if (linkedText_ && !tableCell_) {
            linkedFrames_[*linkedText_].paragraphs.push_back(paragraphLayoutOf(props));
        }
        // Paragraphs outside any text object are dropped.
        paragraphs->push_back(std::move(p));
    }
}

void ShapePainter::closeParagraph() {}

void ShapePainter::openListElement(const librevenge::RVNGPropertyList& props) {
    // A list item is kept as a plain paragraph.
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
    // Either the underline type or the underline style, when not "none", turns underlining on.
    run.underline = (!underline.empty() && underline != "none") ||
                    (!underlineStyle.empty() && underlineStyle != "none");
    run.color = parseColor(text(props, "fo:color"));
    run.script = scriptOf(text(props, "style:text-position"));
    // Small capitals take precedence over all capitals.
    capitals_ = text(props, "fo:font-variant") == "small-caps"    ? Capitals::Small
                : text(props, "fo:text-transform") == "uppercase" ? Capitals::All
                                                                  : Capitals::AsTyped;
    // The format is kept even when there is nowhere to put text, for any text that arrives later
    // in this span.
    spanFormat_ = run;
    if (std::vector<Paragraph>* paragraphs = currentParagraphs()) {
        if (paragraphs->empty()) {
            paragraphs->emplace_back();
        }
        paragraphs->back().runs.push_back(std::move(run));
    }
}

void ShapePainter::closeSpan() {
    // Text after the span's end starts a new run that copies the last format (see currentRun).
    spanFormat_.reset();
    capitals_ = Capitals::AsTyped;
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
    // A new run starts when the paragraph has none or no span is open. Outside a span the run
    // copies the last run's format with empty text and becomes spanFormat_, so further text
    // outside the span goes into that same run until the next closeSpan.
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

// libmspub passes a paragraph's text with the carriage return that ends it, and field codes
// (page number, date) as bare control characters: the paragraph ends without the one, and the
// others go, as the reader does not give the text they show.
void ShapePainter::insertText(const librevenge::RVNGString& s) {
    TextRun* run = currentRun();
    if (run == nullptr) {
        return;
    }
    std::string text = s.cstr();
    // Every trailing carriage return and line feed goes; a carriage return inside the text becomes
    // a line break.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), '\r', '\n');
    text = cleanText(text);
    if (capitals_ == Capitals::All) {
        run->text += upperCase(text);
    } else if (capitals_ == Capitals::Small) {
        // The format has no small capitals: letters typed lower-case become capitals four
        // fifths the size.
        TextRun format = spanFormat_.value_or(*run);
        format.text.clear();
        // Lower-case pieces are set at four fifths of the size, rounded to a tenth: 11 points
        // gives round(88) / 10 = 8.8. Other pieces keep the span's size, which may be unset (0). A
        // new run starts only when the size changes, so equal-sized pieces share a run.
        const double size = format.sizePt > 0 ? format.sizePt : kDefaultTextSizePt;
        std::vector<TextRun>& runs = currentParagraphs()->back().runs;
        for (auto& [lower, piece] : caseRuns(text)) {
            const double wanted = lower ? std::round(size * 8) / 10 : format.sizePt;
            if (runs.back().sizePt != wanted) {
                runs.push_back(format);
                runs.back().sizePt = wanted;
            }
            runs.back().text += lower ? upperCase(piece) : piece;
        }
    } else {
        run->text += text;
    }
}

// A tab, space or line break is added to the current run, and a run is started first if there is
// none.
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
