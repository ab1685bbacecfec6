// OfficeArt records (the drawing layer inside the workbook): record headers, shape containers and
// the drawing group.
#pragma once

#include <cstdint>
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

struct ShapeRecord {
    std::uint32_t spid = 0;
    std::uint16_t shapeType = kShapeRectangle;
    std::uint32_t flags = kFlagHaveAnchor | kFlagHaveSpt;
    std::vector<Property> properties;
    CellAnchor anchor;
    bool hasText = false;  // a ClientTextbox follows in the next MSODRAWING
};

// The SpContainer of one shape. Its length counts the ClientTextbox of a shape with text, which
// the caller writes into the next MSODRAWING record (clientTextbox()).
ByteBuffer shapeContainer(const ShapeRecord& shape);
ByteBuffer clientTextbox();
// Bytes of a shape's drawing, the ClientTextbox included.
std::size_t shapeBytes(const ShapeRecord& shape);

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
