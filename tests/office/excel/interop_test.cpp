// Workbooks the program writes, opened by independent readers: LibreOffice (rendered to PDF, one
// page per sheet) and python3-xlrd (sheet names, order, cells, merged cells).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "office/excel/compound_file.h"
#include "office/excel/sample_shapes.h"
#include "office/excel/workbook_driver.h"
#include "test_doubles/temp_folder.h"

namespace orrindale::office::excel::testing {
namespace {

using test::TempFolder;

namespace fs = std::filesystem;

// `status` stays -1 when the pipe cannot be made or the child does not exit normally; `out` holds
// standard output only, not standard error.
struct RunResult {
    int status = -1;
    std::string out;
};

// Runs a program with arguments (no shell) and collects its standard output.
RunResult runProgram(const std::vector<std::string>& argv) {
    // `pipeFds[0]` is the read end and `pipeFds[1]` the write end.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    pid_t child = ::fork();
    // In the child, standard output is pointed at the pipe's write end and both original
    // descriptors are closed, so the parent sees end of file once the child exits; a failed exec
    // exits with 127.
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // execvp needs a null-terminated array of non-const char pointers; they point into
        // `argv`'s strings, which stay alive until the exec.
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent closes its copy of the write end first; otherwise `read` would never return 0 and
    // the loop would hang after the child exits.
    RunResult result;
    char buffer[4096];
    ssize_t n;
    // Reads until end of file or error, appending only the bytes each read returned.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A death by signal is reported as -1, while a program that could not be started shows up as
    // 127.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Searches PATH the way a shell does, one colon-separated folder at a time, skipping empty
// entries, and returns the first candidate that is executable.
std::optional<fs::path> onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir) / program;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Five sheets: drawn shapes with text, every picture format, a table with a merged cell, an
// empty page, and text outside ASCII.
std::vector<ShapeClip> samplePages() {
    // Five pages become five sheets; the table page is 3 by 3 with the merge flag set, which later
    // checks expect to merge r0c0 over r0c1.
    return {
        page(
            {textBox({72, 72, 150, 30},
                     {run("Alpha ", "Arial", 12), run("box", "Arial", 12, true)}),
             textBox({400, 300, 150, 30},
                     {run("Omega box", "Times New Roman", 14, false, true, Color{200, 0, 0})},
                     "center"),
             autoShape(Geometry::Rectangle, {300, 80, 100, 50}, Color{255, 0, 0}, Color{0, 0, 255}),
             autoShape(Geometry::Ellipse, {420, 80, 60, 60}, std::nullopt, Color{0, 128, 0}),
             line({72, 200, 300, 100}, Color{10, 20, 30}, 2)}),
        page({picture({72, 72, 40, 30}, PictureFormat::Png),
              picture({130, 72, 40, 30}, PictureFormat::Jpeg),
              picture({190, 72, 40, 30}, PictureFormat::Bmp),
              picture({250, 72, 40, 30}, PictureFormat::Tiff),
              picture({310, 72, 40, 30}, PictureFormat::Wmf),
              picture({370, 72, 40, 30}, PictureFormat::Emf),
              textBox({72, 150, 200, 30}, {run("Pictures page")})}),
        page({table({100, 300, 240, 60}, 3, 3, true)}),
        page({}),
        page({textBox({72, 72, 300, 40}, {run("Grüße, naïve café 日本")})}),
    };
}

// `-f` and `-l` with the same number restrict output to one page, `-layout` keeps words of one box
// on one line, and "-" sends the text to standard output.
std::string pageText(const fs::path& pdf, int page) {
    return runProgram({"pdftotext", "-layout", "-f", std::to_string(page), "-l",
                       std::to_string(page), pdf.string(), "-"})
        .out;
}

// The left edge of the first word that matches, from pdftotext's word boxes.
std::optional<std::pair<double, double>> wordPosition(const fs::path& pdf, int page,
                                                      const std::string& word) {
    // With `-bbox`, pdftotext prints one word element per word, with its box corners in points.
    std::string html = runProgram({"pdftotext", "-bbox", "-f", std::to_string(page), "-l",
                                   std::to_string(page), pdf.string(), "-"})
                           .out;
    // The word goes into the pattern as is, so callers pass plain letters; the result is the first
    // match's top-left corner (xMin, yMin), with y growing down the page.
    std::regex box("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
    std::smatch m;
    if (!std::regex_search(html, m, box)) {
        return std::nullopt;
    }
    return std::make_pair(std::stod(m[1]), std::stod(m[2]));
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Pixels of a binary PPM (P6, 8-bit) within a small distance of a colour.
std::size_t pixelsNear(const std::string& ppm, int r, int g, int b) {
    // The header is four whitespace-separated tokens, and the single `get` consumes the one
    // whitespace byte before the pixel data.
    std::istringstream in(ppm);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    // Anything other than 8-bit P6 counts as zero pixels, which then fails the caller's minimum.
    if (magic != "P6" || maxValue != 255) {
        return 0;
    }
    auto start = static_cast<std::size_t>(in.tellg());
    std::size_t count = 0;
    // Width and height are not used; every complete RGB triple after the header is counted, and `i
    // + 2 < size` drops a trailing partial triple.
    for (std::size_t i = start; i + 2 < ppm.size(); i += 3) {
        // Each channel may differ by up to 24: for the PNG swatch (51, 102, 204), a pixel (60, 90,
        // 210) counts and one at (80, 102, 204) does not.
        auto near = [](char c, int want) {
            return std::abs(static_cast<unsigned char>(c) - want) <= 24;
        };
        count += near(ppm[i], r) && near(ppm[i + 1], g) && near(ppm[i + 2], b);
    }
    return count;
}

// The sample workbook is written once, before the suite's first test, and shared; the folder lives
// on the heap so it lasts across tests and is removed in TearDownTestSuite.
class Interop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        workbook_ = folder_->dir() / "sample workbook.xls";
        saveThroughExcel(samplePages(), workbook_.string());
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static TempFolder* folder_;
    static fs::path workbook_;
};
TempFolder* Interop::folder_ = nullptr;
fs::path Interop::workbook_;

// Skipped, not failed, when LibreOffice is absent.
TEST_F(Interop, LibreOfficeRendersEverySheetWithItsText) {
    auto soffice = onPath("soffice");
    if (!soffice) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    fs::path out = folder_->dir() / "pdf";
    // A private profile folder under the temporary folder keeps the conversion away from the
    // user's own profile; SinglePageSheets makes each sheet exactly one PDF page, so page n is
    // sheet n.
    RunResult converted =
        runProgram({soffice->string(),
                    "-env:UserInstallation=file://" + (folder_->dir() / "lo-profile").string(),
                    "--headless", "--convert-to",
                    R"(pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}})",
                    "--outdir", out.string(), workbook_.string()});
    ASSERT_EQ(converted.status, 0) << converted.out;
    // The converter names its output after the workbook's stem, hence "sample workbook.pdf".
    fs::path pdf = out / "sample workbook.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << converted.out;

    std::string info = runProgram({"pdfinfo", pdf.string()}).out;
    // pdfinfo pads its labels with spaces, so the match includes that exact padding; 5 pages means
    // the empty sheet was kept too.
    EXPECT_NE(info.find("Pages:           5"), std::string::npos) << info;

    struct Expected {
        int page;
        std::vector<std::string> texts;
    };
    // Page 4, the empty sheet, has no text to look for.
    for (const Expected& e : std::vector<Expected>{
             {1, {"Alpha box", "Omega box"}},
             {2, {"Pictures page"}},
             {3, {"r0c0", "r0c2", "r1c0", "r1c1", "r1c2", "r2c2"}},
             {5, {"Grüße, naïve café 日本"}},
         }) {
        std::string text = pageText(pdf, e.page);
        for (const std::string& t : e.texts) {
            EXPECT_NE(text.find(t), std::string::npos)
                << "page " << e.page << " lacks " << t << ":\n"
                << text;
        }
    }
    // r0c1 is covered by the merged cell, so its text must not be drawn.
    EXPECT_EQ(pageText(pdf, 3).find("r0c1"), std::string::npos) << "the merged-over cell";

    // The two text boxes keep their distance from each other on the page.
    auto alpha = wordPosition(pdf, 1, "Alpha");
    auto omega = wordPosition(pdf, 1, "Omega");
    ASSERT_TRUE(alpha && omega);
    // The boxes' tops are 72 and 300, so dy should be 228 within 5% (11.4 points); their left
    // edges are 72 and 400, 328 apart, and centring only moves Omega right, so dx must exceed
    // 295.2.
    double dx = omega->first - alpha->first, dy = omega->second - alpha->second;
    // Omega is centred in its box, so measure vertically, and horizontally only roughly.
    EXPECT_NEAR(dy, 300.0 - 72.0, 0.05 * 228.0) << "vertical distance in points";
    EXPECT_GT(dx, 328.0 * 0.9);

    // Every picture is drawn: each sample has a colour of its own, found in the rendered page.
    fs::path raster = folder_->dir() / "page2";
    // At 72 dpi one pixel is one point; `-singlefile` writes `raster` plus ".ppm" with no
    // page-number suffix.
    ASSERT_EQ(runProgram({"pdftoppm", "-r", "72", "-f", "2", "-l", "2", "-singlefile", pdf.string(),
                          raster.string()})
                  .status,
              0);
    std::string ppm = readFile(raster.string() + ".ppm");
    struct Swatch {
        const char* format;
        int r, g, b;
    };
    // A 40 by 30 point picture covers about 1200 pixels at 72 dpi, so requiring 50 pixels of its
    // colour leaves room for edges and scaling.
    for (const Swatch& s : std::vector<Swatch>{{"PNG", 0x33, 0x66, 0xCC},
                                               {"JPEG", 0xCC, 0x33, 0x66},
                                               {"BMP", 0x66, 0xCC, 0x33},
                                               {"TIFF", 0x99, 0x99, 0x33},
                                               {"WMF", 0xCC, 0x00, 0x33},
                                               {"EMF", 0x66, 0x33, 0xCC}}) {
        EXPECT_GE(pixelsNear(ppm, s.r, s.g, s.b), 50u) << s.format << " picture not drawn";
    }
}

// LibreOffice places shapes where the page has them, within a point: column widths in digits of
// a font whose digit every reader measures alike.
TEST(InteropPositions, LibreOfficePlacesShapesWithinAPoint) {
    auto soffice = onPath("soffice");
    if (!soffice) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    TempFolder folder;
    fs::path workbook = folder.dir() / "positions.xls";
    std::vector<Shape> boxes;
    const std::vector<std::pair<std::string, Box>> words = {
        {"Westmark", {72, 72, 150, 30}},
        {"Eastmark", {472, 72, 120, 30}},
        {"Southmark", {300, 600, 150, 30}},
    };
    // Every box gets the same `Insets{}`, so whatever inset remains cancels in the differences
    // below.
    for (const auto& [word, box] : words) {
        Shape s = textBox(box, {run(word, "Arial", 12)});
        s.textInsets = Insets{};
        boxes.push_back(s);
    }
    saveThroughExcel({page(boxes)}, workbook.string());
    fs::path out = folder.dir() / "pdf";
    RunResult converted =
        runProgram({soffice->string(),
                    "-env:UserInstallation=file://" + (folder.dir() / "lo-profile").string(),
                    "--headless", "--convert-to",
                    R"(pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}})",
                    "--outdir", out.string(), workbook.string()});
    ASSERT_EQ(converted.status, 0) << converted.out;
    fs::path pdf = out / "positions.pdf";
    auto west = wordPosition(pdf, 1, "Westmark");
    auto east = wordPosition(pdf, 1, "Eastmark");
    auto south = wordPosition(pdf, 1, "Southmark");
    ASSERT_TRUE(west && east && south);
    // The export starts at the used area, so distances between the words are what counts.
    EXPECT_NEAR(east->first - west->first, 400.0, 1.0);
    EXPECT_NEAR(south->first - west->first, 228.0, 1.0);
    EXPECT_NEAR(south->second - west->second, 528.0, 1.0);
    // Prints the measured distances to standard output beside the expected ones.
    std::printf("LibreOffice distances: %.2f %.2f %.2f (page: 400 228 528)\n",
                east->first - west->first, south->first - west->first,
                south->second - west->second);
}

// LibreOffice draws turned text at the page's angle in each quadrant, near a quarter turn and
// away from one: the angle of a shape's text there is the shape's turn, a quarter more when its
// text is set top to bottom, less the text's own extra turn (which LibreOffice gives the text of
// a shape turned by itself, so that text at 30 degrees came out at 60).
TEST(InteropTurns, LibreOfficeTurnsTextAsOnThePage) {
    auto soffice = onPath("soffice");
    if (!soffice) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    // The angles cover each quadrant, near and exactly a quarter turn, no turn, and 340, which
    // equals -20 around the circle.
    const std::vector<std::pair<std::string, double>> turns = {
        {"Firstquad", 30},   {"Nearquarter", 100}, {"Secondquad", 120}, {"Thirdquad", -150},
        {"Fourthquad", -60}, {"Lastquad", 340},    {"Quarterturn", 90}, {"Unturned", 0}};
    std::vector<Shape> shapes;
    double y = 40;
    // The boxes start at y 40 and step down by 170; a 160 by 40 box has a diagonal of about 165,
    // so no turn can make neighbours overlap.
    for (const auto& [word, angle] : turns) {
        Shape s = textBox({150, y, 160, 40}, {run(word, "Arial", 12)});
        s.rotation = angle;
        shapes.push_back(s);
        y += 170;
    }
    TempFolder folder;
    fs::path workbook = folder.dir() / "turns.xls";
    saveThroughExcel({page(shapes)}, workbook.string());
    // Converts to a flat ODF spreadsheet, a single XML file, written into the folder as
    // "turns.fods".
    RunResult converted = runProgram(
        {soffice->string(),
         "-env:UserInstallation=file://" + (folder.dir() / "lo-profile").string(), "--headless",
         "--convert-to", "fods", "--outdir", folder.dir().string(), workbook.string()});
    ASSERT_EQ(converted.status, 0) << converted.out;
    const std::string content = readFile((folder.dir() / "turns.fods").string());
    ASSERT_FALSE(content.empty()) << converted.out;
    // The lazy `[\s\S]*?` stops at the first closing tag, so each match is one shape: group 1
    // holds its attributes and group 2 its content, where the text is.
    const std::regex shapeElement(R"(<draw:custom-shape\b([^>]*)>([\s\S]*?)</draw:custom-shape>)");
    // The code treats the `rotate` value as radians counted counterclockwise and negates it into
    // clockwise degrees, so rotate (-0.5236) gives 30.
    const std::regex turnAttribute(R"(draw:transform="rotate \(([-0-9.e]+)\))");
    const std::regex styleAttribute(R"re(draw:style-name="([^"]+)")re");
    const std::regex textTurnAttribute(R"re(draw:text-rotate-angle="([-0-9.]+)")re");
    for (const auto& [word, angle] : turns) {
        SCOPED_TRACE(word);
        bool found = false;
        for (auto it = std::sregex_iterator(content.begin(), content.end(), shapeElement);
             it != std::sregex_iterator(); ++it) {
            const std::string attributes = (*it)[1], inside = (*it)[2];
            if (inside.find(word) == std::string::npos) {
                continue;
            }
            found = true;
            std::smatch m;
            double clockwise = 0;
            if (std::regex_search(attributes, m, turnAttribute)) {
                clockwise = -std::stod(m[1]) * 180.0 / 3.14159265358979;
            }
            // The text's own rotate angle is taken off again, as the test's opening comment
            // describes.
            if (std::regex_search(inside, m, textTurnAttribute)) {
                clockwise -= std::stod(m[1]);
            }
            // The shape's style is found by name, and only the part up to that style's closing tag
            // is searched, so another style's vertical writing mode cannot count.
            ASSERT_TRUE(std::regex_search(attributes, m, styleAttribute));
            const std::size_t style = content.find("style:name=\"" + m[1].str() + "\"");
            ASSERT_NE(style, std::string::npos);
            const std::size_t styleEnd = content.find("</style:style>", style);
            if (content.substr(style, styleEnd - style).find("writing-mode=\"tb-rl\"") !=
                std::string::npos) {
                clockwise += 90;
            }
            // `remainder` folds the difference into [-180, 180]: for Lastquad, -20 against 340
            // gives -360, which folds to 0.
            const double off = std::remainder(clockwise - angle, 360.0);
            EXPECT_NEAR(off, 0.0, 0.5) << "text drawn at " << clockwise << " degrees";
        }
        // Every shape holding the word is checked, so a duplicate at another angle would fail too.
        EXPECT_TRUE(found) << "no shape holds the word";
    }
}

// Every kind of shape the writer makes, opened by Apache POI (every text box's text), gnumeric
// (no warning) and LibreOffice (every object imported), each when it is installed.
TEST(InteropReaders, StrictReadersTakeEveryObject) {
    // Each reader is optional; the test skips only when none of the three is installed.
    const bool poi = onPath("java") && fs::exists("/usr/share/java/poi.jar");
    const bool gnumeric = onPath("ssconvert").has_value();
    const bool libreoffice = onPath("soffice").has_value();
    if (!poi && !gnumeric && !libreoffice) {
        GTEST_SKIP() << "none of Apache POI, gnumeric and LibreOffice is installed";
    }
    TempFolder folder;
    fs::path workbook = folder.dir() / "readers.xls";
    Shape star = autoShape(Geometry::Freeform, {100, 100, 80, 60}, Color{255, 200, 0}, Color{});
    star.path =
        Path{{PathStep::Move, PathStep::Line, PathStep::Line, PathStep::Curve, PathStep::Close},
             {{140, 100}, {180, 160}, {100, 160}, {100, 130}, {110, 110}, {140, 100}}};
    Shape arc = line({300, 100, 100, 50}, Color{}, 1);
    arc.geometry = Geometry::Freeform;
    arc.arrowAtEnd = true;
    arc.path =
        Path{{PathStep::Move, PathStep::Curve}, {{300, 150}, {300, 100}, {400, 100}, {400, 150}}};
    Shape empty = textBox({72, 300, 100, 30}, {});
    empty.rotation = 30;
    Shape turned = textBox({400, 300, 100, 30}, {run("turned")});  // in a group that turns
    turned.rotation = 30;
    // The runs hold a carriage return and a control character, which readers must get through.
    Shape anchored = textBox({200, 300, 150, 60}, {run("middle\r"), run("\x06")});
    anchored.textAnchor = TextAnchor::Middle;
    anchored.textInsets = Insets{3, 3, 3, 3};
    // A one-row, three-column table without the merge flag; its cells hold number-like text, one
    // with leading zeros and one ending in a carriage return.
    Shape cells = table({100, 400, 200, 30}, 1, 3, false);
    cells.table->cells[0].paragraphs[0].runs[0].text = "123\r";
    cells.table->cells[1].paragraphs[0].runs[0].text = "007";
    // Nine shapes are written, including a flat line and a zero-size one.
    saveThroughExcel({page({star, arc, empty, turned, anchored, cells,
                            line({72, 500, 200, 0}, Color{}, 1), line({90, 520, 0, 0}, Color{}, 1),
                            autoShape(Geometry::Ellipse, {300, 500, 60, 40}, Color{}, {})})},
                     workbook.string());
    // The script's exit status and the summary lines it prints are all the test checks.
    RunResult r = runProgram({"/usr/bin/python3", ORRINDALE_READER_CHECK, workbook.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    if (poi) {
        EXPECT_NE(r.out.find("text boxes read by POI 3;"), std::string::npos) << r.out;
    }
    if (libreoffice) {
        EXPECT_NE(r.out.find("objects [8], LibreOffice [8]"), std::string::npos) << r.out;
    }
}

// The container read by olefile and the checker's own reading of the format: streams on both
// sides of the mini-stream limit and past the size where the allocation table needs extension
// sectors, and a whole workbook also through xlrd. Nothing but the stream and the format's own
// zero and free markers may be in the file.
TEST_F(Interop, CompoundFilesHoldTheStreamAndOnlyDefinedBytes) {
    TempFolder folder;
    std::vector<std::string> args{"/usr/bin/python3", ORRINDALE_CONTAINER_CHECK};
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{4095},
                             std::size_t{4096}, std::size_t{4097}, std::size_t{300'000},
                             std::size_t{7'200'000}, std::size_t{16'800'000}}) {
        std::vector<std::uint8_t> stream(size);
        for (std::size_t i = 0; i < size; ++i) {
            // Each byte is `i*7 + i/251 + 1` truncated to 8 bits: byte 0 is 1 and byte 251 is 1759
            // mod 256 = 223, so the pattern is not zero-filled and shifts every 251 bytes.
            stream[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + 1);
        }
        const fs::path file = folder.dir() / (std::to_string(size) + ".cfb");
        const std::vector<std::uint8_t> bytes = compoundFile(stream);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::ofstream(file.string() + ".stream", std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()),
                   static_cast<std::streamsize>(stream.size()));
        // All nine containers go to a single run of the checker.
        args.push_back(file.string());
    }
    RunResult raw = runProgram(args);
    EXPECT_EQ(raw.status, 0) << raw.out;
    // "9" matches the nine sizes above.
    EXPECT_NE(raw.out.find("9 compound files checked, 0 faults"), std::string::npos) << raw.out;

    RunResult workbook =
        runProgram({"/usr/bin/python3", ORRINDALE_CONTAINER_CHECK, "--xls", workbook_.string()});
    EXPECT_EQ(workbook.status, 0) << workbook.out;
}

TEST_F(Interop, XlrdReadsSheetsCellsAndMerges) {
    // The script prints the sheet names joined by "|", then the third sheet's non-empty cells
    // relative to the top-left occupied cell, then merged ranges, whose row and column ends xlrd
    // gives as exclusive.
    const char* script = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print("|".join(book.sheet_names()))
table = book.sheet_by_index(2)
cells = sorted((r, c, table.cell_value(r, c)) for r in range(table.nrows)
               for c in range(table.ncols) if table.cell_value(r, c) != "")
top = min(r for r, c, v in cells)
left = min(c for r, c, v in cells)
for r, c, v in cells:
    print("%d,%d=%s" % (r - top, c - left, v))
for r1, r2, c1, c2 in table.merged_cells:
    print("merged %d,%d-%d,%d" % (r1 - top, c1 - left, r2 - top, c2 - left))
)";
    // With `-c`, the workbook path becomes `sys.argv[1]`.
    RunResult r = runProgram({"/usr/bin/python3", "-c", script, workbook_.string()});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines;
    std::stringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    // Five sheets in order, with the names the application gives new sheets.
    EXPECT_EQ(lines[0], "Sheet1|Sheet2|Sheet3|Sheet4|Sheet5");
    // "merged 0,0-1,2" covers row 0, columns 0 and 1 (the ends are exclusive), which is why "0,1"
    // is absent from the cell list.
    std::vector<std::string> expected = {"0,0=r0c0", "0,2=r0c2", "1,0=r1c0",
                                         "1,1=r1c1", "1,2=r1c2", "2,0=r2c0",
                                         "2,1=r2c1", "2,2=r2c2", "merged 0,0-1,2"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

}  // namespace
}  // namespace orrindale::office::excel::testing
