/*
 * Reads a line-based page description and builds a Document from it, one line at a time. Parser
 * keeps a stack of open blocks. Lines inside a text or table block become paragraphs, and lines
 * inside a picture block become drawing calls on a WmfPicture. `end` turns the pending box, looks
 * and contents into a shape on the current parent. The page-size and layout settings must come
 * before the first `page` or `master` line, because that line creates the Document from them.
 * Errors surface as DescriptionError prefixed with the source name and line number.
 */
#include "description.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bitmap_picture.h"
#include "contents_stream.h"
#include "wmf_picture.h"

namespace orrindale::pubwriter {

namespace {

// Deep enough for any hostile test input, small enough to stay within the file's chunk ids.
constexpr long kMaxGroupDepth = 60000;

// Splits on any whitespace. A blank line gives an empty vector, which command() skips.
std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream stream(line);
    return {std::istream_iterator<std::string>(stream), std::istream_iterator<std::string>()};
}

class Parser {
  public:
    // `source` appears only in error messages. `baseFolder` resolves the relative paths given to
    // `file`.
    Parser(std::string source, std::filesystem::path baseFolder)
        : source_(std::move(source)), baseFolder_(std::move(baseFolder)) {}

    Document run(std::istream& in);

  private:
    enum class Block { Text, Table, Picture, Group };

    // Produces "source:line: message". lineNumber_ is the line run() read last, so every error
    // points at the line being handled.
    [[noreturn]] void fail(const std::string& message) const {
        throw DescriptionError(source_ + ":" + std::to_string(lineNumber_) + ": " + message);
    }

    // The whole word must be consumed, so "12x" fails. The isfinite check also rejects "inf" and
    // "nan", which from_chars accepts.
    double number(const std::string& word) const;
    std::int64_t length(const std::string& word) const;
    int integer(const std::string& word) const;
    Color color(const std::string& word) const;
    Box box(const std::vector<std::string>& words, std::size_t first) const;
    void need(const std::vector<std::string>& words, std::size_t count) const;
    Document& document();
    Parent currentParent();

    struct Looks {
        std::optional<Color> fill;
        std::optional<Border> border;
        std::optional<std::filesystem::path> file;
        std::optional<std::pair<int, int>> bitmap;  // pixels
        int canvasWidth = 1000;
        int canvasHeight = 1000;
    };
    Looks looks(const std::vector<std::string>& words, std::size_t first) const;

    void command(const std::string& line);
    void paragraph(const std::string& line);
    void drawing(const std::vector<std::string>& words);
    void end();

    std::string source_;
    std::filesystem::path baseFolder_;
    int lineNumber_ = 0;
    // The default page is 8.5 by 11 inches.
    std::int64_t pageWidth_ = 17 * kEmuPerInch / 2;
    std::int64_t pageHeight_ = 11 * kEmuPerInch;
    Layout layout_ = Layout::Publisher97;
    std::unique_ptr<Document> document_;

    std::vector<Block> blocks_;
    std::vector<ShapeId> groups_;  // innermost group of each open `group` block

    // The text box or picture being described.
    Box pendingBox_;
    Looks pendingLooks_;
    std::vector<Paragraph> paragraphs_;
    // Set only while a picture block is open.
    std::unique_ptr<WmfPicture> picture_;
    bool pendingLinked_ = false;  // the text box continues the last one's story
    // Column and row counts of the table block being read.
    std::size_t pendingColumns_ = 0, pendingRows_ = 0;
    // The most recent text box, linked or not. Tables and pictures leave it unchanged.
    std::optional<ShapeId> lastTextBox_;
};

double Parser::number(const std::string& word) const {
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        fail("'" + word + "' is not a number");
    }
    return value;
}

// A bare number is in points; a suffix picks the unit, e.g. "2in" gives 2 * kEmuPerInch and "5mm"
// gives 180000. The suffix is stripped only when digits remain before it, so "in" alone is parsed
// as a number and fails. The 1e12 limit keeps llround within range.
std::int64_t Parser::length(const std::string& word) const {
    static const std::pair<const char*, double> kUnits[] = {
        {"in", kEmuPerInch}, {"pt", kEmuPerPoint}, {"mm", 36000.0}, {"cm", 360000.0}};
    double scale = kEmuPerPoint;
    std::string digits = word;
    for (const auto& [suffix, emu] : kUnits) {
        const std::string unit = suffix;
        if (word.size() > unit.size() && word.ends_with(unit)) {
            digits = word.substr(0, word.size() - unit.size());
            scale = emu;
            break;
        }
    }
    const double emu = number(digits) * scale;
    if (std::abs(emu) > 1e12) {
        fail("'" + word + "' is too large");
    }
    return std::llround(emu);
}

// Base 10 and the whole word. A value beyond int's range fails here as well, through from_chars'
// out-of-range error.
int Parser::integer(const std::string& word) const {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) {
        fail("'" + word + "' is not a whole number");
    }
    return value;
}

// Exactly '#' plus six hex digits. The digits are split into three bytes from high to low, so
// "#1f4e79" gives 0x1f, 0x4e and 0x79.
Color Parser::color(const std::string& word) const {
    unsigned value = 0;
    if (word.size() != 7 || word[0] != '#') {
        fail("'" + word + "' is not a colour like #1f4e79");
    }
    const auto [end, error] = std::from_chars(word.data() + 1, word.data() + 7, value, 16);
    if (error != std::errc() || end != word.data() + 7) {
        fail("'" + word + "' is not a colour like #1f4e79");
    }
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
}

// `count` includes the command word itself, hence `count - 1` in the message. Callers pass
// non-empty `words`, so words[0] exists.
void Parser::need(const std::vector<std::string>& words, std::size_t count) const {
    if (words.size() < count) {
        fail("'" + words[0] + "' needs " + std::to_string(count - 1) + " values");
    }
}

// Four lengths starting at `first`. A negative position is allowed (a shape may stick out of its
// page), but a negative size is not.
Box Parser::box(const std::vector<std::string>& words, std::size_t first) const {
    need(words, first + 4);
    const Box result{length(words[first]), length(words[first + 1]), length(words[first + 2]),
                     length(words[first + 3])};
    if (result.width < 0 || result.height < 0) {
        fail("a width or height is negative");
    }
    return result;
}

// Keyword/value pairs in any order; a repeated keyword overwrites the earlier one. A keyword
// without enough values after it falls through to "unexpected".
Parser::Looks Parser::looks(const std::vector<std::string>& words, std::size_t first) const {
    Looks result;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (words[i] == "fill" && i + 1 < words.size()) {
            result.fill = color(words[++i]);
        } else if (words[i] == "border" && i + 2 < words.size()) {
            const double width = number(words[i + 1]);
            if (width <= 0) {
                fail("a border needs a positive width");
            }
            result.border = Border{width, color(words[i + 2])};
            i += 2;
        } else if (words[i] == "file" && i + 1 < words.size()) {
            result.file = baseFolder_ / words[++i];
        } else if (words[i] == "bitmap" && i + 2 < words.size()) {
            result.bitmap.emplace(integer(words[i + 1]), integer(words[i + 2]));
            i += 2;
        } else if (words[i] == "canvas" && i + 2 < words.size()) {
            result.canvasWidth = integer(words[i + 1]);
            result.canvasHeight = integer(words[i + 2]);
            i += 2;
        } else {
            fail("unexpected '" + words[i] + "'");
        }
    }
    return result;
}

// document_ stays null until the first `page` or `master` line, so any shape before it is reported
// here.
Document& Parser::document() {
    if (!document_) {
        fail("a 'page' line must come first");
    }
    return *document_;
}

// Shapes go into the innermost open group, otherwise onto the last page in the document's page
// count. Callers also call this just to fail early when no page exists yet.
Parent Parser::currentParent() {
    if (document().pageCount() == 0) {
        fail("a 'page' line must come first");
    }
    if (!groups_.empty()) {
        return Parent::group(groups_.back());
    }
    return Parent::page(document().pageCount() - 1);
}

// Everything before the first colon is options and everything after it is text, so later colons
// stay in the text. For example, "p size=14 bold: Hi: there" gives a bold 14-point paragraph
// reading "Hi: there". Only one leading space is dropped.
void Parser::paragraph(const std::string& line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
        fail("a paragraph line reads 'p [size=PT] [bold] ...: text'");
    }
    const std::vector<std::string> options = splitWords(line.substr(0, colon));
    if (options.empty() || options[0] != "p") {
        fail("only 'p' lines and 'end' may appear inside 'text'");
    }
    Paragraph result;
    for (std::size_t i = 1; i < options.size(); ++i) {
        const std::string& option = options[i];
        if (option == "bold") {
            result.style.bold = true;
        } else if (option == "italic") {
            result.style.italic = true;
        } else if (option == "underline") {
            result.style.underline = true;
        } else if (option.starts_with("size=")) {
            result.style.sizePoints = number(option.substr(5));
            if (result.style.sizePoints < 1 || result.style.sizePoints > 999) {
                fail("font sizes run from 1 to 999 points");
            }
        } else if (option.starts_with("color=")) {
            result.style.color = color(option.substr(6));
        } else if (option.starts_with("date=")) {
            const int format = integer(option.substr(5));
            if (format < 1 || format > 255) {
                fail("date formats are numbered from 1 to 255");
            }
            result.style.dateFormat = static_cast<std::uint8_t>(format);
        } else {
            fail("unknown paragraph option '" + option + "'");
        }
    }
    std::string text = line.substr(colon + 1);
    if (text.starts_with(' ')) {
        text.erase(0, 1);
    }
    try {
        // The result is discarded: the text stays UTF-8 here and is converted when the contents
        // stream is built.
        toWindows1252(text);  // reports unusable characters with their line number
    } catch (const std::invalid_argument& error) {
        fail(error.what());
    }
    result.text = std::move(text);
    paragraphs_.push_back(std::move(result));
}

// All coordinates are integers in the picture's canvas units, set by `canvas` or 1000 x 1000 by
// default.
void Parser::drawing(const std::vector<std::string>& words) {
    if (words[0] == "rect" || words[0] == "ellipse") {
        need(words, 6);
        const int x = integer(words[1]);
        const int y = integer(words[2]);
        const int w = integer(words[3]);
        const int h = integer(words[4]);
        if (words[0] == "rect") {
            picture_->fillRectangle(x, y, w, h, color(words[5]));
        } else {
            picture_->fillEllipse(x, y, w, h, color(words[5]));
        }
    } else if (words[0] == "polygon") {
        // "polygon COLOR x y x y x y": eight words is the minimum of three points, and the parity
        // check rejects a dangling coordinate.
        need(words, 8);
        if ((words.size() - 2) % 2 != 0) {
            fail("a polygon needs pairs of coordinates");
        }
        std::vector<std::pair<int, int>> points;
        for (std::size_t i = 2; i < words.size(); i += 2) {
            points.emplace_back(integer(words[i]), integer(words[i + 1]));
        }
        picture_->fillPolygon(points, color(words[1]));
    } else {
        fail("only rect, ellipse, polygon and end may appear inside 'picture'");
    }
}

// The closed block decides what the pending state becomes. currentParent() is evaluated now, which
// gives the same result as when the block opened, because only paragraphs or drawings can occur
// inside.
void Parser::end() {
    if (blocks_.empty()) {
        fail("'end' without an open block");
    }
    const Block block = blocks_.back();
    blocks_.pop_back();
    if (block == Block::Group) {
        groups_.pop_back();
    } else if (block == Block::Text) {
        // A linked box takes no fill or border of its own. Either kind becomes lastTextBox_, so a
        // chain can be continued by another `linked-text`.
        lastTextBox_ =
            pendingLinked_
                ? document().addLinkedTextBox(*lastTextBox_, currentParent(), pendingBox_,
                                              std::move(paragraphs_))
                : document().addTextBox(currentParent(), pendingBox_, std::move(paragraphs_),
                                        pendingLooks_.fill, pendingLooks_.border);
        paragraphs_.clear();
    } else if (block == Block::Table) {
        document().addTable(currentParent(), pendingBox_, pendingColumns_, pendingRows_,
                            std::move(paragraphs_), pendingLooks_.fill, pendingLooks_.border);
        paragraphs_.clear();
    } else {
        document().addPicture(currentParent(), pendingBox_, picture_->bytes(),
                              pendingLooks_.border);
        picture_.reset();
    }
}

// Blank and '#' lines are skipped even inside blocks, and `end` is recognised before the block
// checks, so it always closes the innermost block.
void Parser::command(const std::string& line) {
    const std::vector<std::string> words = splitWords(line);
    if (words.empty() || words[0].starts_with('#')) {
        return;
    }
    const std::string& name = words[0];
    if (name == "end") {
        end();
        return;
    }
    if (!blocks_.empty() && (blocks_.back() == Block::Text || blocks_.back() == Block::Table)) {
        paragraph(line);
        return;
    }
    if (!blocks_.empty() && blocks_.back() == Block::Picture) {
        drawing(words);
        return;
    }
    // The std::invalid_argument thrown by the Document builders and the picture helpers are
    // rethrown through fail() so they carry this line's number.
    try {
        if (name == "page-size") {
            need(words, 3);
            if (document_) {
                fail("'page-size' must come before the first page");
            }
            pageWidth_ = length(words[1]);
            pageHeight_ = length(words[2]);
        } else if (name == "layout") {
            need(words, 2);
            if (document_) {
                fail("'layout' must come before the first page");
            }
            if (words[1] == "publisher-1.0") {
                layout_ = Layout::Publisher1;
            } else if (words[1] == "publisher-2.0") {
                layout_ = Layout::Publisher2;
            } else if (words[1] == "publisher-95") {
                layout_ = Layout::Publisher95;
            } else if (words[1] == "publisher-97") {
                layout_ = Layout::Publisher97;
            } else {
                fail("the layouts are publisher-1.0, publisher-2.0, publisher-95 and publisher-97");
            }
        } else if (name == "page" || name == "master") {
            if (!groups_.empty()) {
                fail("a page cannot start inside a group");
            }
            // The first page freezes the page size and layout settings; later `page-size` or
            // `layout` lines fail above.
            if (!document_) {
                document_ = std::make_unique<Document>(pageWidth_, pageHeight_);
                document_->setLayout(layout_);
            }
            if (name == "master") {
                document_->addMasterPage();
            } else {
                document_->addPage();
            }
        } else if (name == "text" || name == "linked-text" || name == "picture") {
            // Box from words 1 to 4 and looks from word 5 on. The bare currentParent() call only
            // checks that a page exists.
            pendingBox_ = box(words, 1);
            pendingLooks_ = looks(words, 5);
            currentParent();
            pendingLinked_ = name == "linked-text";
            if (pendingLinked_ && !lastTextBox_) {
                fail("'linked-text' continues a text box described before it");
            }
            if (name != "picture") {
                blocks_.push_back(Block::Text);
            } else if (pendingLooks_.bitmap) {
                document().addPicture(
                    currentParent(), pendingBox_,
                    runLengthBitmap(pendingLooks_.bitmap->first, pendingLooks_.bitmap->second,
                                    pendingLooks_.fill.value_or(Color{})),
                    pendingLooks_.border);
            } else if (pendingLooks_.file) {
                std::ifstream file(*pendingLooks_.file, std::ios::binary);
                std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                                std::istreambuf_iterator<char>()};
                // Reading to the end sets eof, which is accepted; a read error without eof is
                // reported.
                if (!file.good() && !file.eof()) {
                    fail("cannot read " + pendingLooks_.file->string());
                }
                // An unopenable file also gives no bytes, so it is reported here as missing.
                if (bytes.empty()) {
                    fail("the picture file " + pendingLooks_.file->string() +
                         " is missing or empty");
                }
                document().addPicture(currentParent(), pendingBox_, std::move(bytes),
                                      pendingLooks_.border);
            } else {
                // Only a picture with neither `bitmap` nor `file` is drawn line by line until its
                // `end`.
                picture_ = std::make_unique<WmfPicture>(pendingLooks_.canvasWidth,
                                                        pendingLooks_.canvasHeight);
                blocks_.push_back(Block::Picture);
            }
        } else if (name == "table") {
            need(words, 7);
            pendingBox_ = box(words, 1);
            // "table L T W H COLUMNS ROWS [looks]". Negative counts are clamped to 0, not
            // rejected.
            pendingColumns_ = static_cast<std::size_t>(std::max(integer(words[5]), 0));
            pendingRows_ = static_cast<std::size_t>(std::max(integer(words[6]), 0));
            pendingLooks_ = looks(words, 7);
            currentParent();
            blocks_.push_back(Block::Table);
        } else if (name == "rect" || name == "ellipse") {
            const Box shapeBox = box(words, 1);
            const Looks shapeLooks = looks(words, 5);
            if (name == "rect") {
                document().addRectangle(currentParent(), shapeBox, shapeLooks.fill,
                                        shapeLooks.border);
            } else {
                document().addEllipse(currentParent(), shapeBox, shapeLooks.fill,
                                      shapeLooks.border);
            }
        } else if (name == "line") {
            need(words, 5);
            const Looks lineLooks = looks(words, 5);
            // Four lengths straight from words 1 to 4, with no size check. Without `border` the
            // line gets a default Border.
            document().addLine(currentParent(), length(words[1]), length(words[2]),
                               length(words[3]), length(words[4]),
                               lineLooks.border.value_or(Border{}));
        } else if (name == "group") {
            // "group depth=N" opens N groups, each inside the previous one. Later shapes go into
            // the innermost, and a single `end` closes all N. For example, depth=3 adds three
            // nested groups and pushes one block.
            long depth = 1;
            if (words.size() == 2 && words[1].starts_with("depth=")) {
                depth = integer(words[1].substr(6));
            } else if (words.size() != 1) {
                fail("a group line reads 'group' or 'group depth=N'");
            }
            if (depth < 1 || depth > kMaxGroupDepth) {
                fail("group depth must be between 1 and " + std::to_string(kMaxGroupDepth));
            }
            ShapeId innermost = document().addGroup(currentParent());
            for (long level = 1; level < depth; ++level) {
                innermost = document().addGroup(Parent::group(innermost));
            }
            blocks_.push_back(Block::Group);
            groups_.push_back(innermost);
        } else {
            fail("unknown command '" + name + "'");
        }
    } catch (const std::invalid_argument& error) {
        fail(error.what());
    }
}

// CR LF line ends are accepted by stripping the trailing CR. Line numbers count from 1.
Document Parser::run(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        ++lineNumber_;
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        try {
            command(line);
        } catch (const std::invalid_argument& error) {
            fail(error.what());
        }
    }
    if (!blocks_.empty()) {
        fail("a block is still open at the end (missing 'end')");
    }
    // The master page is counted among the pages, so a description with only a `master` line still
    // has no page and fails.
    if (!document_ || document_->pageCount() == (document_->masterPage() ? 1 : 0)) {
        fail("the description has no page");
    }
    return std::move(*document_);
}

}  // namespace

Document parseDescription(std::istream& in, const std::string& source,
                          const std::filesystem::path& baseFolder) {
    return Parser(source, baseFolder).run(in);
}

// Relative picture `file` paths resolve against the folder holding the description file.
Document readDescriptionFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        throw DescriptionError("cannot open " + path.string());
    }
    return parseDescription(in, path.string(), path.parent_path());
}

}  // namespace orrindale::pubwriter
