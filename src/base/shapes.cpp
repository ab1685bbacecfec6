#include "base/shapes.h"

namespace orrindale::office {

namespace {

void appendParagraphs(const std::vector<Paragraph>& paragraphs, std::string& out) {
    for (const Paragraph& p : paragraphs) {
        for (const TextRun& run : p.runs) {
            out += run.text;
        }
        out += '\n';
    }
}

void appendShape(const Shape& shape, std::string& out) {
    appendParagraphs(shape.paragraphs, out);
    if (shape.table) {
        for (const TableCell& cell : shape.table->cells) {
            appendParagraphs(cell.paragraphs, out);
        }
    }
    for (const Shape& child : shape.children) {
        appendShape(child, out);
    }
}

}  // namespace

std::string plainText(const ShapeClip& clip) {
    std::string out;
    for (const Shape& shape : clip.shapes) {
        appendShape(shape, out);
    }
    return out;
}

}  // namespace orrindale::office
