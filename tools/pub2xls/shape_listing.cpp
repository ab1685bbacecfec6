/*
 * Lists each document's pages and shapes as the server registered as "Publisher.Application"
 * reports them through automation. For each path, inspectDocument creates an application, opens
 * the document and prints the page count, a version line when one is reported, and each page's
 * size and shape count. It then prints each shape with its type, position, size, rotation and
 * text. printShape recurses into groups, giving members nested labels such as "2.1." and two more
 * spaces of indent per level. InspectDocuments reports each document that raises an
 * AutomationError on the error stream, counts it, and goes on to the next path.
 */
#include "shape_listing.h"

#include <cstdio>

#include "base/automation.h"

namespace orrindale::pub2xls {

namespace {

// "1 page", "3 pages".
std::string counted(std::int32_t n, const char* noun) {
    // The plural is dropped only for exactly 1, so 0 gives "0 pages".
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

using automation::Object;

// Type codes without a name here are printed as their number, for example "type 7".
std::string typeName(std::int32_t type) {
    switch (type) {
        case 1:
            return "autoshape";
        case 6:
            return "group";
        case 9:
            return "line";
        case 13:
            return "picture";
        case 17:
            return "text box";
        case 19:
            return "table";
        default:
            return "type " + std::to_string(type);
    }
}

// Coordinates and sizes are printed with one decimal, for example 72 becomes "72.0".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Text on one line: paragraph breaks and line breaks shown as " / ", long texts cut.
std::string oneLine(const std::string& text) {
    // The limit counts bytes, not characters. Each CR and each LF becomes " / " on its own, so CR
    // LF shows as two of them.
    constexpr std::size_t kMax = 60;
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            out += " / ";
        } else if (c == '\t') {
            out += ' ';
        } else {
            out += c;
        }
    }
    if (out.size() > kMax) {
        std::size_t cut = kMax;
        // The loop steps back over continuation bytes (10xxxxxx) so the cut lands on the first
        // byte of a sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
            --cut;  // do not split a UTF-8 sequence
        }
        out = out.substr(0, cut) + "...";
    }
    return out;
}

void printShape(const Object& shape, const std::string& label, int depth, std::ostream& out) {
    const std::int32_t type = automation::toInt32(shape.get("Type"));
    out << std::string(2 * depth, ' ') << label << ' ' << typeName(type)
        << "  x=" << number(automation::toDouble(shape.get("Left")))
        << " y=" << number(automation::toDouble(shape.get("Top")))
        << " w=" << number(automation::toDouble(shape.get("Width")))
        << " h=" << number(automation::toDouble(shape.get("Height")));
    // Rotation is printed only when it is nonzero, which keeps unrotated shapes on a short line.
    if (const double rotation = automation::toDouble(shape.get("Rotation")); rotation != 0) {
        out << " turned=" << number(rotation);
    }
    if (automation::toBool(shape.get("HasTextFrame"))) {
        const std::string text =
            automation::toText(shape.object("TextFrame").object("TextRange").get("Text"));
        out << "  \"" << oneLine(text) << '"';
    }
    out << '\n';
    // Only group shapes are walked into: member 1 of shape "3." is labelled "3.1." and indented
    // one level deeper.
    if (type == 6) {
        int i = 0;
        for (const Object& member : shape.object("GroupItems").items()) {
            printShape(member, label + std::to_string(++i) + ".", depth + 1, out);
        }
    }
}

// "  saved by Publisher 97" as the project's own server tells it; Office's Publisher has no
// such member.
std::string versionLine(const Object& document) {
    // A server without this member raises an AutomationError, which gives no line, the same as an
    // empty version.
    try {
        const std::string version = automation::toText(document.get("PublisherVersion"));
        return version.empty() ? std::string() : "  saved by Publisher " + version + "\n";
    } catch (const automation::AutomationError&) {
        return {};
    }
}

void inspectDocument(const std::string& path, std::ostream& out) {
    Object app = automation::CreateObject("Publisher.Application");
    app.object("ActiveDocument").put("ViewTwoPageSpread", false);
    app.call("Open", {path});
    Object document = app.object("ActiveDocument");
    Object pages = document.object("Pages");
    const std::int32_t pageCount = automation::toInt32(pages.get("Count"));
    out << path << ": " << counted(pageCount, "page") << "\n" << versionLine(document);
    int pageNumber = 0;
    for (const Object& page : pages.items()) {
        Object shapes = page.object("Shapes");
        out << "  page " << ++pageNumber << " (" << number(automation::toDouble(page.get("Width")))
            << " x " << number(automation::toDouble(page.get("Height")))
            << " pt): " << counted(automation::toInt32(shapes.get("Count")), "shape") << "\n";
        int i = 0;
        for (const Object& shape : shapes.items()) {
            // Top-level shapes start at depth 2, four spaces, under page lines indented by two.
            printShape(shape, std::to_string(++i) + ".", 2, out);
        }
    }
    document.call("Close");
    app.call("Quit");
}

}  // namespace

int InspectDocuments(const std::vector<std::string>& paths, std::ostream& out,
                     std::ostream& errors) {
    int failed = 0;
    for (const std::string& path : paths) {
        try {
            // An error anywhere in a document ends its listing, leaves the lines already printed,
            // and skips that document's Close and Quit calls.
            inspectDocument(path, out);
        } catch (const automation::AutomationError& e) {
            errors << "pub2xls: " << e.description() << '\n';
            ++failed;
        }
        // The flush after each document lets the listing appear as it goes, also when a later
        // document fails.
        out.flush();
    }
    // The return value is the number of documents that failed, not a status; main turns any
    // nonzero count into exit code 1.
    return failed;
}

}  // namespace orrindale::pub2xls
