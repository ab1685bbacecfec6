#pragma once

#include <filesystem>
#include <istream>
#include <stdexcept>

#include "document.h"

// Reads a document from a small line-based text description:
//
//   # comment                       blank lines and lines starting with # are ignored
//   page-size 8.5in 11in            once, before the first page (default: US Letter)
//   layout publisher-2.0            once, before the first page: the Publisher 2.0 layout
//                                   (default: Publisher 97's); publisher-95 Publisher 95's;
//                                   publisher-1.0 writes Publisher 1.0's own format (no
//                                   pictures, groups, tables or linked text)
//   page                            starts the next page
//   master                          starts the master page, whose shapes show behind those
//                                   of every page (once, anywhere among the pages)
//   text X Y W H [fill C] [border W C]
//     p [size=PT] [bold] [italic] [underline] [color=C] [date=N]: paragraph text, where
//       {page} is a page number field and {date} a date or time field written in format N
//   end
//   table X Y W H COLS ROWS [fill C] [border W C]   equal cells (not in publisher-1.0)
//     p ...: a cell's text, one line per cell, row by row
//   end
//   linked-text X Y W H             a frame continuing the story of the text box before it
//     p ...: its own share of that story
//   end
//   rect X Y W H [fill C] [border W C]
//   ellipse X Y W H [fill C] [border W C]
//   line X1 Y1 X2 Y2 [border W C]
//   picture X Y W H [border W C] file PATH        a metafile, PATH relative to the description
//   picture X Y W H [fill C] [border W C] bitmap PW PH   a PW x PH pixel BMP: its first row in
//                                                    colour C, the rest blank (a few bytes)
//   picture X Y W H [border W C] [canvas CW CH]   a drawing, in canvas units (default 1000 1000):
//     rect x y w h C | ellipse x y w h C | polygon C x1 y1 x2 y2 x3 y3 ...
//   end
//   group [depth=N]                 N nested groups (default 1), closed by one `end`
//   end
//
// Lengths take a unit: in, pt, mm, cm (no unit means points). Colours are #rrggbb.
namespace orrindale::pubwriter {

class DescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `source` names the description in messages; `baseFolder` resolves picture files.
Document parseDescription(std::istream& in, const std::string& source,
                          const std::filesystem::path& baseFolder);
Document readDescriptionFile(const std::filesystem::path& path);

}  // namespace orrindale::pubwriter
