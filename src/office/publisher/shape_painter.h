// Rebuilds Publisher's shapes from libmspub's drawing callbacks.
//
// libmspub paints; it does not describe shapes. It gives outlines in inches (polygons, paths,
// polylines, text and table boxes), no shape types, no ids, and uses one callback, startLayer,
// both for a group and for a single shape that has two or more of fill, outline and text. This
// painter collects what each layer draws and decides afterwards:
//  - a layer that holds another layer, or more than one fill, or more than one text, or pieces
//    that lie in clearly different places, is a group;
//  - otherwise it is one shape whose fill, outline and text were drawn one after the other.
// Outside a layer, each fill and each text is a shape of its own; the outline of a shape that
// has nothing else arrives as one or more stroke-only draws after a bare style that only says
// "no fill, stroked", and those draws are kept together as that one shape.
#pragma once

#include <librevenge/librevenge.h>

#include <optional>
#include <string>
#include <vector>

#include "base/shapes.h"
#include "office/publisher/story_layout.h"
#include "office/shape_codec.h"

namespace orrindale::office {

class ShapePainter final : public librevenge::RVNGDrawingInterface {
  public:
    ShapePainter();
    ~ShapePainter() override;

    // The pages painted so far, in the order libmspub painted them.
    const std::vector<ShapeClip>& pages() const { return pages_; }
    std::vector<ShapeClip> takePages() { return std::move(pages_); }
    // The text frames named as links of a chain (draw:name, draw:chain-next-name), with the
    // place their shapes took in pages().
    const std::vector<LinkedFrame>& linkedFrames() const { return linkedFrames_; }

    void startDocument(const librevenge::RVNGPropertyList& props) override;
    void endDocument() override;
    void setDocumentMetaData(const librevenge::RVNGPropertyList&) override {}
    void defineEmbeddedFont(const librevenge::RVNGPropertyList&) override {}
    void startPage(const librevenge::RVNGPropertyList& props) override;
    void endPage() override;
    void startMasterPage(const librevenge::RVNGPropertyList& props) override;
    void endMasterPage() override;
    void setStyle(const librevenge::RVNGPropertyList& props) override;
    void startLayer(const librevenge::RVNGPropertyList& props) override;
    void endLayer() override;
    void startEmbeddedGraphics(const librevenge::RVNGPropertyList&) override {}
    void endEmbeddedGraphics() override {}
    void openGroup(const librevenge::RVNGPropertyList& props) override;
    void closeGroup() override;
    void drawRectangle(const librevenge::RVNGPropertyList& props) override;
    void drawEllipse(const librevenge::RVNGPropertyList& props) override;
    void drawPolygon(const librevenge::RVNGPropertyList& props) override;
    void drawPolyline(const librevenge::RVNGPropertyList& props) override;
    void drawPath(const librevenge::RVNGPropertyList& props) override;
    void drawGraphicObject(const librevenge::RVNGPropertyList& props) override;
    void drawConnector(const librevenge::RVNGPropertyList& props) override;
    void startTextObject(const librevenge::RVNGPropertyList& props) override;
    void endTextObject() override;
    void startTableObject(const librevenge::RVNGPropertyList& props) override;
    void openTableRow(const librevenge::RVNGPropertyList& props) override;
    void closeTableRow() override;
    void openTableCell(const librevenge::RVNGPropertyList& props) override;
    void closeTableCell() override;
    void insertCoveredTableCell(const librevenge::RVNGPropertyList&) override {}
    void endTableObject() override;
    void insertTab() override;
    void insertSpace() override;
    void insertText(const librevenge::RVNGString& text) override;
    void insertLineBreak() override;
    void insertField(const librevenge::RVNGPropertyList&) override {}
    void openOrderedListLevel(const librevenge::RVNGPropertyList&) override {}
    void openUnorderedListLevel(const librevenge::RVNGPropertyList&) override {}
    void closeOrderedListLevel() override {}
    void closeUnorderedListLevel() override {}
    void openListElement(const librevenge::RVNGPropertyList& props) override;
    void closeListElement() override;
    void defineParagraphStyle(const librevenge::RVNGPropertyList&) override {}
    void openParagraph(const librevenge::RVNGPropertyList& props) override;
    void closeParagraph() override;
    void defineCharacterStyle(const librevenge::RVNGPropertyList&) override {}
    void openSpan(const librevenge::RVNGPropertyList& props) override;
    void closeSpan() override;
    void openLink(const librevenge::RVNGPropertyList&) override {}
    void closeLink() override {}

    // What the last setStyle said.
    struct Style {
        std::string fillKind = "none";  // none, solid, gradient, bitmap
        std::optional<Color> fillColor;
        std::optional<Picture> picture;
        bool stroked = false;
        std::optional<Color> strokeColor;
        double strokeWidthPt = 0;
        LineDash dash = LineDash::Solid;
        bool arrowAtStart = false, arrowAtEnd = false;
        bool outlineMarker = false;  // the bare "no fill, stroked" style that opens an outline
    };

    // One thing drawn inside a layer (or on the page): a fill, an outline, a text or table, or
    // a finished shape from an inner layer.
    struct Piece {
        enum class Kind { Fill, Outline, Text, Table, Nested };
        Kind kind = Kind::Fill;
        Box box;
        Geometry geometry = Geometry::Rectangle;
        bool open = false;             // an outline that does not close: a line or an arc
        bool turnedRectangle = false;  // a rectangle drawn turned: the text box's own frame
        std::optional<Path> path;      // what was drawn, in page points
        double rotation = 0;
        std::optional<Color> fill;
        std::optional<Picture> picture;
        std::optional<Color> line;
        double lineWidthPt = 0;
        LineDash dash = LineDash::Solid;
        bool arrowAtStart = false, arrowAtEnd = false;
        std::vector<Paragraph> paragraphs;
        TextAnchor textAnchor = TextAnchor::Top;
        std::optional<Insets> textInsets;
        std::optional<Table> table;
        std::optional<Shape> nested;
        // The linked frames this piece's shape holds: an index into linkedFrames(), and the
        // path to the frame's shape through the groups below this one.
        std::vector<std::pair<std::size_t, std::vector<std::size_t>>> linked;
    };

    struct Frame {
        std::vector<Piece> pieces;
        bool clipped = false;  // a layer with a clip path is always one (cropped) shape
    };

  private:
    void addDraw(Geometry geometry, const Box& box, bool open, Path path,
                 bool turnedRectangle = false);
    void addPiece(Piece piece);
    std::vector<Paragraph>* currentParagraphs();
    TextRun* currentRun();

    std::vector<ShapeClip> pages_;
    std::vector<LinkedFrame> linkedFrames_;
    std::optional<std::size_t> linkedText_;  // the linked frame whose text is being painted
    std::vector<Frame> frames_;              // the page level, then one per open layer
    std::optional<Style> style_;
    bool inPage_ = false;
    bool outlineOpen_ = false;              // stroke-only draws go to the last outline piece
    std::optional<std::size_t> textPiece_;  // the text or table being filled, in the top frame
    std::optional<std::size_t> tableCell_;  // the cell receiving paragraphs
    int tableRow_ = -1;
    std::optional<TextRun> spanFormat_;
    bool spanHasText_ = false;
    // How the open span sets letters: as typed, all in capitals, or small capitals (capitals
    // in a smaller size where the letter was typed lower-case).
    enum class Capitals { AsTyped, All, Small };
    Capitals capitals_ = Capitals::AsTyped;
};

}  // namespace orrindale::office
