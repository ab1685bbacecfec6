/*
 * Serialises OfficeArt records into ByteBuffers. Each record begins with an 8-byte header that
 * packs version and instance into its first 16 bits, followed by the type and the body length.
 * Lengths are computed in advance from fixed body sizes, so a container's header can be written
 * before its contents. Those sums must match exactly what shapeRecords, groupOpening and
 * drawingHeader emit, or readers will misplace every record that follows. A drawing is built as
 * drawingHeader, then each shape's container or group opening with its members, with a shape's
 * ClientTextbox written on its own.
 */
#include "office/excel/office_art.h"

#include <algorithm>

namespace orrindale::office::excel::art {

void header(ByteBuffer& out, std::uint8_t version, std::uint16_t instance, std::uint16_t type,
            std::uint32_t length) {
    // Version fills the low 4 bits and instance the upper 12. For example, version 2 with shape
    // type 202 gives 0xCA2, and version 0xF with instance 0 gives 0x000F.
    out.u16(static_cast<std::uint16_t>((version & 0x0F) | (instance << 4)));
    out.u16(type);
    out.u32(length);
}

namespace {

constexpr std::size_t kFspBody = 8;
constexpr std::size_t kAnchorBody = 18;
constexpr std::size_t kChildAnchorBody = 16;
constexpr std::size_t kFspgrBody = 16;

// Six bytes per table entry (a 2-byte id and a 4-byte value), plus each complex property's data.
// Two simple properties and one carrying 40 bytes give 3*6+40 = 58.
std::size_t foptBody(const ShapeRecord& s) {
    std::size_t n = 6 * s.properties.size();
    for (const Property& p : s.properties) {
        n += p.complex.size();
    }
    return n;
}

std::size_t anchorBody(const ShapeRecord& s) {
    // A group member has a ChildAnchor record (an 8-byte header and a 16-byte body) ahead of its
    // 18-byte ClientAnchor.
    return s.childAnchor ? kHeaderSize + kChildAnchorBody + kAnchorBody : kAnchorBody;
}

// Counts FSP, the anchor records, ClientData's header, the FOPT when there are properties, and the
// ClientTextbox header for a shape with text. shapeContainer does not write that ClientTextbox
// itself.
std::size_t containerBody(const ShapeRecord& s) {
    std::size_t n = kHeaderSize + kFspBody + kHeaderSize + anchorBody(s) + kHeaderSize;
    if (!s.properties.empty()) {
        n += kHeaderSize + foptBody(s);
    }
    if (s.hasText) {
        n += kHeaderSize;
    }
    return n;
}

}  // namespace

std::size_t shapeBytes(const ShapeRecord& shape) {
    return kHeaderSize + containerBody(shape);
}

// FSP, FOPT, the anchor and ClientData: the records of a shape after its container header
// (and, for a group, its FSPGR).
void shapeRecords(ByteBuffer& out, const ShapeRecord& s) {
    header(out, 2, s.shapeType, kFsp, kFspBody);
    out.u32(s.spid);
    out.u32(s.flags);
    if (!s.properties.empty()) {
        // Readers want the properties in ascending order of their id, flag bits aside.
        std::vector<Property> props = s.properties;
        std::stable_sort(props.begin(), props.end(), [](const Property& a, const Property& b) {
            return (a.id & 0x3FFF) < (b.id & 0x3FFF);
        });
        header(out, 3, static_cast<std::uint16_t>(props.size()), kFopt,
               static_cast<std::uint32_t>(foptBody(s)));
        for (const Property& p : props) {
            out.u16(p.id);
            out.u32(p.value);
        }
        // Complex data follows the table, in the table's order.
        for (const Property& p : props) {
            out.append(p.complex);
        }
    }
    if (s.childAnchor) {
        header(out, 0, 0, kChildAnchor, kChildAnchorBody);
        const ChildRect& r = *s.childAnchor;
        for (std::int32_t v : {r.left, r.top, r.right, r.bottom}) {
            out.i32(v);
        }
    }
    header(out, 0, 0, kClientAnchor, kAnchorBody);
    const CellAnchor& a = s.anchor;
    out.u16(0);  // move and size with cells
    for (std::uint16_t v : {a.col1, a.dx1, a.row1, a.dy1, a.col2, a.dx2, a.row2, a.dy2}) {
        out.u16(v);
    }
    header(out, 0, 0, kClientData, 0);
}

ByteBuffer shapeContainer(const ShapeRecord& s) {
    ByteBuffer out;
    header(out, 0xF, 0, kSpContainer, static_cast<std::uint32_t>(containerBody(s)));
    shapeRecords(out, s);
    return out;
}

// The SpgrContainer header, the group's SpContainer header, the FSPGR header and body, the group's
// own records, then its members.
std::size_t groupBytes(const ShapeRecord& group, std::size_t membersBytes) {
    return kHeaderSize + kHeaderSize + kHeaderSize + kFspgrBody + containerBody(group) +
           membersBytes;
}

ByteBuffer groupOpening(const ShapeRecord& group, const ChildRect& space,
                        std::size_t membersBytes) {
    ByteBuffer out;
    // The SpgrContainer's length excludes only its own header.
    header(out, 0xF, 0, kSpgrContainer,
           static_cast<std::uint32_t>(groupBytes(group, membersBytes) - kHeaderSize));
    header(out, 0xF, 0, kSpContainer,
           static_cast<std::uint32_t>(kHeaderSize + kFspgrBody + containerBody(group)));
    header(out, 1, 0, kFspgr, kFspgrBody);
    for (std::int32_t v : {space.left, space.top, space.right, space.bottom}) {
        out.i32(v);
    }
    shapeRecords(out, group);
    return out;
}

ByteBuffer clientTextbox() {
    ByteBuffer out;
    header(out, 0, 0, kClientTextbox, 0);
    return out;
}

ByteBuffer drawingHeader(std::uint16_t drawingId, std::uint32_t shapeCount, std::uint32_t lastSpid,
                         std::uint32_t patriarchSpid, std::size_t shapesBytes) {
    // The patriarch's SpContainer: its header, the FSPGR header and 16-byte body, and the FSP
    // header and body, 8+8+16+8+8 = 48 bytes.
    constexpr std::size_t kPatriarch = kHeaderSize + kHeaderSize + 16 + kHeaderSize + kFspBody;
    std::size_t spgrBody = kPatriarch + shapesBytes;
    std::size_t dgBody = kHeaderSize + 8 + kHeaderSize + spgrBody;
    ByteBuffer out;
    header(out, 0xF, 0, kDgContainer, static_cast<std::uint32_t>(dgBody));
    header(out, 0, drawingId, kFdg, 8);
    out.u32(shapeCount);
    out.u32(lastSpid);
    header(out, 0xF, 0, kSpgrContainer, static_cast<std::uint32_t>(spgrBody));
    header(out, 0xF, 0, kSpContainer, static_cast<std::uint32_t>(kPatriarch - kHeaderSize));
    header(out, 1, 0, kFspgr, 16);
    out.zeros(16);
    header(out, 2, 0, kFsp, kFspBody);
    out.u32(patriarchSpid);
    out.u32(kFlagGroup | kFlagPatriarch);
    return out;
}

ByteBuffer drawingGroup(std::uint32_t spidMax, const std::vector<Cluster>& clusters,
                        std::uint32_t shapesSaved, std::uint32_t drawingsSaved,
                        const ByteBuffer& bstore) {
    ByteBuffer fdgg;
    header(fdgg, 0, 0, kFdgg, static_cast<std::uint32_t>(16 + 8 * clusters.size()));
    fdgg.u32(spidMax);
    // The count written is one more than the clusters listed, so two drawings give 3.
    fdgg.u32(static_cast<std::uint32_t>(clusters.size() + 1));
    fdgg.u32(shapesSaved);
    fdgg.u32(drawingsSaved);
    for (const Cluster& c : clusters) {
        fdgg.u32(c.drawingId);
        fdgg.u32(c.spidsUsed);
    }
    ByteBuffer out;
    // The 8 is the container's header, so the buffer is allocated only once.
    out.reserve(8 + fdgg.size() + bstore.size());
    header(out, 0xF, 0, kDggContainer, static_cast<std::uint32_t>(fdgg.size() + bstore.size()));
    out.append(fdgg);
    out.append(bstore);
    return out;
}

}  // namespace orrindale::office::excel::art
