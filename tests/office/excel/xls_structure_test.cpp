// Reads the program's own workbooks back and checks what readers silently forgive: every record
// and drawing-container length, the sheet offsets, the picture store and where shapes land.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "office/excel/byte_buffer.h"
#include "office/excel/sample_shapes.h"
#include "office/excel/sheet_layout.h"
#include "office/excel/workbook_driver.h"
#include "office/excel/workbook_reader.h"
#include "test_doubles/temp_folder.h"

namespace orrindale::office::excel::testing {
namespace {

using test::TempFolder;

// BIFF8 record type numbers that the checks below match records against.
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kContinue = 0x003C,
                        kDrawingGroup = 0x00EB, kDrawing = 0x00EC, kObj = 0x005D, kTxo = 0x01B6,
                        kColInfo = 0x007D, kRow = 0x0208, kSst = 0x00FC, kLabelSst = 0x00FD,
                        kMergeCells = 0x00E5;

// One worksheet's records, from its BOF through its EOF, under the name its BOUNDSHEET record
// gives.
struct Sheet {
    std::string name;
    std::vector<Record> records;
};

// globals holds the records before the first EOF; sheets follows the order of the BOUNDSHEET
// records.
struct Workbook {
    std::vector<Record> globals;
    std::vector<Sheet> sheets;
};

// Reads `units` 16-bit code units starting at byte offset at, two bytes apart; no flag byte or
// length is read here.
std::u16string utf16(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t units) {
    std::u16string s;
    for (std::size_t i = 0; i < units; ++i) {
        s += static_cast<char16_t>(u16At(b, at + 2 * i));
    }
    return s;
}

// Narrows each code unit to a char, so only ASCII names come through unchanged; the sheet names
// compared in these tests are ASCII.
std::string ascii(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// The stream split into globals and sheets, each sheet found through its BOUNDSHEET offset.
Workbook readWorkbook(const std::string& path) {
    // Reads the workbook stream out of the file and splits it into records, then finds each sheet
    // through the stream offset stored in its BOUNDSHEET.
    std::vector<std::uint8_t> stream = workbookStreamOf(path);
    std::vector<Record> all = readRecords(stream);
    Workbook wb;
    // Maps each record's stream offset to its index, so a BOUNDSHEET offset that lands inside a
    // record or past the end finds nothing.
    std::map<std::size_t, std::size_t> indexAt;
    for (std::size_t i = 0; i < all.size(); ++i) {
        indexAt[all[i].offset] = i;
    }
    EXPECT_FALSE(all.empty());
    if (all.empty()) {
        return wb;
    }
    EXPECT_EQ(all[0].type, kBof);
    // The type field at byte 2 of the globals BOF must say workbook globals (0x0005); each sheet's
    // BOF below must say worksheet (0x0010).
    EXPECT_EQ(u16At(all[0].body, 2), 0x0005);
    std::size_t i = 0;
    // The globals end at the first EOF, which is not included in them.
    for (; i < all.size() && all[i].type != kEof; ++i) {
        wb.globals.push_back(all[i]);
    }
    for (const Record& r : wb.globals) {
        if (r.type != kBoundSheet) {
            continue;
        }
        Sheet sheet;
        // The name's length byte sits at offset 6, and its characters from offset 8 are read as
        // 16-bit units, so the name is expected in its uncompressed form.
        sheet.name = ascii(utf16(r.body, 8, r.body.at(6)));
        auto it = indexAt.find(u32At(r.body, 0));
        EXPECT_NE(it, indexAt.end()) << "BOUNDSHEET of " << sheet.name << " points between records";
        if (it == indexAt.end()) {
            continue;
        }
        EXPECT_EQ(all[it->second].type, kBof);
        EXPECT_EQ(u16At(all[it->second].body, 2), 0x0010) << sheet.name;
        // Copies from the sheet's BOF up to and including the first EOF; if there is none, the
        // copy runs to the end of the stream and the check below fails.
        for (std::size_t j = it->second; j < all.size(); ++j) {
            sheet.records.push_back(all[j]);
            if (all[j].type == kEof) {
                break;
            }
        }
        EXPECT_EQ(sheet.records.back().type, kEof);
        wb.sheets.push_back(std::move(sheet));
    }
    return wb;
}

// A record's body with the CONTINUE records that follow it.
std::vector<std::uint8_t> withContinues(const std::vector<Record>& records, std::size_t i) {
    // One logical record's bytes: its body followed by the bodies of all CONTINUE records directly
    // after it, stopping at the first record of any other type.
    std::vector<std::uint8_t> out = records[i].body;
    for (std::size_t j = i + 1; j < records.size() && records[j].type == kContinue; ++j) {
        out.insert(out.end(), records[j].body.begin(), records[j].body.end());
    }
    return out;
}

struct SheetDrawing {
    // tree is the parsed drawing; objs and txos count the OBJ and TXO records; texts holds each
    // TXO's text in record order.
    std::vector<ArtRecord> tree;
    std::size_t objs = 0, txos = 0;
    std::vector<std::u16string> texts;
};

// Gathers a sheet's drawing: the MSODRAWING bodies joined, the OBJ count, TXO texts checked
// against their CONTINUE records.
SheetDrawing drawingOf(const Sheet& sheet) {
    SheetDrawing d;
    std::vector<std::uint8_t> art;
    const auto& rs = sheet.records;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        if (rs[i].type == kDrawing) {
            // A sheet's drawing is one container cut into MSODRAWING pieces with OBJ and TXO
            // records between them, so the pieces are joined before parsing.
            art.insert(art.end(), rs[i].body.begin(), rs[i].body.end());
        } else if (rs[i].type == kObj) {
            ++d.objs;
            // An OBJ body must open with the FtCmo sub-record id and end with four zero bytes, the
            // FtEnd terminator.
            EXPECT_EQ(u16At(rs[i].body, 0), 0x0015) << "OBJ starts with FtCmo";
            EXPECT_EQ(u32At(rs[i].body, rs[i].body.size() - 4), 0u) << "OBJ ends with FtEnd";
        } else if (rs[i].type == kTxo) {
            ++d.txos;
            // A TXO must come right after the MSODRAWING piece that holds its ClientTextbox; i is
            // at least 1 here, since a sheet's records start with BOF.
            EXPECT_EQ(rs[i - 1].type, kDrawing) << "TXO follows its ClientTextbox";
            // cch is the text length in characters; cbRuns is the byte length of the formatting
            // runs, at 8 bytes per run.
            std::size_t cch = u16At(rs[i].body, 10), cbRuns = u16At(rs[i].body, 12);
            if (cch == 0) {
                EXPECT_EQ(cbRuns, 0u) << "an empty text has no formatting runs";
                EXPECT_TRUE(i + 1 >= rs.size() || rs[i + 1].type != kContinue)
                    << "nor CONTINUE records";
                d.texts.emplace_back();
                continue;
            }
            // A non-empty text needs at least two 8-byte runs: one starting at character 0 and the
            // closing one at cch.
            EXPECT_GE(cbRuns, 16u) << "a first run and the closing run";
            std::u16string text;
            std::size_t j = i + 1;
            // Each text CONTINUE starts with flag byte 0x01, meaning uncompressed UTF-16. The loop
            // stops once cch characters are read, so the next CONTINUE must hold the formatting
            // runs.
            while (text.size() < cch && j < rs.size() && rs[j].type == kContinue) {
                EXPECT_EQ(rs[j].body.at(0), 0x01);
                text += utf16(rs[j].body, 1, (rs[j].body.size() - 1) / 2);
                ++j;
            }
            EXPECT_EQ(text.size(), cch) << "TXO character count";
            if (j >= rs.size() || rs[j].type != kContinue) {
                ADD_FAILURE() << "TXO without its formatting runs";
                break;
            }
            EXPECT_EQ(rs[j].body.size(), cbRuns) << "formatting runs";
            // The last run starts at byte cbRuns − 8. With three runs (cbRuns 24) it is read at
            // byte 16, and its first field must equal cch.
            EXPECT_EQ(u16At(rs[j].body, cbRuns - 8), cch) << "closing run at the text's end";
            // The condition k + 8 < cbRuns skips the closing run, whose font field is not checked.
            // BIFF8 font indices never use 4, so a run that named it would point at no font.
            for (std::size_t k = 0; k + 8 < cbRuns; k += 8) {
                EXPECT_NE(u16At(rs[j].body, k + 2), 4) << "font 4 does not exist";
            }
            d.texts.push_back(text);
        }
    }
    // Parsed once, after all the pieces are joined, so containers that cross piece boundaries
    // parse whole.
    d.tree = parseArt(art);
    return d;
}

// Column widths and row heights in points, as written.
std::pair<std::vector<double>, std::map<std::size_t, double>> gridOf(const Sheet& sheet) {
    // COLINFO covers columns first..last (bytes 0 and 2) with a width at byte 4 in 1/256 of a
    // digit. For example, 2560 is 10 digits, 80 pixels, 80 × 72 / 96 = 60 points. ROW gives its
    // index at byte 0 and its height at byte 6 in twentieths of a point.
    std::vector<double> columns;
    std::map<std::size_t, double> rows;
    for (const Record& r : sheet.records) {
        if (r.type == kColInfo) {
            for (std::size_t c = u16At(r.body, 0); c <= u16At(r.body, 2); ++c) {
                // Columns must arrive contiguous from column 0, since each one's position is its
                // index in the vector.
                EXPECT_EQ(c, columns.size()) << "COLINFO in order, none left out";
                // In digits of the first font, Courier New 10: 8 pixels.
                columns.push_back(u16At(r.body, 4) / 256.0 * 8.0 * 72.0 / 96.0);
            }
        } else if (r.type == kRow) {
            // A height of 300 gives 15 points; if a row is written twice, its last height is kept.
            rows[u16At(r.body, 0)] = u16At(r.body, 6) / 20.0;
        }
    }
    return {columns, rows};
}

// Page positions of places on a sheet: a column and 1/1024 of its width, a row and 1/256 of its
// height. Every row before the place has an explicit height (at() fails the test otherwise).
struct Grid {
    // Reads the widths and heights once, at construction; later changes to the sheet are not seen.
    explicit Grid(const Sheet& sheet) { std::tie(columns, rows) = gridOf(sheet); }
    // Adds the widths of all columns before col, then dx/1024 of col's own width. With columns 60
    // points wide, x(1, 512) = 60 + 30 = 90; y works the same way with row heights and dy/256.
    double x(std::size_t col, std::size_t dx) const {
        double pos = 0;
        for (std::size_t c = 0; c < col; ++c) {
            pos += columns.at(c);
        }
        return pos + columns.at(col) * static_cast<double>(dx) / 1024.0;
    }
    double y(std::size_t row, std::size_t dy) const {
        double pos = 0;
        for (std::size_t r = 0; r < row; ++r) {
            pos += rows.at(r);
        }
        return pos + rows.at(row) * static_cast<double>(dy) / 256.0;
    }
    std::vector<double> columns;
    std::map<std::size_t, double> rows;
};

std::vector<ShapeClip> everyKindPages() {
    // Four pages: the four drawing kinds together with a two-run text box; seven pictures, the
    // last PNG repeating the first one's data; one table; and an empty page.
    return {
        page(
            {textBox({72, 72, 200, 40},
                     {run("Plain ", "Arial", 12), run("bold", "Arial", 12, true)}),
             autoShape(Geometry::Rectangle, {300, 80, 100, 50}, Color{255, 0, 0}, Color{0, 0, 255}),
             autoShape(Geometry::Ellipse, {420, 80, 60, 60}, std::nullopt, Color{0, 128, 0}),
             line({72, 200, 300, 100}, Color{10, 20, 30}, 2)}),
        page({picture({72, 72, 40, 30}, PictureFormat::Png),
              picture({130, 72, 40, 30}, PictureFormat::Jpeg),
              picture({190, 72, 40, 30}, PictureFormat::Wmf),
              picture({250, 72, 40, 30}, PictureFormat::Emf),
              picture({310, 72, 40, 30}, PictureFormat::Bmp),
              picture({370, 72, 40, 30}, PictureFormat::Tiff),
              picture({430, 72, 40, 30}, PictureFormat::Png)}),  // same data: stored once
        page({table({100, 300, 240, 60}, 3, 3, true)}),
        page({}),
    };
}

TEST(XlsStructure, EveryRecordAndContainerLengthAddsUp) {
    TempFolder dir;
    std::string path = (dir.dir() / "kinds.xls").string();
    saveThroughExcel(everyKindPages(), path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 4u);
    EXPECT_EQ(wb.sheets[0].name, "Sheet1");
    EXPECT_EQ(wb.sheets[3].name, "Sheet4");

    // The drawing group: one FDGG cluster per drawing, pictures stored once each.
    std::vector<ArtRecord> group;
    std::uint32_t shapesSaved = 0;
    for (std::size_t i = 0; i < wb.globals.size(); ++i) {
        if (wb.globals[i].type == kDrawingGroup) {
            // Each DRAWINGGROUP found is parsed together with its continuations, and a later one
            // replaces an earlier one; the check below then expects a single top-level container,
            // 0xF000.
            group = parseArt(withContinues(wb.globals, i));
        }
    }
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].type, 0xF000);
    std::vector<const ArtRecord*> fdgg, fbse;
    // 0xF006 is the FDGG and 0xF007 each picture store entry (FBSE).
    findArt(group, 0xF006, fdgg);
    findArt(group, 0xF007, fbse);
    ASSERT_EQ(fdgg.size(), 1u);
    // In the FDGG body, the saved shape count sits at byte 8 and the drawing count at byte 12;
    // only the first two sheets have shapes.
    shapesSaved = u32At(fdgg[0]->body, 8);
    EXPECT_EQ(u32At(fdgg[0]->body, 12), 2u) << "two sheets draw";
    // There are seven pictures, but the two PNGs share their data and so share one entry: six
    // entries.
    ASSERT_EQ(fbse.size(), 6u) << "six different pictures";
    std::set<std::uint8_t> kinds;
    for (const ArtRecord* e : fbse) {
        // The first body byte is the entry's picture kind. Six entries give only four kinds, so
        // some formats are stored under a kind they share with another.
        kinds.insert(e->body[0]);
        std::vector<ArtRecord> blip =
            parseArt(std::vector<std::uint8_t>(e->body.begin() + 36, e->body.end()));
        ASSERT_EQ(blip.size(), 1u);
        EXPECT_EQ(u32At(e->body, 20), e->body.size() - 36) << "FBSE size is its BLIP's";
    }
    EXPECT_EQ(kinds, (std::set<std::uint8_t>{2, 3, 5, 6})) << "EMF, WMF, JPEG, PNG";

    std::uint32_t shapesSeen = 0;
    // Only sheets 0 and 1 carry drawings; the table page and the empty page are skipped.
    for (std::size_t s = 0; s < 2; ++s) {
        SheetDrawing d = drawingOf(wb.sheets[s]);
        ASSERT_EQ(d.tree.size(), 1u);
        EXPECT_EQ(d.tree[0].type, 0xF002);
        std::vector<const ArtRecord*> fdg, sp, textboxes;
        findArt(d.tree, 0xF008, fdg);
        findArt(d.tree, 0xF004, sp);
        findArt(d.tree, 0xF00D, textboxes);
        ASSERT_EQ(fdg.size(), 1u);
        // The FDG's first field counts every SpContainer, including the patriarch's own.
        EXPECT_EQ(u32At(fdg[0]->body, 0), sp.size()) << "FDG counts every shape";
        // The patriarch has no OBJ record, so there is one OBJ fewer than there are SpContainers.
        EXPECT_EQ(d.objs + 1, sp.size()) << "one OBJ per shape";
        EXPECT_EQ(textboxes.size(), d.txos);
        // Each shape's records, its ClientTextbox included, sit inside its own SpContainer.
        std::vector<const ArtRecord*> groups;
        findArt(d.tree, 0xF003, groups);
        ASSERT_EQ(groups.size(), 1u);
        std::size_t textboxesInside = 0;
        // The patriarch group's children must all be plain shape containers, with each
        // ClientTextbox nested inside its shape's container rather than beside it.
        for (const ArtRecord& child : groups[0]->children) {
            EXPECT_EQ(child.type, 0xF004) << "only shape containers in the group";
            for (const ArtRecord& part : child.children) {
                textboxesInside += part.type == 0xF00D;
            }
        }
        EXPECT_EQ(textboxesInside, d.txos);
        shapesSeen += static_cast<std::uint32_t>(sp.size());
        // Properties sorted by id, pictures pointing into the store.
        std::vector<const ArtRecord*> fopts;
        findArt(d.tree, 0xF00B, fopts);
        for (const ArtRecord* f : fopts) {
            std::uint16_t previous = 0;
            // A FOPT's instance is its property count. Each 6-byte entry holds an id, whose low 14
            // bits name the property, and a value. The ids must rise strictly, so none repeats.
            for (std::size_t k = 0; k < f->instance; ++k) {
                std::uint16_t id = u16At(f->body, 6 * k) & 0x3FFF;
                EXPECT_GT(id, previous);
                previous = id;
                // Property 0x0104 holds a 1-based index into the picture store, so it must lie
                // between 1 and the six entries.
                if (id == 0x0104) {
                    std::uint32_t pib = u32At(f->body, 6 * k + 2);
                    EXPECT_GE(pib, 1u);
                    EXPECT_LE(pib, fbse.size());
                }
            }
        }
    }
    // The FDGG's saved count must equal the number of SpContainers on both drawing sheets
    // together.
    EXPECT_EQ(shapesSaved, shapesSeen);
    SheetDrawing first = drawingOf(wb.sheets[0]);
    ASSERT_EQ(first.texts.size(), 1u);
    EXPECT_EQ(first.texts[0], u"Plain bold");
    // Seven OBJ records for seven pictures: sharing stored data does not merge the shapes.
    EXPECT_EQ(drawingOf(wb.sheets[1]).objs, 7u);
}

// Shapes land where they were on the page: the anchors, read back through the written column
// widths and row heights, give the page coordinates again.
TEST(XlsStructure, AnchorsGiveBackPagePositions) {
    TempFolder dir;
    std::string path = (dir.dir() / "anchors.xls").string();
    // Boxes at the origin, at whole and fractional points, and near the page's far corner, the
    // last one ending at (610, 790).
    std::vector<Box> boxes = {{0, 0, 10, 10},
                              {72, 144, 200, 40},
                              {333.3, 501.7, 12.5, 80},
                              {100, 300, 240, 60},
                              {590, 770, 20, 20}};
    std::vector<Shape> shapes;
    for (const Box& b : boxes) {
        shapes.push_back(autoShape(Geometry::Rectangle, b, Color{1, 2, 3}, std::nullopt));
    }
    // The table's cell edges become column and row boundaries, so the other boxes are read back
    // through an uneven grid. It adds no anchor of its own, as the size check below shows.
    shapes.push_back(table({101.5, 310, 150, 45}, 3, 2, false));  // moves the grid's edges
    saveThroughExcel({page(shapes)}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    const Grid grid(wb.sheets[0]);
    ASSERT_FALSE(grid.columns.empty());
    auto x = [&](std::size_t col, std::size_t dx) { return grid.x(col, dx); };
    auto y = [&](std::size_t row, std::size_t dy) { return grid.y(row, dy); };
    SheetDrawing d = drawingOf(wb.sheets[0]);
    std::vector<const ArtRecord*> anchors;
    findArt(d.tree, 0xF010, anchors);
    ASSERT_EQ(anchors.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Anchor body: col1 at 2, dx1 at 4, row1 at 6, dy1 at 8, then col2, dx2, row2 and dy2 at
        // 10, 12, 14 and 16.
        const auto& a = anchors[i]->body;
        SCOPED_TRACE(i);
        // Widths round to whole pixels (0.75 pt); offsets to 1/1024 and 1/256 of a cell.
        EXPECT_NEAR(x(u16At(a, 2), u16At(a, 4)), boxes[i].x, 1.0);
        EXPECT_NEAR(y(u16At(a, 6), u16At(a, 8)), boxes[i].y, 0.5);
        EXPECT_NEAR(x(u16At(a, 10), u16At(a, 12)), boxes[i].x + boxes[i].width, 1.0);
        EXPECT_NEAR(y(u16At(a, 14), u16At(a, 16)), boxes[i].y + boxes[i].height, 0.5);
    }
    // The table's top-left cell starts at the table's corner.
    for (const Record& r : wb.sheets[0].records) {
        // LABELSST gives the row at byte 0, the column at byte 2 and the string index at byte 6;
        // the cell holding string 0 is placed with zero offsets, so its cell's top-left edges are
        // compared.
        if (r.type == kLabelSst && u32At(r.body, 6) == 0) {
            EXPECT_NEAR(x(u16At(r.body, 2), 0), 101.5, 1.0);
            EXPECT_NEAR(y(u16At(r.body, 0), 0), 310, 0.5);
        }
    }
}

struct LargeCase {
    // name goes to SCOPED_TRACE; each entry of pages becomes one sheet of the workbook.
    const char* name;
    std::vector<ShapeClip> pages;
};

Shape longTextBox() {
    std::string text;
    // 1,500 words of 6 to 9 characters each make 12,390 characters, or 24,780 bytes in UTF-16,
    // several times a BIFF8 record's 8,224-byte body. The second run adds characters beyond ASCII,
    // the last of which needs a surrogate pair.
    for (int i = 0; i < 1500; ++i) {
        text += "word" + std::to_string(i) + " ";
    }
    return textBox({10, 10, 500, 500}, {run(text), run("é€😀", "Times New Roman", 9, false, true)});
}

ShapeClip manyShapes(int n) {
    std::vector<Shape> shapes;
    // Rectangles in rows of 50, 10 points apart and 8 points square; the red value i wraps every
    // 256 shapes. 1,100 shapes need 22 rows, reaching y = 210.
    for (int i = 0; i < n; ++i) {
        shapes.push_back(autoShape(Geometry::Rectangle,
                                   {double(i % 50) * 10, double(i / 50) * 10, 8, 8},
                                   Color{std::uint8_t(i), 0, 0}, std::nullopt));
    }
    return page(shapes);
}

ShapeClip bigPicture() {
    Shape s = picture({10, 10, 300, 300}, PictureFormat::Png);
    // A PNG with random-looking chunks: larger than one record, so the drawing group continues.
    std::vector<std::uint8_t> bytes = samplePicture(PictureFormat::Wmf).bytes;
    Shape w = picture({320, 10, 100, 100}, PictureFormat::Wmf);
    std::uint32_t seed = 1;
    // One linear congruential step per byte, keeping bits 16 to 23 of the 32-bit seed; the 40,000
    // added bytes alone outgrow one record's body.
    for (int i = 0; i < 40000; ++i) {
        seed = seed * 1103515245 + 12345;
        w.picture->bytes.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    return page({s, w});
}

ShapeClip manyCells() {
    // 200 rows by 8 columns make 1,600 cells, and each cell's text is lengthened so that the
    // shared string table outgrows one record.
    Shape t = table({0, 0, 600, 2000}, 200, 8, false);
    for (auto& cell : t.table->cells) {
        cell.paragraphs[0].runs[0].text += " some longer cell text to fill the string table";
    }
    return page({t});
}

ShapeClip oddGeometry() {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    // NaN and infinite table geometry, a negative and a NaN column width, a line with negative
    // extent, coordinates near 10^12 and an empty run: the save must still produce a well-formed
    // file.
    Shape t = table({nan, 5, 100, inf}, 2, 2, false);
    t.table->columnWidths = {-5, nan};
    return page({autoShape(Geometry::Rectangle, {nan, inf, -inf, nan}, Color{}, Color{}),
                 line({500, 500, -400, -300}, Color{}, 1),
                 autoShape(Geometry::Ellipse, {1e12, 1e12, 1e9, 1e9}, Color{}, std::nullopt),
                 textBox({-50, -50, 10, 10}, {run("")}), t});
}

// Everything that outgrows one record must continue correctly.
TEST(XlsStructure, LargeContentStaysWellFormed) {
    std::vector<LargeCase> cases = {
        {"text longer than a record", {page({longTextBox()})}},
        {"more shapes than one id cluster", {manyShapes(1100), manyShapes(3)}},
        {"picture store longer than a record", {bigPicture()}},
        {"string table longer than a record", {manyCells()}},
        {"damaged and far-away geometry", {oddGeometry()}},
    };
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        std::string path = (dir.dir() / "large.xls").string();
        saveThroughExcel(c.pages, path);
        Workbook wb = readWorkbook(path);
        ASSERT_EQ(wb.sheets.size(), c.pages.size());
        // The ids are collected over every sheet of the case, so a shape id must be unique across
        // the whole workbook, not only within its sheet.
        std::set<std::uint32_t> spids;
        for (const Sheet& sheet : wb.sheets) {
            SheetDrawing d = drawingOf(sheet);
            std::vector<const ArtRecord*> fsp;
            findArt(d.tree, 0xF00A, fsp);
            for (const ArtRecord* f : fsp) {
                EXPECT_TRUE(spids.insert(u32At(f->body, 0)).second) << "shape ids are unique";
            }
        }
        for (std::size_t i = 0; i < wb.globals.size(); ++i) {
            if (wb.globals[i].type == kDrawingGroup) {
                EXPECT_EQ(parseArt(withContinues(wb.globals, i)).size(), 1u);
            }
            if (wb.globals[i].type == kSst) {
                // Walk the strings across the CONTINUE records.
                std::uint32_t unique = u32At(wb.globals[i].body, 4);
                // The SST body holds the unique-string count at byte 4 and the strings from byte
                // 8. Each string is a 2-byte length, a flag byte that must be 0x01 (uncompressed,
                // no extras), and then 2 bytes per character.
                std::size_t rec = i, at = 8, seen = 0;
                auto body = [&]() -> const std::vector<std::uint8_t>& {
                    return wb.globals[rec].body;
                };
                while (seen < unique) {
                    // A string header may start only where the previous string ended. At a
                    // record's end, reading moves to the next CONTINUE, which then starts with
                    // that header and no flag byte.
                    if (at == body().size()) {
                        ++rec;
                        ASSERT_EQ(wb.globals[rec].type, kContinue);
                        at = 0;
                    }
                    std::size_t cch = u16At(body(), at);
                    ASSERT_EQ(body().at(at + 2), 0x01);
                    at += 3;
                    while (cch > 0) {
                        // A string cut at a record's end goes on in the next CONTINUE after a
                        // repeated flag byte. For example, with 10 bytes left and a 12-character
                        // string, 5 characters come from here and the other 7 from byte 1 of the
                        // next record.
                        if (at == body().size()) {
                            ++rec;
                            ASSERT_EQ(wb.globals[rec].type, kContinue);
                            ASSERT_EQ(body().at(0), 0x01) << "a split string restates its flag";
                            at = 1;
                        }
                        std::size_t n = std::min(cch, (body().size() - at) / 2);
                        at += 2 * n;
                        cch -= n;
                    }
                    ++seen;
                }
                // The last record must end exactly after the final string's last character.
                EXPECT_EQ(at, body().size()) << "nothing after the last string";
            }
        }
    }
}

// Strict readers look up every text box's text: an empty box still has its ClientTextbox and a
// TXO of no characters.
TEST(XlsStructure, EmptyTextBoxKeepsItsTextRecords) {
    TempFolder dir;
    std::string path = (dir.dir() / "empty.xls").string();
    // Three empty text boxes: one with no runs, one with two empty paragraphs and a 30-degree
    // turn, and one whose only text is a line break followed by an empty paragraph. The rectangle
    // has no text at all.
    Shape noRuns = textBox({72, 72, 100, 40}, {});
    Shape emptyParagraphs = textBox({72, 150, 100, 40}, {run("")});
    emptyParagraphs.paragraphs.push_back({{run("")}, ""});
    emptyParagraphs.rotation = 30;
    Shape breaksOnly = textBox({72, 220, 100, 40}, {run("")});
    breaksOnly.paragraphs.push_back({});
    breaksOnly.paragraphs[0].runs[0].text = "\n";
    saveThroughExcel({page({noRuns, emptyParagraphs, breaksOnly,
                            autoShape(Geometry::Rectangle, {300, 72, 50, 50}, Color{}, {})})},
                     path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    SheetDrawing d = drawingOf(wb.sheets[0]);
    std::vector<const ArtRecord*> sp;
    findArt(d.tree, 0xF004, sp);
    std::size_t boxes = 0;
    for (const ArtRecord* container : sp) {
        bool isTextBox = false, hasClientTextbox = false;
        for (const ArtRecord& part : container->children) {
            // FSP instance 202 is the text box shape type. Every SpContainer must hold a
            // ClientTextbox exactly when it is a text box, so the rectangle and the patriarch have
            // none.
            isTextBox |= part.type == 0xF00A && part.instance == 202;
            hasClientTextbox |= part.type == 0xF00D;
        }
        boxes += isTextBox;
        EXPECT_EQ(isTextBox, hasClientTextbox);
    }
    EXPECT_EQ(boxes, 3u);
    ASSERT_EQ(d.txos, 3u);
    // The texts follow TXO order, which follows the order in which the shapes were given.
    EXPECT_EQ(d.texts[0], u"");
    EXPECT_EQ(d.texts[1], u"") << "two empty paragraphs";
    EXPECT_EQ(d.texts[2], u"") << "line breaks only: trailing, so nothing to show";
}

// One shape's records as read back: its type and flags, its properties (complex data apart),
// its anchor; for a group, its coordinate space and its members.
struct ShapeRead {
    // Filled by shapeRead from one SpContainer, or from an SpgrContainer in the case of a group.
    std::uint16_t type = 0;
    std::uint32_t flags = 0;
    std::map<std::uint16_t, std::uint32_t> props;
    std::map<std::uint16_t, std::vector<std::uint8_t>> complex;
    std::vector<std::uint8_t> anchor;
    std::vector<std::uint8_t> childAnchor, groupSpace;
    std::vector<ShapeRead> members;
};

ShapeRead shapeRead(const ArtRecord& container) {
    // For a group container, the first child is the group's own shape and the remaining children
    // are its members, each read the same way, so nested groups nest here too.
    if (container.type == 0xF003 && !container.children.empty()) {
        ShapeRead group = shapeRead(container.children[0]);  // its own shape, then its members
        for (std::size_t i = 1; i < container.children.size(); ++i) {
            group.members.push_back(shapeRead(container.children[i]));
        }
        return group;
    }
    ShapeRead r;
    for (const ArtRecord& part : container.children) {
        if (part.type == 0xF00A) {
            r.type = part.instance;
            // The FSP body holds the shape id at byte 0 and the flags at byte 4; the shape type is
            // the record's instance.
            r.flags = u32At(part.body, 4);
        } else if (part.type == 0xF010) {
            r.anchor = part.body;
        } else if (part.type == 0xF00F) {
            r.childAnchor = part.body;
        } else if (part.type == 0xF009) {
            r.groupSpace = part.body;
        } else if (part.type == 0xF00B) {
            // Complex data follows the fixed 6-byte entries, in property order. An id with bit
            // 0x8000 set is complex, and its value is its byte length. For example, two entries
            // with the second complex and 12 bytes long give a 24-byte body.
            std::size_t data = 6 * part.instance;
            for (std::size_t k = 0; k < part.instance; ++k) {
                const std::uint16_t id = u16At(part.body, 6 * k);
                const std::uint32_t value = u32At(part.body, 6 * k + 2);
                // Keyed by the low 14 bits, so flag bits in the id do not split one property into
                // two; for a complex property the stored value is its length.
                r.props[id & 0x3FFF] = value;
                if (id & 0x8000) {
                    EXPECT_LE(data + value, part.body.size()) << "complex data inside FOPT";
                    r.complex[id & 0x3FFF].assign(part.body.begin() + data,
                                                  part.body.begin() + data + value);
                    data += value;
                }
            }
            EXPECT_EQ(data, part.body.size()) << "FOPT holds its complex data exactly";
        }
    }
    return r;
}

std::vector<ShapeRead> shapesOf(const SheetDrawing& d) {
    std::vector<ShapeRead> out;
    std::vector<const ArtRecord*> groups;
    // The first SpgrContainer found is taken as the patriarch. Its child 0 is the patriarch's own
    // shape and is skipped, so out holds only the page's shapes, with each group as a single
    // entry.
    findArt(d.tree, 0xF003, groups);
    if (groups.empty()) {
        return out;
    }
    for (std::size_t i = 1; i < groups[0]->children.size(); ++i) {  // the patriarch first
        out.push_back(shapeRead(groups[0]->children[i]));
    }
    return out;
}

// The TXO records of a sheet: options and text, in order.
std::vector<std::pair<std::uint16_t, std::u16string>> txosOf(const Sheet& sheet) {
    std::vector<std::pair<std::uint16_t, std::u16string>> out;
    SheetDrawing d = drawingOf(sheet);
    std::size_t t = 0;
    for (const Record& r : sheet.records) {
        if (r.type == kTxo) {
            // Each TXO's options word (byte 0) is paired with drawingOf's text of the same rank;
            // at() stops the test if a TXO has no text.
            out.emplace_back(u16At(r.body, 0), d.texts.at(t++));
        }
    }
    return out;
}

TEST(XlsStructure, TextIsAnchoredAndInsetAsOnThePage) {
    TempFolder dir;
    std::string path = (dir.dir() / "anchoring.xls").string();
    std::vector<Shape> boxes;
    for (TextAnchor a : {TextAnchor::Top, TextAnchor::Middle, TextAnchor::Bottom}) {
        // Boxes stacked 60 points apart (y = 72, 132 and 192), each centred, differing only in
        // their text anchor.
        Shape s = textBox({72, 72 + 60.0 * boxes.size(), 200, 50}, {run("anchored")}, "center");
        s.textAnchor = a;
        boxes.push_back(s);
    }
    // Insets are given in points and each becomes EMU at 12,700 per point: 2.88 → 36,576, 5.76 →
    // 73,152 and 7.2 → 91,440.
    boxes[1].textInsets = Insets{2.88, 5.76, 7.2, 0};
    saveThroughExcel({page(boxes)}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    auto txos = txosOf(wb.sheets[0]);
    ASSERT_EQ(txos.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // In the TXO options, bits 1 to 3 hold the horizontal alignment (2 is centred) and bits 4
        // to 6 the vertical one, 1 to 3 for top, middle and bottom.
        EXPECT_EQ((txos[i].first >> 4) & 7, i + 1) << "vertical: top, middle, bottom";
        EXPECT_EQ((txos[i].first >> 1) & 7, 2) << "centred";
    }
    auto shapes = shapesOf(drawingOf(wb.sheets[0]));
    ASSERT_EQ(shapes.size(), 3u);
    // Property 0x0087 carries the anchor: it is left out for top, 1 for middle and 2 for bottom.
    EXPECT_FALSE(shapes[0].props.count(0x0087)) << "top is the default";
    EXPECT_EQ(shapes[1].props.at(0x0087), 1u);
    EXPECT_EQ(shapes[2].props.at(0x0087), 2u);
    EXPECT_EQ(shapes[1].props.at(0x0081), 36576u) << "insets in EMU";
    EXPECT_EQ(shapes[1].props.at(0x0082), 73152u);
    EXPECT_EQ(shapes[1].props.at(0x0083), 91440u);
    EXPECT_EQ(shapes[1].props.at(0x0084), 0u);
    EXPECT_FALSE(shapes[0].props.count(0x0081)) << "no insets given: the reader's default";
}

// What libmspub passes along (paragraph-ending CRs, field codes as control characters) never
// reaches a workbook string; a cell that plainly holds a number becomes one.
// Text is written in UTF-16: characters beyond the first 65,536 as surrogate pairs, and every
// byte that starts no well-formed UTF-8 sequence as U+FFFD, so nothing after it is lost.
TEST(XlsText, Utf8BecomesUtf16WithEachStrayByteReplaced) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // Each byte that begins no well-formed sequence becomes its own U+FFFD, and decoding resumes
    // at the next byte: the overlong pair gives two, the three-byte surrogate form three, and the
    // cut-short tail two. The embedded NUL is kept because both strings are built with explicit
    // lengths.
    const Case cases[] = {
        {"", u""},
        {"Plain text", u"Plain text"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", u"caf\u00E9 \u20AC \U0001F600"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\x80x", u"\uFFFDx"},                              // a lone continuation byte
        {"\xC0\xAFx", u"\uFFFD\uFFFDx"},                    // an overlong "/"
        {"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},          // a surrogate's code
        {"\xE2\x82", u"\uFFFD\uFFFD"},                      // cut short at the end
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf16(c.utf8), c.utf16) << c.utf8;
    }
}

TEST(XlsStructure, TextAndCellsAreWrittenClean) {
    TempFolder dir;
    std::string path = (dir.dir() / "clean.xls").string();
    // Control characters in the runs: paragraph-ending CRs, the field codes 0x06 and 0x05, and a
    // lone 0x01.
    Shape box = textBox({72, 72, 200, 50}, {run("Title\r"), run("page \x06 of \x05"), run("\x01")});
    box.paragraphs.push_back({{run("second\r")}, ""});
    box.paragraphs.push_back({{run("\r")}, ""});  // the empty paragraph libmspub ends with
    Shape t = table({100, 300, 300, 40}, 1, 7, false);
    // "123\r" loses its CR and becomes the number 123, and "-2.5" and "0" become numbers too;
    // "007", "1.50", "12 apples" and the 16-digit string stay labels.
    const std::vector<std::string> cells = {
        "123\r", "007", "1.50", "-2.5", "12 apples", "0", "1234567890123456"};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        t.table->cells[i].paragraphs[0].runs[0].text = cells[i];
    }
    t.table->cells[5].paragraphs.push_back({{run("\r")}, ""});  // "0" and an empty paragraph
    saveThroughExcel({page({box, t})}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    auto txos = txosOf(wb.sheets[0]);
    ASSERT_EQ(txos.size(), 1u);
    // The CRs, 0x05, 0x06 and 0x01 are dropped, which leaves the two spaces around a field code.
    // Paragraphs join with \n, and the trailing empty paragraph adds nothing.
    EXPECT_EQ(txos[0].second, u"Titlepage  of \nsecond");
    std::map<std::uint16_t, double> numbers;
    std::set<std::uint16_t> labels;
    for (const Record& r : wb.sheets[0].records) {
        // NUMBER record (0x0203): the column at byte 2 and an IEEE double at byte 6, read as two
        // 32-bit halves, low half first, and copied bit for bit into v.
        if (r.type == 0x0203) {
            double v = 0;
            std::uint64_t bits = u32At(r.body, 6) | std::uint64_t{u32At(r.body, 10)} << 32;
            std::memcpy(&v, &bits, sizeof v);
            numbers[u16At(r.body, 2)] = v;
        } else if (r.type == kLabelSst) {
            labels.insert(u16At(r.body, 2));
        }
    }
    ASSERT_EQ(numbers.size() + labels.size(), cells.size());
    std::vector<double> values;
    for (auto [col, v] : numbers) {
        values.push_back(v);
    }
    // The map orders by column, so the values come out in the order columns 0, 3 and 5 hold them.
    EXPECT_EQ(values, (std::vector<double>{123, -2.5, 0})) << "in column order";
    EXPECT_EQ(labels.size(), 4u) << "007, 1.50, 12 apples and 16 digits stay text";
    for (std::size_t i = 0; i < wb.globals.size(); ++i) {
        if (wb.globals[i].type != kSst) {
            continue;
        }
        const std::vector<std::uint8_t> sst = withContinues(wb.globals, i);
        // Steps two bytes at a time from the first string, over headers and flag bytes as well as
        // characters, and fails on any unit equal to CR, 0x05 or 0x06.
        for (std::size_t at = 8; at + 1 < sst.size(); at += 2) {
            const std::uint16_t unit = u16At(sst, at);
            EXPECT_FALSE(unit == 0x0D || unit == 0x05 || unit == 0x06) << "at " << at;
        }
    }
}

// A text box takes at most 32,767 characters: the rest goes on in boxes below, nothing lost.
// The page box an anchor stands for, from the sheet's column widths and row heights.
Box anchoredBox(const Sheet& sheet, const std::vector<std::uint8_t>& anchor) {
    // Left and top come from the anchor's first corner; width and height are the second corner's
    // position minus the first. All values are in points, worked out through Grid.
    const Grid grid(sheet);
    const double left = grid.x(u16At(anchor, 2), u16At(anchor, 4));
    const double top = grid.y(u16At(anchor, 6), u16At(anchor, 8));
    return {left, top, grid.x(u16At(anchor, 10), u16At(anchor, 12)) - left,
            grid.y(u16At(anchor, 14), u16At(anchor, 16)) - top};
}

// A turned text box in each quadrant, near and away from a quarter turn. Readers turn text by a
// quarter with its own orientation, set in a frame of the turned box's sides (the anchor's sides
// swapped between 45 and 135 degrees either way), its alignments given as they then lie on the
// screen. What is left of the turn goes to a group of the shape alone, since LibreOffice turns
// the text of a shape turned by itself twice: the group takes the anchor and the turn, the shape
// fills the group's space unturned. An outline without text turns by itself.
TEST(XlsStructure, TurnedTextBoxesLieAsOnThePage) {
    struct Case {
        double rotation;
        bool withText;
        std::optional<double> written;  // the rotation property, in degrees
        bool grouped;                   // the turn is a group's
        std::uint16_t orientation;      // the TXO's
        bool swapped;
        std::uint16_t align, verticalAlign;
    };
    // Worked splits: 120 = 90 + 30 gives orientation 3, swapped sides and 30 degrees on a group.
    // 45 = 90 − 45 is written as 315. −60 = −90 + 30 gives orientation 2. −150 and −10 keep no
    // quarter turn and become 210 and 350. 450 wraps to 90 with nothing left over, and 135 stays a
    // plain turn.
    const std::vector<Case> cases = {
        {0, true, std::nullopt, false, 0, false, 1, 1},
        {30, true, 30, true, 0, false, 1, 1},  // first quadrant
        {45, true, 315, true, 3, true, 3, 1},
        {90, true, std::nullopt, false, 3, true, 3, 1},
        {120, true, 30, true, 3, true, 3, 1},  // second
        {135, true, 135, true, 0, false, 1, 1},
        {180, true, 180, true, 0, false, 1, 1},
        {-150, true, 210, true, 0, false, 1, 1},  // third
        {-90, true, std::nullopt, false, 2, true, 1, 3},
        {-60, true, 30, true, 2, true, 1, 3},    // fourth
        {-10, true, 350, true, 0, false, 1, 1},  // fourth, near no turn
        {450, true, std::nullopt, false, 3, true, 3, 1},
        {90, false, 90, false, 0, true, 0, 0},  // an outline without text turns as a whole
        {-90, false, 270, false, 0, true, 0, 0},
        {30, false, 30, false, 0, false, 0, 0},
    };
    const Box box{200, 300, 120, 40};
    std::vector<Shape> shapes;
    for (const Case& c : cases) {
        // An empty text box is turned as an outline is: it keeps its text records, empty.
        Shape s = c.withText          ? textBox(box, {run("turned")})
                  : c.rotation != -90 ? autoShape(Geometry::Rectangle, box, Color{1, 2, 3}, {})
                                      : textBox(box, {});
        s.rotation = c.rotation;
        shapes.push_back(s);
    }
    TempFolder dir;
    std::string path = (dir.dir() / "turned.xls").string();
    saveThroughExcel({page(shapes)}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    const Sheet& sheet = wb.sheets[0];
    auto read = shapesOf(drawingOf(sheet));
    auto txos = txosOf(sheet);
    ASSERT_EQ(read.size(), cases.size());
    std::vector<std::uint16_t> orientations;
    for (const Record& r : sheet.records) {
        if (r.type == kTxo) {
            orientations.push_back(u16At(r.body, 2));
        }
    }
    std::size_t text = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.rotation);
        SCOPED_TRACE(c.withText);
        const ShapeRead& turned = read[i];
        if (c.grouped) {
            EXPECT_EQ(turned.flags & 0x0001, 0x0001u) << "a group";
            ASSERT_EQ(turned.members.size(), 1u);
            const ShapeRead& member = turned.members[0];
            EXPECT_EQ(member.type, 202) << "the text box itself";
            EXPECT_EQ(member.flags & 0x0002, 0x0002u) << "a group's member";
            EXPECT_FALSE(member.props.count(0x0004)) << "the member is not turned itself";
            // It fills the group's space: the unturned frame, in hundredths of a point.
            ASSERT_EQ(member.childAnchor.size(), 16u);
            EXPECT_EQ(member.childAnchor, turned.groupSpace);
            const double width = c.swapped ? box.height : box.width;
            const double height = c.swapped ? box.width : box.height;
            // The third and fourth 32-bit values are the frame's width and height times 100. For
            // example, the 120 × 40 box with sides swapped gives 4,000 and 12,000.
            EXPECT_EQ(u32At(member.childAnchor, 8), static_cast<std::uint32_t>(width * 100));
            EXPECT_EQ(u32At(member.childAnchor, 12), static_cast<std::uint32_t>(height * 100));
            // Readers that know no groups' spaces find it at the group's cells.
            EXPECT_EQ(member.anchor, turned.anchor);
        } else {
            EXPECT_TRUE(turned.members.empty());
            EXPECT_NE(turned.flags & 0x0001, 0x0001u) << "no group";
        }
        if (c.written) {
            ASSERT_TRUE(turned.props.count(0x0004));
            // The property is a 16.16 fixed-point number: 30 degrees → 1,966,080.
            EXPECT_EQ(turned.props.at(0x0004), static_cast<std::uint32_t>(*c.written * 65536));
        } else {
            EXPECT_FALSE(turned.props.count(0x0004));
        }
        const Box at = anchoredBox(sheet, turned.anchor);
        const double width = c.swapped ? box.height : box.width;
        const double height = c.swapped ? box.width : box.height;
        // The anchor stays centred on the box's centre, (260, 320). With its sides swapped, a
        // 90-degree box spans 40 × 120 points from (240, 260).
        EXPECT_NEAR(at.x, 260 - width / 2, 1.0);
        EXPECT_NEAR(at.y, 320 - height / 2, 0.5);
        EXPECT_NEAR(at.width, width, 1.0);
        EXPECT_NEAR(at.height, height, 0.5);
        // The empty text box that stands in for −90 without text owns a TXO too, empty and
        // unturned, so text advances here as well.
        if (!c.withText && c.rotation == -90) {
            ASSERT_LT(text, txos.size());
            EXPECT_EQ(txos[text].second, u"");
            EXPECT_EQ(orientations[text++], 0) << "the frame's turn carries the box";
        }
        if (c.withText) {
            ASSERT_LT(text, txos.size());
            EXPECT_EQ(txos[text].second, u"turned");
            EXPECT_EQ(orientations[text], c.orientation);
            EXPECT_EQ((txos[text].first >> 1) & 7, c.align);
            EXPECT_EQ((txos[text].first >> 4) & 7, c.verticalAlign);
            ++text;
        }
    }
    // Every TXO must have been matched to a case.
    EXPECT_EQ(text, txos.size());
}

TEST(XlsStructure, LongTextContinuesInBoxesBelow) {
    TempFolder dir;
    std::string path = (dir.dir() / "long.xls").string();
    Shape box = textBox({72, 72, 400, 100}, {});
    std::u16string expected;
    box.paragraphs.clear();
    for (int i = 0; i < 80; ++i) {
        // Each paragraph is "line i " followed by 1,000 copies of one letter: 1,007 or 1,008
        // characters. With the 79 line breaks the text is 80,709 characters, too long for two
        // boxes of 32,767, so it needs three.
        std::string line = "line " + std::to_string(i) + " " + std::string(1000, 'a' + i % 26);
        box.paragraphs.push_back({{run(line, "", 0, i % 2 == 1)}, ""});
        expected += (i > 0 ? u"\n" : u"") + std::u16string(line.begin(), line.end());
    }
    saveThroughExcel({page({box})}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    auto txos = txosOf(wb.sheets[0]);
    ASSERT_EQ(txos.size(), 3u);
    std::u16string joined;
    for (const auto& [options, text] : txos) {
        EXPECT_LE(text.size(), 32767u);
        // Joining the boxes' texts with \n must give the expected text exactly, so each split
        // falls at a paragraph break and only that break is left out.
        joined += (joined.empty() ? u"" : u"\n") + text;
    }
    EXPECT_EQ(joined, expected);
    auto shapes = shapesOf(drawingOf(wb.sheets[0]));
    ASSERT_EQ(shapes.size(), 3u);
    for (std::size_t i = 1; i < shapes.size(); ++i) {
        // Each continuation box starts in the first box's column, at or below the row where the
        // previous box ends.
        EXPECT_EQ(u16At(shapes[i].anchor, 2), u16At(shapes[0].anchor, 2)) << "same column";
        EXPECT_GE(u16At(shapes[i].anchor, 6), u16At(shapes[i - 1].anchor, 14)) << "below";
    }
}

// A far-off shape comes back onto the page with all of it: a turned freeform's text frame
// moves and shrinks with its outline, keeping its turn.
TEST(SheetLayout, FarOffShapeBringsItsTextFrameAlong) {
    Shape star = autoShape(Geometry::Freeform, {10000, 20000, 1200, 600}, Color{}, {});
    star.textFrame = TurnedBox{{10100, 20100, 1000, 400}, 30};
    // Worked numbers: the 1,200-point width halves to 600. The text frame's 100-point offset from
    // the outline and its 1,000 × 400 size halve too, to 50 and 500 × 200, while its 30-degree
    // turn stays.
    ASSERT_TRUE(bringBack(star, 600, 800));
    // Half the size, to fit the page's width, as near its place as the page allows.
    EXPECT_NEAR(star.box.x, 0, 1e-9);
    EXPECT_NEAR(star.box.width, 600, 1e-9);
    ASSERT_TRUE(star.textFrame.has_value());
    EXPECT_NEAR(star.textFrame->box.x, 50, 1e-9);
    EXPECT_NEAR(star.textFrame->box.y, star.box.y + 50, 1e-9);
    EXPECT_NEAR(star.textFrame->box.width, 500, 1e-9);
    EXPECT_NEAR(star.textFrame->box.height, 200, 1e-9);
    EXPECT_EQ(star.textFrame->rotation, 30);
}

TEST(XlsStructure, DegenerateGeometryStaysVisibleAndNear) {
    TempFolder dir;
    std::string path = (dir.dir() / "degenerate.xls").string();
    // A line with no extent, a box with no width, a horizontal line of zero height, and a
    // rectangle far off the page.
    Shape point = line({100, 100, 0, 0}, Color{}, 1);
    Shape flatBox = textBox({200, 100, 0, 20}, {run("2018")});
    Shape rule = line({72, 300, 200, 0}, Color{}, 1);
    Shape far = autoShape(Geometry::Rectangle, {13000, 51000, 13000, 51000}, Color{}, {});
    saveThroughExcel({page({point, flatBox, rule, far})}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    auto [columns, rows] = gridOf(wb.sheets[0]);
    // The grid is not stretched out to reach the far shape's original place.
    EXPECT_LE(rows.size(), 60u) << "a page of rows, not thousands";
    EXPECT_LE(columns.size(), 20u);
    auto shapes = shapesOf(drawingOf(wb.sheets[0]));
    ASSERT_EQ(shapes.size(), 4u);
    // The anchor's width in points, computed the same way Grid::x does: the columns before each
    // corner plus the 1/1024 fraction.
    auto extentX = [&](const ShapeRead& s) {
        const auto& a = s.anchor;
        double x1 = 0, x2 = 0;
        for (std::size_t c = 0; c < u16At(a, 2); ++c)
            x1 += columns.at(c);
        for (std::size_t c = 0; c < u16At(a, 10); ++c)
            x2 += columns.at(c);
        x1 += columns.at(u16At(a, 2)) * u16At(a, 4) / 1024.0;
        x2 += columns.at(u16At(a, 10)) * u16At(a, 12) / 1024.0;
        return x2 - x1;
    };
    // More than 0.3 points is required, and one pixel is 0.75 points.
    EXPECT_GT(extentX(shapes[0]), 0.3) << "a zero-size line keeps a pixel";
    EXPECT_GT(extentX(shapes[1]), 0.3) << "a zero-width box keeps a pixel";
    // The same row and the same offset within it at both ends: the line keeps zero height.
    EXPECT_EQ(u16At(shapes[2].anchor, 6), u16At(shapes[2].anchor, 14)) << "a rule stays flat";
    EXPECT_EQ(u16At(shapes[2].anchor, 8), u16At(shapes[2].anchor, 16));
    // Its bottom row stays below 60, within the page's rows.
    EXPECT_LT(u16At(shapes[3].anchor, 14), 60) << "the far-off shape is back on the page";
}

// Raised and lowered runs take fonts with that escapement; a gap between paragraphs becomes an
// empty line set in a font sized to it, a gap too small to show none.
TEST(XlsStructure, RaisedRunsAndParagraphGapsAreSetInFontsOfTheirOwn) {
    Shape s = textBox({72, 72, 200, 100}, {run("E=mc", "Arial", 12), run("2", "Arial", 12)});
    s.paragraphs[0].runs[1].script = Script::Super;
    s.paragraphs[0].spaceAfterPt = 6;
    s.paragraphs.push_back(
        {{run("H", "Arial", 12), run("2", "Arial", 12), run("O", "Arial", 12)}, "", 3, 0});
    s.paragraphs[1].runs[1].script = Script::Sub;
    s.paragraphs.push_back({{run("close")}, "", 1, 0});  // 1 pt: no line of its own
    TempFolder dir;
    std::string path = (dir.dir() / "scripts.xls").string();
    saveThroughExcel({page({s})}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    struct FontRead {
        double sizePt;
        std::uint16_t escapement;
    };
    std::vector<FontRead> fonts;
    for (const Record& r : wb.globals) {
        if (r.type == 0x0031) {
            // FONT record: the height in twentieths of a point at byte 0 and the escapement at
            // byte 8, where 0 is none, 1 raised and 2 lowered.
            fonts.push_back({u16At(r.body, 0) / 20.0, u16At(r.body, 8)});
        }
    }
    // BIFF8 font indices skip 4, so index 5 and above name the FONT record one place earlier in
    // the vector.
    auto fontAt = [&](std::uint16_t index) { return fonts.at(index < 4 ? index : index - 1); };
    const std::vector<Record>& rs = wb.sheets[0].records;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;  // (first character, font)
    std::u16string text;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        if (rs[i].type == kTxo) {
            text = txosOf(wb.sheets[0]).at(0).second;
            // The TXO's text fits in the single CONTINUE at i + 1, so its formatting runs are at i
            // + 2.
            const Record& formatting = rs.at(i + 2);
            ASSERT_EQ(formatting.type, kContinue);
            for (std::size_t k = 0; k + 8 < formatting.body.size(); k += 8) {
                runs.emplace_back(u16At(formatting.body, k), u16At(formatting.body, k + 2));
            }
        }
    }
    // Positions: "E=mc" is 0–3, the raised "2" is at 4, breaks are at 5 and 6 (6 being the gap's
    // empty line), "H" is at 7, the lowered "2" at 8, "O" at 9, a break at 10, and "close" from
    // 11.
    EXPECT_EQ(text, u"E=mc2\n\nH2O\nclose");
    struct Expected {
        std::uint16_t at;
        double sizePt;
        std::uint16_t escapement;
    };
    // The gap line's font is 9/1.15 ≈ 7.83 points; "close", which is given no size, comes out at
    // 10.
    const std::vector<Expected> expected = {{0, 12, 0}, {4, 12, 1}, {6, 9 / 1.15, 0}, {7, 12, 0},
                                            {8, 12, 2}, {9, 12, 0}, {11, 10, 0}};
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].first, expected[i].at);
        EXPECT_NEAR(fontAt(runs[i].second).sizePt, expected[i].sizePt, 0.05);
        EXPECT_EQ(fontAt(runs[i].second).escapement, expected[i].escapement);
    }
}

// A shape whose own object readers show no text in keeps its text in a text box over it.
TEST(XlsStructure, EveryShapeWithTextKeepsItsText) {
    Shape star = autoShape(Geometry::Freeform, {100, 100, 80, 60}, Color{255, 200, 0}, Color{});
    // A closed triangle: a move, two lines and a close through three points.
    star.path = Path{{PathStep::Move, PathStep::Line, PathStep::Line, PathStep::Close},
                     {{140, 100}, {180, 160}, {100, 160}}};
    Shape arc = line({300, 100, 100, 50}, Color{10, 20, 30}, 2);
    arc.geometry = Geometry::Freeform;
    arc.path =
        Path{{PathStep::Move, PathStep::Curve}, {{300, 150}, {300, 100}, {400, 100}, {400, 150}}};
    Shape rising = line({100, 300, 100, -50}, Color{}, 1);
    Shape framed = textBox({300, 300, 60, 40}, {});
    framed.picture = samplePicture(PictureFormat::Png);
    framed.fill = Color{};
    // A turned freeform: its outline drawn turned, its text in its own frame, turned with it.
    Shape turned = autoShape(Geometry::Freeform, {100, 400, 80, 60}, Color{255, 200, 0}, {});
    turned.path = Path{{PathStep::Move, PathStep::Line, PathStep::Line, PathStep::Close},
                       {{100, 400}, {180, 420}, {120, 460}}};
    turned.textFrame = TurnedBox{{110, 410, 60, 40}, 30};
    struct Case {
        Shape shape;
        std::u16string text;
        std::uint16_t outlineType;  // the FSP instance of the shape drawn under the text
        Box textBox;
        double turn;  // of the text, clockwise
    };
    // Each case's expected text box: the star and the arc at their own boxes, the rising line with
    // its negative height turned into a box starting at y = 250, the picture frame at its box, and
    // the turned freeform at its text frame with a 30-degree turn.
    std::vector<Case> cases = {{star, u"star", 0, {100, 100, 80, 60}, 0},
                               {arc, u"arc", 0, {300, 100, 100, 50}, 0},
                               {rising, u"rising", 20, {100, 250, 100, 50}, 0},
                               {framed, u"framed", 75, {300, 300, 60, 40}, 0},
                               {turned, u"turned", 0, {110, 410, 60, 40}, 30}};
    std::vector<Shape> shapes;
    for (Case& c : cases) {
        // Every shape gets one centred paragraph holding its case's text, anchored in the middle.
        c.shape.paragraphs = {{{run(std::string(c.text.begin(), c.text.end()))}, "center"}};
        c.shape.textAnchor = TextAnchor::Middle;
        shapes.push_back(c.shape);
    }
    TempFolder dir;
    std::string path = (dir.dir() / "outlined.xls").string();
    saveThroughExcel({page(shapes)}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    const Sheet& sheet = wb.sheets[0];
    auto read = shapesOf(drawingOf(sheet));
    auto txos = txosOf(sheet);
    // Each case comes back as two shapes, the outline first.
    ASSERT_EQ(read.size(), 2 * cases.size()) << "each outline, then its text";
    ASSERT_EQ(txos.size(), cases.size()) << "text only in the text boxes";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Expected outline types: 0 for the freeforms, 20 for the straight line and 75 for the
        // picture frame.
        EXPECT_EQ(read[2 * i].type, c.outlineType);
        EXPECT_FALSE(read[2 * i].props.count(0x0004)) << "the outline is drawn as it lies";
        // A turned text stands in a group that turns (see TurnedTextBoxesLieAsOnThePage).
        const ShapeRead& outer = read[2 * i + 1];
        ASSERT_EQ(outer.members.size(), c.turn != 0 ? 1u : 0u);
        if (c.turn != 0) {
            ASSERT_TRUE(outer.props.count(0x0004));
            EXPECT_EQ(outer.props.at(0x0004), static_cast<std::uint32_t>(c.turn * 65536));
        }
        const ShapeRead& text = c.turn != 0 ? outer.members[0] : outer;
        EXPECT_EQ(text.type, 202) << "a text box";
        // Bit 0x10 of 0x01BF is the fill flag and bit 0x08 of 0x01FF the line flag; both must be
        // off, so only the outline beneath shows.
        EXPECT_EQ(text.props.at(0x01BF) & 0x10, 0u) << "not filled";
        EXPECT_EQ(text.props.at(0x01FF) & 0x08, 0u) << "no outline";
        EXPECT_EQ(text.props.at(0x0087), 1u) << "in the middle, as on the page";
        EXPECT_EQ(txos[i].second, c.text);
        EXPECT_EQ((txos[i].first >> 1) & 7, 2) << "centred";
        // The position comes from the outer shape's anchor, which for a turned text is the group's
        // anchor.
        const Box at = anchoredBox(sheet, outer.anchor);
        EXPECT_NEAR(at.x, c.textBox.x, 1.0);
        EXPECT_NEAR(at.y, c.textBox.y, 0.5);
        EXPECT_NEAR(at.width, c.textBox.width, 1.0);
        EXPECT_NEAR(at.height, c.textBox.height, 0.5);
    }
}

// Stars, arrows and arcs are written with their own outline: vertices, segments, geometry box.
TEST(XlsStructure, FreeformsCarryTheirVerticesAndSegments) {
    TempFolder dir;
    std::string path = (dir.dir() / "freeform.xls").string();
    Shape star = autoShape(Geometry::Freeform, {100, 100, 80, 60}, Color{255, 200, 0}, Color{});
    // The star starts with a move to its top point; nine lines and a close follow, ten points in
    // all.
    star.path = Path{{PathStep::Move}, {{140, 100}}};
    const std::vector<PathPoint> corners = {{150, 125}, {180, 125}, {155, 140},
                                            {165, 160}, {140, 148}, {115, 160},
                                            {125, 140}, {100, 125}, {130, 125}};
    for (const PathPoint& c : corners) {
        star.path->steps.push_back(PathStep::Line);
        star.path->points.push_back(c);
    }
    star.path->steps.push_back(PathStep::Close);
    star.dash = LineDash::Dot;
    Shape arrow = autoShape(Geometry::Freeform, {300, 100, 50, 50}, Color{0, 0, 255}, {});
    arrow.path = Path{{PathStep::Move, PathStep::Line, PathStep::Curve, PathStep::Curve,
                       PathStep::Line, PathStep::Close},
                      {{300, 150},
                       {300, 125},
                       {300, 111},
                       {311, 100},
                       {325, 100},
                       {335, 100},
                       {345, 105},
                       {350, 110},
                       {320, 150}}};
    Shape arc = line({400, 100, 100, 50}, Color{10, 20, 30}, 2);
    arc.geometry = Geometry::Freeform;
    arc.path =
        Path{{PathStep::Move, PathStep::Curve}, {{400, 150}, {400, 100}, {500, 100}, {500, 150}}};
    arc.arrowAtEnd = true;
    Shape rising = line({100, 300, 100, -50}, Color{}, 1);
    saveThroughExcel({page({star, arrow, arc, rising})}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    auto shapes = shapesOf(drawingOf(wb.sheets[0]));
    ASSERT_EQ(shapes.size(), 4u);
    auto vertices = [](const ShapeRead& s) {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        const auto& v = s.complex.at(0x0145);
        // Vertex data: the count at byte 0, the entry size at byte 4 (8 for two 32-bit
        // coordinates), and the points from byte 6.
        EXPECT_EQ(u16At(v, 4), 8) << "32-bit points";
        for (std::size_t i = 0; i < u16At(v, 0); ++i) {
            out.emplace_back(static_cast<std::int32_t>(u32At(v, 6 + 8 * i)),
                             static_cast<std::int32_t>(u32At(v, 10 + 8 * i)));
        }
        EXPECT_EQ(v.size(), 6 + 8 * out.size());
        return out;
    };
    auto segments = [](const ShapeRead& s) {
        std::vector<std::uint16_t> out;
        const auto& g = s.complex.at(0x0146);
        // Segment data: the count at byte 0 and 2-byte entries from byte 6.
        EXPECT_EQ(u16At(g, 4), 2);
        for (std::size_t i = 0; i < u16At(g, 0); ++i) {
            out.push_back(u16At(g, 6 + 2 * i));
        }
        EXPECT_EQ(g.size(), 6 + 2 * out.size());
        return out;
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shapes[i].type, 0) << "a freeform";
        EXPECT_EQ(shapes[i].props.at(0x0144), 4u) << "drawn by its segments";
    }
    auto v = vertices(shapes[0]);
    ASSERT_EQ(v.size(), 10u);
    // Vertices are relative to the box's corner, in hundredths of a point: (140, 100) − (100, 100)
    // = (40, 0) → (4000, 0), and (180, 125) → (8000, 2500).
    EXPECT_EQ(v[0], (std::pair<std::int32_t, std::int32_t>{4000, 0}));
    EXPECT_EQ(v[2], (std::pair<std::int32_t, std::int32_t>{8000, 2500}));
    // The geometry box is the 80 × 60 size times 100.
    EXPECT_EQ(shapes[0].props.at(0x0142), 8000u) << "geometry box: the shape's size";
    EXPECT_EQ(shapes[0].props.at(0x0143), 6000u);
    // One move, one entry for all nine lines, a close and the end marker.
    EXPECT_EQ(segments(shapes[0]), (std::vector<std::uint16_t>{0x4000, 9, 0x6001, 0x8000}));
    EXPECT_EQ(shapes[0].props.at(0x01CE), 2u) << "dotted";
    // Colours are written with red in the low byte: {255, 200, 0} → 0x0000C8FF, and {10, 20, 30} →
    // 0x001E140A below.
    EXPECT_EQ(shapes[0].props.at(0x0181), 0x0000C8FFu) << "its fill";
    // Arrow: a move, one line, one entry for two curves, one line, a close and the end; its
    // vertices number 1 + 1 + 6 + 1 = 9.
    EXPECT_EQ(segments(shapes[1]),
              (std::vector<std::uint16_t>{0x4000, 1, 0x2002, 1, 0x6001, 0x8000}));
    EXPECT_EQ(vertices(shapes[1]).size(), 9u);
    EXPECT_EQ(segments(shapes[2]), (std::vector<std::uint16_t>{0x4000, 0x2001, 0x8000}));
    EXPECT_EQ(shapes[2].props.at(0x01BF) & 0x10, 0u) << "an open outline is not filled";
    EXPECT_EQ(shapes[2].props.at(0x01C0), 0x001E140Au) << "its line colour";
    // 2 points × 12,700 EMU = 25,400.
    EXPECT_EQ(shapes[2].props.at(0x01CB), 25400u) << "2 pt";
    EXPECT_EQ(shapes[2].props.at(0x01D1), 1u) << "an arrowhead at the end";
    EXPECT_EQ(shapes[3].type, 20) << "a straight line stays a line";
    // Its box has a height of −50, so it rises from its start point; that shows as the vertical
    // flip flag 0x80.
    EXPECT_EQ(shapes[3].flags & 0x80, 0x80u) << "rising: flipped vertically";
}

// A cropped drawing (WMF, EMF) stays a drawing: the part cut off each side goes into the
// picture's crop properties as a 16.16 fraction. Room around a picture (a negative crop) is
// not drawn, and a crop that would keep nothing leaves the picture whole, as for a bitmap.
TEST(XlsStructure, DrawingsKeepTheirCrop) {
    struct Case {
        PictureFormat format;
        PictureCrop crop;
        std::map<std::uint16_t, std::uint32_t> written;  // crop properties, by id
    };
    // Crops are 16.16 fractions, rounded: 0.1 → 6,553.6 → 6,554; 0.3 → 19,660.8 → 19,661; 0.05 →
    // 3,276.8 → 3,277. Negative sides are left out, and where the first two or the last two sides
    // add up to 1 or more, no crop is written at all.
    const std::vector<Case> cases = {
        {PictureFormat::Wmf, {}, {}},
        {PictureFormat::Wmf, {0.25, 0, 0, 0}, {{0x0100, 16384}}},
        {PictureFormat::Emf,
         {0.1, 0.2, 0.3, 0.05},
         {{0x0100, 6554}, {0x0101, 13107}, {0x0102, 19661}, {0x0103, 3277}}},
        {PictureFormat::Wmf, {-0.2, 0.5, 0, -0.1}, {{0x0101, 32768}}},
        {PictureFormat::Emf, {0.6, 0.4, 0.1, 0}, {}},  // keeps nothing
        {PictureFormat::Wmf, {0, 0, 0.5, 0.7}, {}},
    };
    TempFolder dir;
    const std::string path = (dir.dir() / "crop.xls").string();
    std::vector<Shape> shapes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The pictures stand side by side, 60 points apart, so each one keeps its own anchor.
        Shape s = picture({72.0 + 60 * static_cast<double>(i), 72, 40, 30}, cases[i].format);
        s.picture->crop = cases[i].crop;
        shapes.push_back(std::move(s));
    }
    saveThroughExcel({page(shapes)}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    const auto read = shapesOf(drawingOf(wb.sheets[0]));
    ASSERT_EQ(read.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(read[i].type, 75) << "a picture frame";
        std::map<std::uint16_t, std::uint32_t> written;
        // Collects only the four crop ids, 0x0100 to 0x0103, that the picture actually carries.
        for (std::uint16_t id = 0x0100; id <= 0x0103; ++id) {
            if (auto it = read[i].props.find(id); it != read[i].props.end()) {
                written[id] = it->second;
            }
        }
        EXPECT_EQ(written, cases[i].written) << "case " << i;
    }
}

TEST(XlsStructure, TableCellsAndMergesLand) {
    TempFolder dir;
    std::string path = (dir.dir() / "table.xls").string();
    // A 3 × 3 table with its flag set, which must come out as labelled cells plus one merge.
    saveThroughExcel({page({table({100, 300, 240, 60}, 3, 3, true)})}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    int labels = 0;
    std::vector<std::vector<std::uint8_t>> merges;
    for (const Record& r : wb.sheets[0].records) {
        labels += r.type == kLabelSst;
        if (r.type == kMergeCells) {
            merges.push_back(r.body);
        }
    }
    // Nine cells less the one covered by the merge: eight labels.
    EXPECT_EQ(labels, 8);
    ASSERT_EQ(merges.size(), 1u);
    // MERGECELLS: the range count at byte 0, then the first row, last row, first column and last
    // column.
    ASSERT_EQ(u16At(merges[0], 0), 1);
    EXPECT_EQ(u16At(merges[0], 2), u16At(merges[0], 4)) << "one row";
    EXPECT_EQ(u16At(merges[0], 6) + 1, u16At(merges[0], 8)) << "two columns";
}

}  // namespace
}  // namespace orrindale::office::excel::testing
