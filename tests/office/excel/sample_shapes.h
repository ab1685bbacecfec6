// Small pages of every shape kind, and tiny pictures in every format, for the workbook tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/shapes.h"

namespace orrindale::office::excel::testing {

enum class PictureFormat { Png, Jpeg, Bmp, Tiff, Wmf, Emf };

// A 4 x 3 picture in the given format (bitmaps through gdk-pixbuf, metafiles by hand).
Picture samplePicture(PictureFormat format);

TextRun run(std::string text, std::string font = "", double sizePt = 0, bool bold = false,
            bool italic = false, std::optional<Color> color = std::nullopt);
Shape textBox(Box box, std::vector<TextRun> runs, std::string align = "");
Shape autoShape(Geometry geometry, Box box, std::optional<Color> fill, std::optional<Color> line);
Shape line(Box box, Color color, double widthPt);
Shape picture(Box box, PictureFormat format);
// A rows x columns table whose cells read "r<row>c<col>"; `merge` joins the first two cells of
// the first row.
Shape table(Box box, int rows, int columns, bool merge);

ShapeClip page(std::vector<Shape> shapes);

}  // namespace orrindale::office::excel::testing
