#pragma once

#include <librevenge/librevenge.h>

#include <cstdint>
#include <string>
#include <vector>

// Records what libmspub draws, page by page, as a tree of layers and drawn items, so tests can
// compare a document read back with what was written.
namespace orrindale::testing {

struct Bounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct RecordedParagraph {
    std::string text;
    double sizePoints = 0;  // 0 when the span carries no size
    bool bold = false;
    bool italic = false;
    std::string color;
};

struct RecordedItem {
    enum class Kind { Layer, Polygon, Path, Polyline, Text };
    Kind kind = Kind::Layer;
    Bounds bounds;       // drawn items and text boxes, in inches
    int pointCount = 0;  // polygons and polylines
    std::vector<std::pair<double, double>> points;
    std::string fill;         // draw:fill of the style in force: none, solid, bitmap
    std::string fillColor;    // when solid
    std::string strokeColor;  // when stroked
    double strokeWidthPoints = 0;
    std::string imageMimeType;
    std::vector<std::uint8_t> image;  // the picture, when the fill is a bitmap
    std::vector<RecordedParagraph> paragraphs;
    std::vector<RecordedItem> children;  // layers only
};

struct RecordedPage {
    double widthInches = 0;
    double heightInches = 0;
    std::vector<RecordedItem> items;
};

class DrawingRecorder : public librevenge::RVNGDrawingInterface {
  public:
    std::vector<RecordedPage> pages;
    int documentsStarted = 0;

    void startDocument(const librevenge::RVNGPropertyList&) override { ++documentsStarted; }
    void endDocument() override {}
    void setDocumentMetaData(const librevenge::RVNGPropertyList&) override {}
    void defineEmbeddedFont(const librevenge::RVNGPropertyList&) override {}
    void startPage(const librevenge::RVNGPropertyList& props) override;
    void endPage() override { open_.clear(); }
    void startMasterPage(const librevenge::RVNGPropertyList&) override {}
    void endMasterPage() override {}
    void setStyle(const librevenge::RVNGPropertyList& props) override { style_ = props; }
    void startLayer(const librevenge::RVNGPropertyList&) override;
    void endLayer() override;
    void startEmbeddedGraphics(const librevenge::RVNGPropertyList&) override {}
    void endEmbeddedGraphics() override {}
    void openGroup(const librevenge::RVNGPropertyList&) override {}
    void closeGroup() override {}
    void drawRectangle(const librevenge::RVNGPropertyList&) override {}
    void drawEllipse(const librevenge::RVNGPropertyList&) override {}
    void drawPolygon(const librevenge::RVNGPropertyList& props) override;
    void drawPolyline(const librevenge::RVNGPropertyList& props) override;
    void drawPath(const librevenge::RVNGPropertyList& props) override;
    void drawGraphicObject(const librevenge::RVNGPropertyList&) override {}
    void drawConnector(const librevenge::RVNGPropertyList&) override {}
    void startTextObject(const librevenge::RVNGPropertyList& props) override;
    void endTextObject() override { text_ = nullptr; }
    void startTableObject(const librevenge::RVNGPropertyList&) override {}
    void openTableRow(const librevenge::RVNGPropertyList&) override {}
    void closeTableRow() override {}
    void openTableCell(const librevenge::RVNGPropertyList&) override {}
    void closeTableCell() override {}
    void insertCoveredTableCell(const librevenge::RVNGPropertyList&) override {}
    void endTableObject() override {}
    void insertTab() override { appendText("\t"); }
    void insertSpace() override { appendText(" "); }
    void insertText(const librevenge::RVNGString& text) override { appendText(text.cstr()); }
    void insertLineBreak() override { appendText("\n"); }
    void insertField(const librevenge::RVNGPropertyList&) override {}
    void openOrderedListLevel(const librevenge::RVNGPropertyList&) override {}
    void openUnorderedListLevel(const librevenge::RVNGPropertyList&) override {}
    void closeOrderedListLevel() override {}
    void closeUnorderedListLevel() override {}
    void openListElement(const librevenge::RVNGPropertyList&) override {}
    void closeListElement() override {}
    void defineParagraphStyle(const librevenge::RVNGPropertyList&) override {}
    void openParagraph(const librevenge::RVNGPropertyList&) override;
    void closeParagraph() override {}
    void defineCharacterStyle(const librevenge::RVNGPropertyList&) override {}
    void openSpan(const librevenge::RVNGPropertyList& props) override;
    void closeSpan() override {}
    void openLink(const librevenge::RVNGPropertyList&) override {}
    void closeLink() override {}

  private:
    std::vector<RecordedItem>& currentList();
    RecordedItem& addDrawn(RecordedItem::Kind kind,
                           const librevenge::RVNGPropertyListVector* points);
    void appendText(const std::string& text);

    librevenge::RVNGPropertyList style_;
    std::vector<RecordedItem*> open_;  // open layers, innermost last
    RecordedItem* text_ = nullptr;
};

// Reads `path` with libmspub; false when libmspub refuses or fails.
bool readWithLibmspub(const std::string& path, DrawingRecorder& recorder);

// A compact picture of a page's structure: shapes as rect, ellipse, line, text, picture;
// groups as G[...]. A layer drawn over a single outline (fill, border and text of one shape)
// counts as that one shape.
std::string describe(const std::vector<RecordedItem>& items);

// All paragraphs of all text boxes on a page, depth first.
std::vector<std::string> pageTexts(const RecordedPage& page);

// All items on a page, flattened depth first (layers included).
std::vector<const RecordedItem*> flatten(const std::vector<RecordedItem>& items);

// The deepest layer nesting on a page.
int layerDepth(const std::vector<RecordedItem>& items);

}  // namespace orrindale::testing
