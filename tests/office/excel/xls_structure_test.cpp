// Reads the program's own workbooks back and checks what readers silently forgive: every record
// and drawing-container length, the sheet offsets, the picture store and where shapes land.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "office/excel/sample_shapes.h"
#include "office/excel/workbook_driver.h"
#include "office/excel/workbook_reader.h"

namespace orrindale::office::excel::testing {
namespace {

constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kContinue = 0x003C,
                        kDrawingGroup = 0x00EB, kDrawing = 0x00EC, kObj = 0x005D, kTxo = 0x01B6,
                        kColInfo = 0x007D, kRow = 0x0208, kSst = 0x00FC, kLabelSst = 0x00FD,
                        kMergeCells = 0x00E5;

struct Sheet {
    std::string name;
    std::vector<Record> records;
};

struct Workbook {
    std::vector<Record> globals;
    std::vector<Sheet> sheets;
};

std::u16string utf16(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t units) {
    std::u16string s;
    for (std::size_t i = 0; i < units; ++i) {
        s += static_cast<char16_t>(u16At(b, at + 2 * i));
    }
    return s;
}

std::string ascii(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// The stream split into globals and sheets, each sheet found through its BOUNDSHEET offset.
Workbook readWorkbook(const std::string& path) {
    std::vector<std::uint8_t> stream = workbookStreamOf(path);
    std::vector<Record> all = readRecords(stream);
    Workbook wb;
    std::map<std::size_t, std::size_t> indexAt;
    for (std::size_t i = 0; i < all.size(); ++i) {
        indexAt[all[i].offset] = i;
    }
    EXPECT_FALSE(all.empty());
    if (all.empty()) {
        return wb;
    }
    EXPECT_EQ(all[0].type, kBof);
    EXPECT_EQ(u16At(all[0].body, 2), 0x0005);
    std::size_t i = 0;
    for (; i < all.size() && all[i].type != kEof; ++i) {
        wb.globals.push_back(all[i]);
    }
    for (const Record& r : wb.globals) {
        if (r.type != kBoundSheet) {
            continue;
        }
        Sheet sheet;
        sheet.name = ascii(utf16(r.body, 8, r.body.at(6)));
        auto it = indexAt.find(u32At(r.body, 0));
        EXPECT_NE(it, indexAt.end()) << "BOUNDSHEET of " << sheet.name << " points between records";
        if (it == indexAt.end()) {
            continue;
        }
        EXPECT_EQ(all[it->second].type, kBof);
        EXPECT_EQ(u16At(all[it->second].body, 2), 0x0010) << sheet.name;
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
    std::vector<std::uint8_t> out = records[i].body;
    for (std::size_t j = i + 1; j < records.size() && records[j].type == kContinue; ++j) {
        out.insert(out.end(), records[j].body.begin(), records[j].body.end());
    }
    return out;
}

struct SheetDrawing {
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
            art.insert(art.end(), rs[i].body.begin(), rs[i].body.end());
        } else if (rs[i].type == kObj) {
            ++d.objs;
            EXPECT_EQ(u16At(rs[i].body, 0), 0x0015) << "OBJ starts with FtCmo";
            EXPECT_EQ(u32At(rs[i].body, rs[i].body.size() - 4), 0u) << "OBJ ends with FtEnd";
        } else if (rs[i].type == kTxo) {
            ++d.txos;
            EXPECT_EQ(rs[i - 1].type, kDrawing) << "TXO follows its ClientTextbox";
            std::size_t cch = u16At(rs[i].body, 10), cbRuns = u16At(rs[i].body, 12);
            if (cch == 0) {
                EXPECT_EQ(cbRuns, 0u) << "an empty text has no formatting runs";
                EXPECT_TRUE(i + 1 >= rs.size() || rs[i + 1].type != kContinue)
                    << "nor CONTINUE records";
                d.texts.emplace_back();
                continue;
            }
            EXPECT_GE(cbRuns, 16u) << "a first run and the closing run";
            std::u16string text;
            std::size_t j = i + 1;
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
            EXPECT_EQ(u16At(rs[j].body, cbRuns - 8), cch) << "closing run at the text's end";
            for (std::size_t k = 0; k + 8 < cbRuns; k += 8) {
                EXPECT_NE(u16At(rs[j].body, k + 2), 4) << "font 4 does not exist";
            }
            d.texts.push_back(text);
        }
    }
    d.tree = parseArt(art);
    return d;
}

// Column widths and row heights in points, as written.
std::pair<std::vector<double>, std::map<std::size_t, double>> gridOf(const Sheet& sheet) {
    std::vector<double> columns;
    std::map<std::size_t, double> rows;
    for (const Record& r : sheet.records) {
        if (r.type == kColInfo) {
            for (std::size_t c = u16At(r.body, 0); c <= u16At(r.body, 2); ++c) {
                EXPECT_EQ(c, columns.size()) << "COLINFO in order, none left out";
                columns.push_back(u16At(r.body, 4) / 256.0 * 7.0 * 72.0 / 96.0);
            }
        } else if (r.type == kRow) {
            rows[u16At(r.body, 0)] = u16At(r.body, 6) / 20.0;
        }
    }
    return {columns, rows};
}

std::vector<ShapeClip> everyKindPages() {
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
    std::string path = (dir.path() / "kinds.xls").string();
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
            group = parseArt(withContinues(wb.globals, i));
        }
    }
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].type, 0xF000);
    std::vector<const ArtRecord*> fdgg, fbse;
    findArt(group, 0xF006, fdgg);
    findArt(group, 0xF007, fbse);
    ASSERT_EQ(fdgg.size(), 1u);
    shapesSaved = u32At(fdgg[0]->body, 8);
    EXPECT_EQ(u32At(fdgg[0]->body, 12), 2u) << "two sheets draw";
    ASSERT_EQ(fbse.size(), 6u) << "six different pictures";
    std::set<std::uint8_t> kinds;
    for (const ArtRecord* e : fbse) {
        kinds.insert(e->body[0]);
        std::vector<ArtRecord> blip =
            parseArt(std::vector<std::uint8_t>(e->body.begin() + 36, e->body.end()));
        ASSERT_EQ(blip.size(), 1u);
        EXPECT_EQ(u32At(e->body, 20), e->body.size() - 36) << "FBSE size is its BLIP's";
    }
    EXPECT_EQ(kinds, (std::set<std::uint8_t>{2, 3, 5, 6})) << "EMF, WMF, JPEG, PNG";

    std::uint32_t shapesSeen = 0;
    for (std::size_t s = 0; s < 2; ++s) {
        SheetDrawing d = drawingOf(wb.sheets[s]);
        ASSERT_EQ(d.tree.size(), 1u);
        EXPECT_EQ(d.tree[0].type, 0xF002);
        std::vector<const ArtRecord*> fdg, sp, textboxes;
        findArt(d.tree, 0xF008, fdg);
        findArt(d.tree, 0xF004, sp);
        findArt(d.tree, 0xF00D, textboxes);
        ASSERT_EQ(fdg.size(), 1u);
        EXPECT_EQ(u32At(fdg[0]->body, 0), sp.size()) << "FDG counts every shape";
        EXPECT_EQ(d.objs + 1, sp.size()) << "one OBJ per shape";
        EXPECT_EQ(textboxes.size(), d.txos);
        // Each shape's records, its ClientTextbox included, sit inside its own SpContainer.
        std::vector<const ArtRecord*> groups;
        findArt(d.tree, 0xF003, groups);
        ASSERT_EQ(groups.size(), 1u);
        std::size_t textboxesInside = 0;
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
            for (std::size_t k = 0; k < f->instance; ++k) {
                std::uint16_t id = u16At(f->body, 6 * k) & 0x3FFF;
                EXPECT_GT(id, previous);
                previous = id;
                if (id == 0x0104) {
                    std::uint32_t pib = u32At(f->body, 6 * k + 2);
                    EXPECT_GE(pib, 1u);
                    EXPECT_LE(pib, fbse.size());
                }
            }
        }
    }
    EXPECT_EQ(shapesSaved, shapesSeen);
    SheetDrawing first = drawingOf(wb.sheets[0]);
    ASSERT_EQ(first.texts.size(), 1u);
    EXPECT_EQ(first.texts[0], u"Plain bold");
    EXPECT_EQ(drawingOf(wb.sheets[1]).objs, 7u);
}

// Shapes land where they were on the page: the anchors, read back through the written column
// widths and row heights, give the page coordinates again.
TEST(XlsStructure, AnchorsGiveBackPagePositions) {
    TempFolder dir;
    std::string path = (dir.path() / "anchors.xls").string();
    std::vector<Box> boxes = {{0, 0, 10, 10},
                              {72, 144, 200, 40},
                              {333.3, 501.7, 12.5, 80},
                              {100, 300, 240, 60},
                              {590, 770, 20, 20}};
    std::vector<Shape> shapes;
    for (const Box& b : boxes) {
        shapes.push_back(autoShape(Geometry::Rectangle, b, Color{1, 2, 3}, std::nullopt));
    }
    shapes.push_back(table({101.5, 310, 150, 45}, 3, 2, false));  // moves the grid's edges
    saveThroughExcel({page(shapes)}, path);
    Workbook wb = readWorkbook(path);
    ASSERT_EQ(wb.sheets.size(), 1u);
    auto [columns, rows] = gridOf(wb.sheets[0]);
    ASSERT_FALSE(columns.empty());
    auto x = [&](std::size_t col, std::size_t dx) {
        double pos = 0;
        for (std::size_t c = 0; c < col; ++c) {
            pos += columns.at(c);
        }
        return pos + columns.at(col) * static_cast<double>(dx) / 1024.0;
    };
    auto y = [&](std::size_t row, std::size_t dy) {
        double pos = 0;
        for (std::size_t r = 0; r < row; ++r) {
            EXPECT_TRUE(rows.count(r)) << "row " << r << " has an explicit height";
            pos += rows[r];
        }
        return pos + rows.at(row) * static_cast<double>(dy) / 256.0;
    };
    SheetDrawing d = drawingOf(wb.sheets[0]);
    std::vector<const ArtRecord*> anchors;
    findArt(d.tree, 0xF010, anchors);
    ASSERT_EQ(anchors.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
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
        if (r.type == kLabelSst && u32At(r.body, 6) == 0) {
            EXPECT_NEAR(x(u16At(r.body, 2), 0), 101.5, 1.0);
            EXPECT_NEAR(y(u16At(r.body, 0), 0), 310, 0.5);
        }
    }
}

struct LargeCase {
    const char* name;
    std::vector<ShapeClip> pages;
};

Shape longTextBox() {
    std::string text;
    for (int i = 0; i < 1500; ++i) {
        text += "word" + std::to_string(i) + " ";
    }
    return textBox({10, 10, 500, 500}, {run(text), run("é€😀", "Times New Roman", 9, false, true)});
}

ShapeClip manyShapes(int n) {
    std::vector<Shape> shapes;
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
    for (int i = 0; i < 40000; ++i) {
        seed = seed * 1103515245 + 12345;
        w.picture->bytes.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    return page({s, w});
}

ShapeClip manyCells() {
    Shape t = table({0, 0, 600, 2000}, 200, 8, false);
    for (auto& cell : t.table->cells) {
        cell.paragraphs[0].runs[0].text += " some longer cell text to fill the string table";
    }
    return page({t});
}

ShapeClip oddGeometry() {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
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
        std::string path = (dir.path() / "large.xls").string();
        saveThroughExcel(c.pages, path);
        Workbook wb = readWorkbook(path);
        ASSERT_EQ(wb.sheets.size(), c.pages.size());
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
                std::size_t rec = i, at = 8, seen = 0;
                auto body = [&]() -> const std::vector<std::uint8_t>& {
                    return wb.globals[rec].body;
                };
                while (seen < unique) {
                    if (at == body().size()) {
                        ++rec;
                        ASSERT_EQ(wb.globals[rec].type, kContinue);
                        at = 0;
                    }
                    std::size_t cch = u16At(body(), at);
                    ASSERT_EQ(body().at(at + 2), 0x01);
                    at += 3;
                    while (cch > 0) {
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
                EXPECT_EQ(at, body().size()) << "nothing after the last string";
            }
        }
    }
}

// Strict readers look up every text box's text: an empty box still has its ClientTextbox and a
// TXO of no characters.
TEST(XlsStructure, EmptyTextBoxKeepsItsTextRecords) {
    TempFolder dir;
    std::string path = (dir.path() / "empty.xls").string();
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
            isTextBox |= part.type == 0xF00A && part.instance == 202;
            hasClientTextbox |= part.type == 0xF00D;
        }
        boxes += isTextBox;
        EXPECT_EQ(isTextBox, hasClientTextbox);
    }
    EXPECT_EQ(boxes, 3u);
    ASSERT_EQ(d.txos, 3u);
    EXPECT_EQ(d.texts[0], u"");
    EXPECT_EQ(d.texts[1], u"") << "two empty paragraphs";
    EXPECT_EQ(d.texts[2], u"\n\n") << "line breaks only";
}

TEST(XlsStructure, TableCellsAndMergesLand) {
    TempFolder dir;
    std::string path = (dir.path() / "table.xls").string();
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
    EXPECT_EQ(labels, 8);
    ASSERT_EQ(merges.size(), 1u);
    ASSERT_EQ(u16At(merges[0], 0), 1);
    EXPECT_EQ(u16At(merges[0], 2), u16At(merges[0], 4)) << "one row";
    EXPECT_EQ(u16At(merges[0], 6) + 1, u16At(merges[0], 8)) << "two columns";
}

}  // namespace
}  // namespace orrindale::office::excel::testing
