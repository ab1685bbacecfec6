/*
 * Builds the shapes and pictures that the workbook tests place on pages. The little-endian writers
 * u16 and u32 feed two hand-built metafiles, while the raster formats come from a gdk-pixbuf
 * buffer that the library encodes. samplePicture picks one of these by format, and picture wraps
 * it in a Shape. The other builders each fill one Shape kind with only the fields that kind uses,
 * and page gathers finished shapes into a US Letter clip of 612 by 792 points.
 */
#include "office/excel/sample_shapes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>

namespace orrindale::office::excel::testing {

namespace {

// Appends the low 16 bits of v, low byte first. Higher bits are dropped, so u32 passes each half
// separately.
void u16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
}

// Encodes a 4 x 3 RGB picture with no alpha channel, filled with one colour, in the gdk-pixbuf
// format named by type. On failure it throws std::runtime_error naming the format and the
// library's message. gdk_pixbuf_fill takes the colour as 0xRRGGBBAA.
std::vector<std::uint8_t> bitmap(const char* type, std::uint32_t rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    gboolean ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
    // The pixbuf is released before the result is checked, so it is freed on both the throwing
    // path and the returning path.
    g_object_unref(pixbuf);
    if (!ok) {
        std::string why = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error(std::string("cannot encode ") + type + ": " + why);
    }
    // The encoded bytes are copied out so the library's buffer can be released with g_free.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

// A placeable WMF that fills a rectangle.
std::vector<std::uint8_t> wmf() {
    std::vector<std::uint8_t> body;  // records after the 18-byte header
    // Each record is its size in 16-bit words as a 32-bit count, then the function number, then
    // the parameters. The size includes those 3 header words, so Rectangle with 4 parameters takes
    // 7 words, or 14 bytes.
    auto record = [&body](std::uint16_t function, std::vector<std::uint16_t> params) {
        u32(body, static_cast<std::uint32_t>(3 + params.size()));
        u16(body, function);
        for (auto p : params) {
            u16(body, p);
        }
    };
    record(0x020B, {0, 0});                  // SetWindowOrg
    record(0x020C, {300, 400});              // SetWindowExt (y, x)
    record(0x02FC, {0, 0x00CC, 0x0033, 0});  // CreateBrushIndirect: solid, colour
    record(0x012D, {0});                     // SelectObject
    record(0x041B, {300, 400, 0, 0});        // Rectangle (bottom, right, top, left)
    record(0x0000, {});                      // EOF
    // The 22-byte placeable header comes first: key, a zero handle, the bounding box 0,0 to
    // 400,300, 1440 units per inch, a zero reserved field and the checksum.
    std::vector<std::uint8_t> out;
    u32(out, 0x9AC6CDD7);
    u16(out, 0);
    for (std::uint16_t v : {0, 0, 400, 300}) {
        u16(out, v);
    }
    u16(out, 1440);
    u32(out, 0);
    // The checksum is the XOR of the header's first ten 16-bit words, which are all 20 bytes
    // written before it.
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2) {
        checksum ^= static_cast<std::uint16_t>(out[i] | out[i + 1] << 8);
    }
    u16(out, checksum);
    // The standard header follows: type 1, a size of 9 words, then the version. Its file-size
    // field counts words from its own start, the 18 header bytes plus the records, and leaves out
    // the placeable header.
    std::size_t words = (18 + body.size()) / 2;
    u16(out, 1);
    u16(out, 9);
    u16(out, 0x0300);
    u32(out, static_cast<std::uint32_t>(words));
    u16(out, 1);  // objects
    u32(out, 7);  // largest record, words
    u16(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An EMF that fills a rectangle.
std::vector<std::uint8_t> emf() {
    std::vector<std::uint8_t> records;
    // Each EMF record is its type, then its byte size including this 8-byte prefix, then 32-bit
    // parameters. The end-of-file record below has three parameters, so its size is 20, which it
    // also repeats as its last value.
    auto record = [&records](std::uint32_t type, std::vector<std::uint32_t> params) {
        u32(records, type);
        u32(records, static_cast<std::uint32_t>(8 + 4 * params.size()));
        for (auto p : params) {
            u32(records, p);
        }
    };
    record(39, {1, 0, 0x00CC3366, 0});  // CreateBrushIndirect: index 1, solid, colour
    record(37, {1});                    // SelectObject
    record(43, {0, 0, 400, 300});       // Rectangle
    record(14, {0, 0, 20});             // EOF
    std::vector<std::uint8_t> out;
    // The header record is type 1 and 88 bytes long. Its total-size field below adds the records'
    // bytes to those 88.
    u32(out, 1);
    u32(out, 88);
    for (std::uint32_t v : {0u, 0u, 400u, 300u}) {  // bounds, device units
        u32(out, v);
    }
    for (std::uint32_t v : {0u, 0u, 10583u, 7937u}) {  // frame, 1/100 mm
        u32(out, v);
    }
    u32(out, 0x464D4520);
    u32(out, 0x00010000);
    // The record count of 5 includes the header record as well as the four above. The handle count
    // of 2 includes the reserved handle 0 beside the brush at index 1.
    u32(out, static_cast<std::uint32_t>(88 + records.size()));
    u32(out, 5);  // records
    u16(out, 2);  // handles
    u16(out, 0);
    u32(out, 0);
    u32(out, 0);
    u32(out, 0);
    for (std::uint32_t v : {1024u, 768u, 271u, 203u}) {  // device pixels, device mm
        u32(out, v);
    }
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

}  // namespace

// Returns the MIME type and the encoded bytes for each format, with an empty third member. A value
// outside the enumeration falls through to a default-constructed Picture.
Picture samplePicture(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
            return {"image/png", bitmap("png", 0x3366CCFF), {}};
        case PictureFormat::Jpeg:
            return {"image/jpeg", bitmap("jpeg", 0xCC3366FF), {}};
        case PictureFormat::Bmp:
            return {"image/bmp", bitmap("bmp", 0x66CC33FF), {}};
        case PictureFormat::Tiff:
            return {"image/tiff", bitmap("tiff", 0x999933FF), {}};
        case PictureFormat::Wmf:
            return {"image/wmf", wmf(), {}};
        case PictureFormat::Emf:
            return {"image/emf", emf(), {}};
    }
    return {};
}

TextRun run(std::string text, std::string font, double sizePt, bool bold, bool italic,
            std::optional<Color> color) {
    TextRun r;
    r.text = std::move(text);
    r.font = std::move(font);
    r.sizePt = sizePt;
    r.bold = bold;
    r.italic = italic;
    r.color = color;
    return r;
}

Shape textBox(Box box, std::vector<TextRun> runs, std::string align) {
    Shape s;
    s.type = ShapeType::TextBox;
    s.box = box;
    s.paragraphs.push_back({std::move(runs), std::move(align)});
    return s;
}

Shape autoShape(Geometry geometry, Box box, std::optional<Color> fill, std::optional<Color> line) {
    Shape s;
    s.type = ShapeType::AutoShape;
    s.geometry = geometry;
    s.box = box;
    s.fill = fill;
    s.line = line;
    // Auto shapes always get a 1 pt line width, whether or not a line colour is given.
    s.lineWidthPt = 1;
    return s;
}

Shape line(Box box, Color color, double widthPt) {
    Shape s;
    s.type = ShapeType::Line;
    s.geometry = Geometry::Line;
    s.box = box;
    s.line = color;
    s.lineWidthPt = widthPt;
    return s;
}

Shape picture(Box box, PictureFormat format) {
    Shape s;
    s.type = ShapeType::Picture;
    s.box = box;
    s.picture = samplePicture(format);
    return s;
}

// Each column is the box width divided by columns, and each row the height divided by rows. With
// merge, cell (0,0) spans two columns and (0,1) is left out, so a 2 x 3 table holds 5 cells rather
// than 6.
Shape table(Box box, int rows, int columns, bool merge) {
    Shape s;
    s.type = ShapeType::Table;
    s.box = box;
    Table t;
    for (int c = 0; c < columns; ++c) {
        t.columnWidths.push_back(box.width / columns);
    }
    for (int r = 0; r < rows; ++r) {
        t.rowHeights.push_back(box.height / rows);
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (merge && r == 0 && c == 1) {
                continue;  // covered by the merged first cell
            }
            TableCell cell;
            cell.row = r;
            cell.column = c;
            cell.columnSpan = merge && r == 0 && c == 0 ? 2 : 1;
            TextRun run;
            // Labels each cell with its place, e.g. r1c2 for row 1, column 2, so a read-back can
            // tell the cells apart.
            run.text = "r" + std::to_string(r) + "c" + std::to_string(c);
            cell.paragraphs.push_back({{run}, ""});
            t.cells.push_back(cell);
        }
    }
    s.table = t;
    return s;
}

ShapeClip page(std::vector<Shape> shapes) {
    ShapeClip clip;
    clip.pageWidthPt = 612;
    clip.pageHeightPt = 792;
    clip.shapes = std::move(shapes);
    return clip;
}

}  // namespace orrindale::office::excel::testing
