/*
 * Builds a Windows Metafile in memory. The constructor opens with records that set the window and
 * select a null pen, and each fill call appends records that create a solid brush, draw the shape
 * and delete the brush again. record encodes each record and tracks the largest one. bytes wraps a
 * copy of the records in the placeable and standard headers and ends it with an end-of-file
 * record. Shapes appear in call order, and bytes can be called at any point without ending the
 * drawing.
 */
#include "wmf_picture.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace orrindale::pubwriter {

namespace {

constexpr std::uint16_t kSetWindowOrg = 0x020B;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kRectangle = 0x041B;
constexpr std::uint16_t kEllipse = 0x0418;
constexpr std::uint16_t kPolygon = 0x0324;
constexpr std::uint16_t kEndOfFile = 0x0000;
constexpr std::int16_t kNullPenStyle = 5;
// The null pen is object 0 for the whole picture; each shape's brush is object 1.
constexpr std::int16_t kPenSlot = 0;
constexpr std::int16_t kBrushSlot = 1;

// Every size, coordinate and point count passes through here, so an out-of-range value throws
// instead of wrapping; 40000, for example, throws.
std::int16_t coordinate(int value) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        throw std::invalid_argument("metafile coordinates must fit in 16 bits");
    }
    return static_cast<std::int16_t>(value);
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A COLORREF split into the two 16-bit words a record stores.
std::pair<std::int16_t, std::int16_t> colorWords(Color c) {
    // Red is the low byte and green the high byte of the first word, and blue is the second word:
    // (0x12, 0x34, 0x56) gives 0x3412 and 0x0056.
    return {static_cast<std::int16_t>(c.red | (c.green << 8)), static_cast<std::int16_t>(c.blue)};
}

}  // namespace

WmfPicture::WmfPicture(int width, int height, int unitsPerInch)
    : width_(width), height_(height), unitsPerInch_(unitsPerInch) {
    if (width <= 0 || height <= 0 || unitsPerInch <= 0) {
        throw std::invalid_argument("a picture needs a positive size");
    }
    record(kSetWindowOrg, {0, 0});
    // The extent goes height before width, making the canvas width x height logical units, the
    // same box the placeable header declares.
    record(kSetWindowExt, {coordinate(height), coordinate(width)});
    // A null-styled pen is created and selected once, so no filled shape gets an outline.
    record(kCreatePenIndirect, {kNullPenStyle, 0, 0, 0, 0});
    record(kSelectObject, {kPenSlot});
}

void WmfPicture::record(std::uint16_t function, const std::vector<std::int16_t>& parameters) {
    // The size in words counts the two-word size and the one-word function plus one word per
    // parameter; a rectangle is 3 + 4 = 7 words.
    const auto words = static_cast<std::uint32_t>(3 + parameters.size());
    put32(records_, words);
    put16(records_, function);
    for (std::int16_t p : parameters) {
        put16(records_, static_cast<std::uint16_t>(p));
    }
    // Kept for the standard header's largest-record field.
    largestRecordWords_ = std::max(largestRecordWords_, words);
}

void WmfPicture::brushRecord(Color color) {
    const auto [low, high] = colorWords(color);
    // Style 0 with the colour's two words and hatch 0. Slot 0 holds the pen and the previous brush
    // was deleted, so the new brush is object 1 again.
    record(kCreateBrushIndirect, {0 /* solid */, low, high, 0});
    record(kSelectObject, {kBrushSlot});
}

void WmfPicture::fillRectangle(int left, int top, int width, int height, Color color) {
    brushRecord(color);
    // Bounds go bottom, right, top, left. The sums are checked after the addition, so each corner,
    // not just the origin, must fit in 16 bits.
    record(kRectangle,
           {coordinate(top + height), coordinate(left + width), coordinate(top), coordinate(left)});
    // Deleting the brush after each shape keeps at most two objects alive, the count the header
    // declares.
    record(kDeleteObject, {kBrushSlot});
}

void WmfPicture::fillEllipse(int left, int top, int width, int height, Color color) {
    brushRecord(color);
    record(kEllipse,
           {coordinate(top + height), coordinate(left + width), coordinate(top), coordinate(left)});
    record(kDeleteObject, {kBrushSlot});
}

void WmfPicture::fillPolygon(const std::vector<std::pair<int, int>>& points, Color color) {
    if (points.size() < 3) {
        throw std::invalid_argument("a polygon needs at least three points");
    }
    // Parameters are the point count, then x and y for each point in order; the count is capped at
    // 32767 like any coordinate.
    std::vector<std::int16_t> parameters{coordinate(static_cast<int>(points.size()))};
    for (const auto& [x, y] : points) {
        parameters.push_back(coordinate(x));
        parameters.push_back(coordinate(y));
    }
    brushRecord(color);
    record(kPolygon, parameters);
    record(kDeleteObject, {kBrushSlot});
}

std::vector<std::uint8_t> WmfPicture::bytes() const {
    // Works on a copy, so the end-of-file record never enters records_ and drawing can continue
    // after this call.
    std::vector<std::uint8_t> body = records_;
    put32(body, 3);
    put16(body, kEndOfFile);

    std::vector<std::uint8_t> out;
    // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
    put32(out, 0x9AC6CDD7u);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(coordinate(width_)));
    put16(out, static_cast<std::uint16_t>(coordinate(height_)));
    put16(out, static_cast<std::uint16_t>(coordinate(unitsPerInch_)));
    put32(out, 0);
    std::uint16_t checksum = 0;
    // XOR of the ten 16-bit words before the checksum: key, handle, box, units and reserved make
    // 20 bytes.
    for (std::size_t i = 0; i < out.size(); i += 2) {
        checksum ^= static_cast<std::uint16_t>(out[i] | (out[i + 1] << 8));
    }
    put16(out, checksum);

    // Standard header: in-memory metafile, 9-word header, version 3.0, size in words, two
    // objects (the pen and one brush at a time), the largest record, no parameters.
    const auto totalWords = static_cast<std::uint32_t>(9 + body.size() / 2);
    // totalWords counts the 9 header words plus the body, which already includes the end-of-file
    // record.
    put16(out, 1);
    put16(out, 9);
    put16(out, 0x0300);
    put32(out, totalWords);
    put16(out, 2);
    // At least 3, the end-of-file record's size, even when nothing else was recorded.
    put32(out, std::max<std::uint32_t>(largestRecordWords_, 3));
    put16(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace orrindale::pubwriter
