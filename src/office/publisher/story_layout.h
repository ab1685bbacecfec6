// Splits a story between the linked text frames it runs through.
//
// Publisher 2002 and later (and 98/2000) do not store where a story breaks between its frames:
// Publisher lays the text out again whenever it opens a document. libmspub paints the story in
// the chain's head frame and names each frame with the frame the story continues in; this lays
// the story out line by line in each frame's room (its size less its margins, in its columns,
// with the paragraphs' indents and spacing and the fonts' advances), gives each frame the lines
// that fit and the last frame all that remains. Lines break only after a space or a tab, so no
// word is ever cut between two frames, and the frames' shares together are the story, once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/shapes.h"

namespace orrindale::office {

// Widths and heights of text set in a run's font at its size, in points.
class TextMetrics {
  public:
    virtual ~TextMetrics() = default;
    virtual double advance(const TextRun& run, char32_t c) = 0;
    // The distance between two lines set single-spaced.
    virtual double lineHeight(const TextRun& run) = 0;
};

// What of a paragraph's format the painted paragraph does not keep, but its lines depend on.
struct ParagraphLayout {
    double lineSpacing = 1.0;  // times single spacing, unless lineHeightPt is set
    double lineHeightPt = 0;   // a fixed distance between lines
    double leftPt = 0, rightPt = 0, firstLinePt = 0;
};

// One text frame of a chain as the reader painted it, and where its shape ended up.
struct LinkedFrame {
    std::string name, next;  // its own name and that of the frame the story continues in
    Box box;                 // unturned
    Insets insets;
    int columns = 1;
    double columnGapPt = 0;
    std::vector<ParagraphLayout> paragraphs;  // the head frame's, one per story paragraph
    std::optional<std::size_t> page;          // unset: its shape was not kept
    std::vector<std::size_t> path;            // index on the page, then within its groups
};

// The room for text inside one frame.
struct FrameRoom {
    double columnWidthPt = 0, heightPt = 0;
    int columns = 1;
    double columnGapPt = 0;
    // What the text wraps around: the shapes in front of the frame, each grown by its wrap
    // distance, in points from the top left corner of the frame's text area. A line gets the
    // widest stretch of its column beside them, or goes below them where its first word does
    // not fit there.
    std::vector<Box> keepOut;
};
FrameRoom RoomOf(const LinkedFrame& frame);

// A place in a story: a paragraph, a run in it and a byte in the run's text. A paragraph's end
// is the start of the next paragraph.
struct StoryPosition {
    std::size_t paragraph = 0, run = 0, byte = 0;
    auto operator<=>(const StoryPosition&) const = default;
};

// One line as laid out: its text is [begin, end); frame and column say where it went.
struct LaidLine {
    StoryPosition begin, end;
    double widthPt = 0;   // the advance of its text, spaces at its end left out
    double heightPt = 0;  // the distance to the next line, space before the paragraph included
    std::size_t frame = 0;
    int column = 0;
    double topPt = 0;               // from the top of the frame's text area
    double leftPt = 0, roomPt = 0;  // the stretch it was set in, from the column's left
};

// Lays the story out through the frames' rooms. Every line of the story is returned; the lines
// past the rooms of all frames but the last are in the last frame.
std::vector<LaidLine> LayOutStory(const std::vector<Paragraph>& story,
                                  const std::vector<ParagraphLayout>& layouts,
                                  const std::vector<FrameRoom>& rooms, TextMetrics& metrics);

// The story cut where each frame's lines end: one list of paragraphs per frame. A paragraph
// cut in two keeps its format in both parts, its space before in the first only and its space
// after in the second only.
std::vector<std::vector<Paragraph>> SplitStory(const std::vector<Paragraph>& story,
                                               const std::vector<ParagraphLayout>& layouts,
                                               const std::vector<FrameRoom>& rooms,
                                               TextMetrics& metrics);

// Publisher's distance between a shape and the text wrapped around it: 0.04 inch.
inline constexpr double kWrapDistancePt = 2.88;

// The boxes the text of `frame` wraps around, for its room: every picture and drawn shape with
// an area that lies on the frame's page in front of it (painted after it) and meets its text
// area, and each member of a group holding one, grown by kWrapDistancePt.
std::vector<Box> WrappedAround(const ShapeClip& page, const LinkedFrame& frame);

// Gives each frame of every chain its share of the story its head frame holds. A frame whose
// shape was not kept, or that holds text of its own, ends its chain there.
void LayOutLinkedFrames(std::vector<ShapeClip>& pages, const std::vector<LinkedFrame>& frames,
                        TextMetrics& metrics);

}  // namespace orrindale::office
