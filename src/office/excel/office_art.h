// OfficeArt records (the drawing layer inside the workbook): record headers, shape containers and
// the drawing group.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "office/excel/byte_buffer.h"
#include "office/excel/sheet_layout.h"

namespace orrindale::office::excel::art {

inline constexpr std::uint16_t kDggContainer = 0xF000;
inline constexpr std::uint16_t kBStoreContainer = 0xF001;
inline constexpr std::uint16_t kDgContainer = 0xF002;
inline constexpr std::uint16_t kSpgrContainer = 0xF003;
inline constexpr std::uint16_t kSpContainer = 0xF004;
inline constexpr std::uint16_t kFdgg = 0xF006;
inline constexpr std::uint16_t kFbse = 0xF007;
inline constexpr std::uint16_t kFdg = 0xF008;
inline constexpr std::uint16_t kFspgr = 0xF009;
inline constexpr std::uint16_t kFsp = 0xF00A;
inline constexpr std::uint16_t kFopt = 0xF00B;
inline constexpr std::uint16_t kClientTextbox = 0xF00D;
inline constexpr std::uint16_t kChildAnchor = 0xF00F;
inline constexpr std::uint16_t kClientAnchor = 0xF010;
inline constexpr std::uint16_t kClientData = 0xF011;

// Shape types (the FSP instance).
inline constexpr std::uint16_t kShapeFreeform = 0;  // drawn by its own vertices and segments
inline constexpr std::uint16_t kShapeRectangle = 1;
inline constexpr std::uint16_t kShapeEllipse = 3;
inline constexpr std::uint16_t kShapeLine = 20;
inline constexpr std::uint16_t kShapePictureFrame = 75;
inline constexpr std::uint16_t kShapeTextBox = 202;

// FSP flags.
inline constexpr std::uint32_t kFlagGroup = 0x0001;
inline constexpr std::uint32_t kFlagChild = 0x0002;
inline constexpr std::uint32_t kFlagPatriarch = 0x0004;
inline constexpr std::uint32_t kFlagFlipH = 0x0040;
inline constexpr std::uint32_t kFlagFlipV = 0x0080;
inline constexpr std::uint32_t kFlagHaveAnchor = 0x0200;
inline constexpr std::uint32_t kFlagHaveSpt = 0x0800;

inline constexpr std::size_t kHeaderSize = 8;

void header(ByteBuffer& out, std::uint8_t version, std::uint16_t instance, std::uint16_t type,
            std::uint32_t length);

struct Property {
    std::uint16_t id;  // with its flag bits (0x4000 fBid, 0x8000 fComplex)
    std::uint32_t value;
    // A complex property's data (its value is this size), stored after the property table.
    std::vector<std::uint8_t> complex = {};
};

inline constexpr std::uint16_t kComplex = 0x8000;

// Property ids (OfficeArtFOPT entries), by the name the format gives them.
namespace prop {
inline constexpr std::uint16_t kRotation = 0x0004;  // 16.16 degrees, clockwise
inline constexpr std::uint16_t kTextLeft = 0x0081;  // text insets, in EMU
inline constexpr std::uint16_t kTextTop = 0x0082;
inline constexpr std::uint16_t kTextRight = 0x0083;
inline constexpr std::uint16_t kTextBottom = 0x0084;
inline constexpr std::uint16_t kAnchorText = 0x0087;   // where the text sits vertically
inline constexpr std::uint16_t kCropFromTop = 0x0100;  // 16.16 fractions of the picture
inline constexpr std::uint16_t kCropFromBottom = 0x0101;
inline constexpr std::uint16_t kCropFromLeft = 0x0102;
inline constexpr std::uint16_t kCropFromRight = 0x0103;
inline constexpr std::uint16_t kPib = 0x4104;       // 1-based BStore index, fBid set
inline constexpr std::uint16_t kGeoRight = 0x0142;  // a freeform's extent
inline constexpr std::uint16_t kGeoBottom = 0x0143;
inline constexpr std::uint16_t kShapePath = 0x0144;
inline constexpr std::uint16_t kVertices = 0x0145;     // complex
inline constexpr std::uint16_t kSegmentInfo = 0x0146;  // complex
inline constexpr std::uint16_t kFillColor = 0x0181;
inline constexpr std::uint16_t kFillStyleBooleans = 0x01BF;
inline constexpr std::uint16_t kLineColor = 0x01C0;
inline constexpr std::uint16_t kLineWidth = 0x01CB;  // EMU
inline constexpr std::uint16_t kLineDashing = 0x01CE;
inline constexpr std::uint16_t kLineStartArrowhead = 0x01D0;
inline constexpr std::uint16_t kLineEndArrowhead = 0x01D1;
inline constexpr std::uint16_t kLineStyleBooleans = 0x01FF;
}  // namespace prop

// Values of the style booleans: each sets its fUsed bit (high word) with the flag (low word).
inline constexpr std::uint32_t kFilled = 0x00100010;
inline constexpr std::uint32_t kNotFilled = 0x00100000;
inline constexpr std::uint32_t kLined = 0x00080008;
inline constexpr std::uint32_t kNotLined = 0x00080000;

// A rectangle in a group's own coordinates.
struct ChildRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ShapeRecord {
    std::uint32_t spid = 0;
    std::uint16_t shapeType = kShapeRectangle;
    std::uint32_t flags = kFlagHaveAnchor | kFlagHaveSpt;
    std::vector<Property> properties;
    CellAnchor anchor;
    // A group's member: its place in the group's space. Its ClientAnchor (the group's cells)
    // follows too, for readers that know no group (gnumeric drops a member without one).
    std::optional<ChildRect> childAnchor;
    bool hasText = false;  // a ClientTextbox follows in the next MSODRAWING
};

// The SpContainer of one shape. Its length counts the ClientTextbox of a shape with text, which
// the caller writes into the next MSODRAWING record (clientTextbox()).
ByteBuffer shapeContainer(const ShapeRecord& shape);
ByteBuffer clientTextbox();
// Bytes of a shape's drawing, the ClientTextbox included.
std::size_t shapeBytes(const ShapeRecord& shape);

// A group: the SpgrContainer header and the group's own SpContainer (FSPGR with the members'
// coordinate space, then FSP, FOPT, ClientAnchor and ClientData as for a shape). The
// container's length covers `membersBytes`, the shapeBytes() of the members that follow.
ByteBuffer groupOpening(const ShapeRecord& group, const ChildRect& space, std::size_t membersBytes);
// Bytes of a whole group, its members included.
std::size_t groupBytes(const ShapeRecord& group, std::size_t membersBytes);

// DgContainer header, FDG, SpgrContainer header and the patriarch group shape. `shapesBytes` is
// the sum of shapeBytes() of the shapes that follow.
ByteBuffer drawingHeader(std::uint16_t drawingId, std::uint32_t shapeCount, std::uint32_t lastSpid,
                         std::uint32_t patriarchSpid, std::size_t shapesBytes);

struct Cluster {
    std::uint32_t drawingId;
    std::uint32_t spidsUsed;
};

// The OfficeArtDggContainer: FDGG with its clusters, then the BStore (when there are pictures).
ByteBuffer drawingGroup(std::uint32_t spidMax, const std::vector<Cluster>& clusters,
                        std::uint32_t shapesSaved, std::uint32_t drawingsSaved,
                        const ByteBuffer& bstore);

}  // namespace orrindale::office::excel::art
