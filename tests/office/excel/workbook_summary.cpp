/*
 * Renders a saved workbook as lines of text so two files written from the same document can be
 * compared as strings. The record list is walked once. The globals up to the first EOF give the
 * sheet names and the shared string table. Each following BOF then opens a sheet whose cell labels
 * are printed at once, while its drawing bytes and text-box texts are gathered and printed after
 * the sheet's EOF. CharReader carries strings across CONTINUE records, sharedStrings uses it for
 * the string table, and quoted keeps every text on one line.
 */
#include "office/excel/workbook_summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "office/excel/workbook_reader.h"

namespace orrindale::office::excel::testing {

namespace {

constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kSst = 0x00FC,
                        kLabelSst = 0x00FD, kDrawing = 0x00EC, kTxo = 0x01B6, kContinue = 0x003C;
constexpr std::uint16_t kFsp = 0xF00A, kClientAnchor = 0xF010;

// Encodes one code point as UTF-8. For example, 0xE9 is below 0x800 and becomes the two bytes 0xC3
// 0xA9, while 0x1F600 takes four bytes.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads characters across CONTINUE records: each continuation restates the compression flag.
class CharReader {
  public:
    // Reading starts at byte at of records[index]. When that body runs out, the reader moves into
    // the next record only if it is CONTINUE. Otherwise it sets ok_ false for good, and every
    // later read yields 0.
    CharReader(const std::vector<Record>& records, std::size_t index, std::size_t at)
        : records_(records), index_(index), at_(at) {}
    bool ok() const { return ok_; }
    std::uint8_t byte() {
        if (!ok_ || !ensure()) {
            return 0;
        }
        return body()[at_++];
    }
    std::uint16_t u16() {
        // The low byte is read in its own statement because the order in which the operands of |
        // are evaluated is unspecified.
        const std::uint8_t lo = byte();
        return static_cast<std::uint16_t>(lo | byte() << 8);
    }
    std::uint32_t u32() {
        const std::uint16_t lo = u16();
        return lo | static_cast<std::uint32_t>(u16()) << 16;
    }
    // `count` characters, wide or compressed as `wide` says, switching at record boundaries.
    std::string chars(std::size_t count, bool wide) {
        std::string out;
        std::u16string units;
        for (std::size_t i = 0; i < count && ok_; ++i) {
            // Only a string that crosses into a CONTINUE record reads the new flag byte there.
            // Other reads move on through ensure without consuming it.
            if (at_ >= body().size()) {
                if (!next()) {
                    break;
                }
                wide = (body()[at_++] & 1) != 0;
            }
            units += wide ? static_cast<char16_t>(u16()) : static_cast<char16_t>(byte());
        }
        // UTF-16 units are joined after reading. For example, the pair 0xD83D 0xDE00 becomes
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate with no unit after it is
        // encoded as it stands.
        for (std::size_t i = 0; i < units.size(); ++i) {
            char32_t c = units[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            }
            appendUtf8(out, c);
        }
        return out;
    }
    void skip(std::size_t n) {
        for (std::size_t i = 0; i < n && ok_; ++i) {
            byte();
        }
    }

  private:
    const std::vector<std::uint8_t>& body() const { return records_[index_].body; }
    bool ensure() { return at_ < body().size() || next(); }
    bool next() {
        if (index_ + 1 < records_.size() && records_[index_ + 1].type == kContinue) {
            ++index_;
            at_ = 0;
            return true;
        }
        ok_ = false;
        return false;
    }
    const std::vector<Record>& records_;
    std::size_t index_, at_;
    bool ok_ = true;
};

// The SST body starts with the total string count, which starting at offset 4 skips, then the
// unique count read here. Each string is a 16-bit character count and a flag byte: bit 0 means
// 16-bit characters, bit 3 adds a 16-bit count of 4-byte formatting runs, and bit 2 adds a 32-bit
// extension length. The characters follow, then those runs and extension bytes, which are skipped.
// Reading ends early if the reader runs out of records.
std::vector<std::string> sharedStrings(const std::vector<Record>& records, std::size_t index) {
    std::vector<std::string> strings;
    CharReader reader(records, index, 4);
    const std::uint32_t unique = reader.u32();
    for (std::uint32_t i = 0; i < unique && reader.ok(); ++i) {
        const std::size_t cch = reader.u16();
        const std::uint8_t flags = reader.byte();
        const std::size_t runs = (flags & 0x08) != 0 ? reader.u16() : 0;
        const std::size_t ext = (flags & 0x04) != 0 ? reader.u32() : 0;
        strings.push_back(reader.chars(cch, (flags & 1) != 0));
        reader.skip(runs * 4 + ext);
    }
    return strings;
}

// Escapes backslash, quote and line breaks so each text stays on one summary line and its end is
// unambiguous.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string SummarizeWorkbook(const std::string& path) {
    const std::vector<Record> records = readRecords(workbookStreamOf(path));
    std::ostringstream out;
    std::vector<std::string> strings;
    std::vector<std::string> sheetNames;
    std::size_t i = 0;
    // The globals: sheet names and the shared strings.
    for (; i < records.size() && records[i].type != kEof; ++i) {
        const Record& r = records[i];
        // A BOUNDSHEET body holds 6 bytes before the name, so the name's character count and flag
        // byte are read from offset 6.
        if (r.type == kBoundSheet && r.body.size() >= 8) {
            CharReader name(records, i, 6);
            const std::size_t cch = name.byte();
            const bool wide = (name.byte() & 1) != 0;
            sheetNames.push_back(name.chars(cch, wide));
        } else if (r.type == kSst) {
            strings = sharedStrings(records, i);
        }
    }
    std::size_t sheet = 0;
    // After the globals' EOF, records up to the next BOF are skipped. Sheets are named by
    // position, with "?" when there are more BOF records than BOUNDSHEET names.
    for (++i; i < records.size(); ++i) {
        if (records[i].type != kBof) {
            continue;
        }
        out << "sheet " << quoted(sheet < sheetNames.size() ? sheetNames[sheet] : "?") << "\n";
        ++sheet;
        std::vector<std::uint8_t> art;
        std::vector<std::string> texts;
        for (++i; i < records.size() && records[i].type != kEof; ++i) {
            const Record& r = records[i];
            // LABELSST holds the row at offset 0, the column at 2 and, at 6, the 32-bit index into
            // the shared strings. An index past the table prints a marker rather than failing.
            if (r.type == kLabelSst && r.body.size() >= 10) {
                const std::uint32_t isst = u32At(r.body, 6);
                out << "cell " << u16At(r.body, 0) << " " << u16At(r.body, 2) << " "
                    << quoted(isst < strings.size() ? strings[isst] : "<missing string>") << "\n";
            } else if (r.type == kDrawing) {
                // A sheet's drawing data may be split across several DRAWING records, so the
                // bodies are joined and parsed as one stream once the sheet ends.
                art.insert(art.end(), r.body.begin(), r.body.end());
            } else if (r.type == kTxo && r.body.size() >= 14) {
                // TXO gives the text length at offset 10. The text itself is in the following
                // CONTINUE record, whose first byte is the compression flag, so reading starts at
                // 1. A text box with no text or no CONTINUE is kept as an empty string, so the
                // texts stay in order.
                const std::size_t cch = u16At(r.body, 10);
                std::string text;
                if (cch > 0 && i + 1 < records.size() && records[i + 1].type == kContinue) {
                    CharReader reader(records, i + 1, 1);
                    text = reader.chars(cch, (records[i + 1].body.at(0) & 1) != 0);
                }
                texts.push_back(text);
            }
        }
        std::vector<const ArtRecord*> shapes, anchors;
        const std::vector<ArtRecord> tree = parseArt(art);
        findArt(tree, kFsp, shapes);
        findArt(tree, kClientAnchor, anchors);
        // Shapes, anchors and texts are each printed as a group in the order found, not
        // interleaved per object. Each shape prints its FSP instance.
        for (const ArtRecord* shape : shapes) {
            out << "shape kind " << shape->instance << "\n";
        }
        for (const ArtRecord* anchor : anchors) {
            out << "anchor";
            // An anchor prints up to eight 16-bit values, those at offsets 2 through 16, skipping
            // the first two bytes. A shorter body prints fewer.
            for (std::size_t at = 2; at + 2 <= anchor->body.size() && at < 18; at += 2) {
                out << " " << u16At(anchor->body, at);
            }
            out << "\n";
        }
        for (const std::string& text : texts) {
            out << "text " << quoted(text) << "\n";
        }
    }
    return out.str();
}

}  // namespace orrindale::office::excel::testing
