// The BIFF8 record stream of a workbook: type, length, body; bodies longer than a record may hold
// continue in CONTINUE records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "office/excel/byte_buffer.h"

namespace orrindale::office::excel {

namespace rt {
inline constexpr std::uint16_t kBof = 0x0809;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kWindow1 = 0x003D;
inline constexpr std::uint16_t kDate1904 = 0x0022;
inline constexpr std::uint16_t kFont = 0x0031;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kStyle = 0x0293;
inline constexpr std::uint16_t kPalette = 0x0092;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kMsoDrawingGroup = 0x00EB;
inline constexpr std::uint16_t kMsoDrawing = 0x00EC;
inline constexpr std::uint16_t kObj = 0x005D;
inline constexpr std::uint16_t kTxo = 0x01B6;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kExtSst = 0x00FF;
inline constexpr std::uint16_t kDefaultRowHeight = 0x0225;
inline constexpr std::uint16_t kDefColWidth = 0x0055;
inline constexpr std::uint16_t kColInfo = 0x007D;
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kRow = 0x0208;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kWindow2 = 0x023E;
inline constexpr std::uint16_t kMergeCells = 0x00E5;
}  // namespace rt

// Largest record body a reader accepts.
inline constexpr std::size_t kMaxRecordBody = 8224;

class RecordStream {
  public:
    // Writes one record; a body longer than kMaxRecordBody continues in CONTINUE records.
    void record(std::uint16_t type, const ByteBuffer& body) { record(type, body.bytes()); }
    void record(std::uint16_t type, const std::vector<std::uint8_t>& body);
    // A text split over CONTINUE records, each piece opening with its own flag byte
    // (0x01: UTF-16LE), as TXO text is stored.
    void continuedText(const std::u16string& text);

    std::size_t size() const { return out_.size(); }
    void putU32(std::size_t at, std::uint32_t v) { out_.putU32(at, v); }
    std::vector<std::uint8_t> take() { return out_.take(); }

  private:
    void raw(std::uint16_t type, const std::uint8_t* body, std::size_t n);
    ByteBuffer out_;
};

}  // namespace orrindale::office::excel
