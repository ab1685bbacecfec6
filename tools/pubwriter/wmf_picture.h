#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "document.h"

// A small Windows Metafile drawing: filled rectangles, ellipses and polygons on a canvas of
// logical units, enough for the pictures in test documents and samples.
namespace orrindale::pubwriter {

class WmfPicture {
  public:
    // `unitsPerInch` sets the picture's natural size (width / unitsPerInch inches wide).
    WmfPicture(int width, int height, int unitsPerInch = 1000);

    void fillRectangle(int left, int top, int width, int height, Color color);
    void fillEllipse(int left, int top, int width, int height, Color color);
    void fillPolygon(const std::vector<std::pair<int, int>>& points, Color color);

    // The finished metafile, placeable header first.
    std::vector<std::uint8_t> bytes() const;

  private:
    void brushRecord(Color color);
    void record(std::uint16_t function, const std::vector<std::int16_t>& parameters);

    int width_;
    int height_;
    int unitsPerInch_;
    std::vector<std::uint8_t> records_;
    std::uint32_t largestRecordWords_ = 0;
};

}  // namespace orrindale::pubwriter
