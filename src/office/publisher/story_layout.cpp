#include "office/publisher/story_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "base/utf8.h"

namespace orrindale::office {
namespace {

// Publisher's default tab stops: every half inch from the paragraph's left indent.
constexpr double kTabStopPt = 36.0;
constexpr int kMostColumns = 63;

// One character of a story, or the end of a paragraph.
struct Unit {
    enum class Kind { Letter, Space, Tab, LineBreak, ParagraphEnd };
    Kind kind = Kind::Letter;
    StoryPosition position;
    double widthPt = 0;
    double heightPt = 0;  // single spacing in its run's font
};

char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    if (length == 1) {
        return byte(0);
    }
    char32_t c = byte(0) & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (byte(k) & 0x3Fu);
    }
    return c;
}

std::vector<Unit> unitsOf(const std::vector<Paragraph>& story, TextMetrics& metrics) {
    std::vector<Unit> units;
    for (std::size_t p = 0; p < story.size(); ++p) {
        const std::vector<TextRun>& runs = story[p].runs;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const std::string& text = runs[r].text;
            const double height = metrics.lineHeight(runs[r]);
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(text, at));
                const char32_t c =
                    Utf8SequenceLength(text, at) == 0 ? U'\uFFFD' : decode(text, at, length);
                Unit unit;
                unit.position = StoryPosition{p, r, at};
                unit.heightPt = height;
                if (c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\v') {
                    unit.kind = Unit::Kind::LineBreak;
                } else if (c == U'\t') {
                    unit.kind = Unit::Kind::Tab;
                } else {
                    unit.kind = c == U' ' ? Unit::Kind::Space : Unit::Kind::Letter;
                    unit.widthPt = metrics.advance(runs[r], c);
                }
                units.push_back(unit);
                at += length;
            }
        }
        Unit end;
        end.kind = Unit::Kind::ParagraphEnd;
        end.position = StoryPosition{p, runs.size(), 0};
        end.heightPt = metrics.lineHeight(runs.empty() ? TextRun{} : runs.back());
        units.push_back(end);
    }
    return units;
}

bool breaksAfter(Unit::Kind kind) {
    return kind == Unit::Kind::Space || kind == Unit::Kind::Tab;
}

}  // namespace

FrameRoom RoomOf(const LinkedFrame& frame) {
    FrameRoom room;
    room.columns = std::clamp(frame.columns, 1, kMostColumns);
    const double gap = std::max(0.0, frame.columnGapPt);
    const double width = frame.box.width - frame.insets.left - frame.insets.right;
    room.columnWidthPt = std::max(0.0, (width - gap * (room.columns - 1)) / room.columns);
    room.heightPt = std::max(0.0, frame.box.height - frame.insets.top - frame.insets.bottom);
    return room;
}

std::vector<LaidLine> LayOutStory(const std::vector<Paragraph>& story,
                                  const std::vector<ParagraphLayout>& layouts,
                                  const std::vector<FrameRoom>& rooms, TextMetrics& metrics) {
    std::vector<LaidLine> lines;
    if (rooms.empty()) {
        return lines;
    }
    const std::vector<Unit> units = unitsOf(story, metrics);
    const StoryPosition storyEnd{story.size(), 0, 0};
    const auto layoutOf = [&](std::size_t paragraph) {
        return paragraph < layouts.size() ? layouts[paragraph] : ParagraphLayout{};
    };
    const std::size_t last = rooms.size() - 1;
    std::size_t frame = 0;
    int column = 0;
    double y = 0;
    std::size_t i = 0;
    while (i < units.size()) {
        const FrameRoom& room = rooms[frame];
        const std::size_t paragraph = units[i].position.paragraph;
        const ParagraphLayout layout = layoutOf(paragraph);
        const bool paragraphStart = i == 0 || units[i - 1].kind == Unit::Kind::ParagraphEnd;
        const double indent = layout.leftPt + (paragraphStart ? layout.firstLinePt : 0);
        const double limit = room.columnWidthPt - indent - layout.rightPt;

        // The longest run of units from i that fits the width, broken after a space or tab; a
        // word wider than the whole line stays whole on a line of its own.
        double x = 0, inked = 0;
        std::size_t breakAt = units.size();
        double inkedAtBreak = 0;
        std::size_t j = i;
        while (j < units.size()) {
            const Unit& unit = units[j];
            if (unit.kind == Unit::Kind::ParagraphEnd || unit.kind == Unit::Kind::LineBreak) {
                ++j;
                breakAt = units.size();
                break;
            }
            if (unit.kind == Unit::Kind::Tab) {
                x = (std::floor((indent + x) / kTabStopPt + 1e-9) + 1) * kTabStopPt - indent;
            } else if (unit.kind == Unit::Kind::Letter) {
                if (x + unit.widthPt > limit && breakAt < units.size()) {
                    j = breakAt;
                    inked = inkedAtBreak;
                    break;
                }
                x += unit.widthPt;
                inked = x;
            } else {
                x += unit.widthPt;  // a space at the end of a line may hang past it
            }
            ++j;
            if (breaksAfter(unit.kind)) {
                breakAt = j;
                inkedAtBreak = inked;
            }
        }

        double height = 0;
        for (std::size_t k = i; k < j; ++k) {
            height = std::max(height, units[k].heightPt);
        }
        height = layout.lineHeightPt > 0 ? layout.lineHeightPt : height * layout.lineSpacing;
        const double before = paragraphStart && y > 0 ? story[paragraph].spaceBeforePt : 0;
        if (frame < last && y + before + height > room.heightPt + 1e-6) {
            // The line goes to the next column, or to the next frame; one too high for an empty
            // column is shown in none of them, as Publisher does.
            if (++column >= room.columns) {
                ++frame;
                column = 0;
            }
            y = 0;
            continue;
        }
        LaidLine line;
        line.begin = units[i].position;
        line.end = j < units.size() ? units[j].position : storyEnd;
        line.widthPt = inked;
        line.heightPt = before + height;
        line.frame = frame;
        line.column = column;
        lines.push_back(line);
        y += before + height;
        if (units[j - 1].kind == Unit::Kind::ParagraphEnd) {
            y += story[paragraph].spaceAfterPt;
        }
        i = j;
    }
    return lines;
}

namespace {

// The part [from, to) of a story, as paragraphs.
std::vector<Paragraph> partOf(const std::vector<Paragraph>& story, const StoryPosition& from,
                              const StoryPosition& to) {
    std::vector<Paragraph> part;
    for (std::size_t p = from.paragraph; p < story.size(); ++p) {
        const StoryPosition start{p, 0, 0}, end{p + 1, 0, 0};
        if (!(start < to)) {
            break;
        }
        const Paragraph& whole = story[p];
        if (!(start < from) && !(to < end)) {
            part.push_back(whole);
            continue;
        }
        Paragraph piece = whole;
        piece.runs.clear();
        for (std::size_t r = 0; r < whole.runs.size(); ++r) {
            const std::string& text = whole.runs[r].text;
            const StoryPosition runStart{p, r, 0}, runEnd{p, r, text.size()};
            const std::size_t a = runStart < from ? (from.run == r ? from.byte : text.size()) : 0;
            const std::size_t b =
                to < runEnd ? (to.run == r && to.paragraph == p ? to.byte : 0) : text.size();
            if (a < b) {
                piece.runs.push_back(whole.runs[r]);
                piece.runs.back().text = text.substr(a, b - a);
            }
        }
        if (start < from) {
            piece.spaceBeforePt = 0;  // the paragraph began in an earlier frame
        }
        if (to < end) {
            piece.spaceAfterPt = 0;  // and goes on in a later one
        }
        part.push_back(std::move(piece));
    }
    return part;
}

}  // namespace

std::vector<std::vector<Paragraph>> SplitStory(const std::vector<Paragraph>& story,
                                               const std::vector<ParagraphLayout>& layouts,
                                               const std::vector<FrameRoom>& rooms,
                                               TextMetrics& metrics) {
    std::vector<std::vector<Paragraph>> shares(rooms.size());
    if (rooms.empty()) {
        return shares;
    }
    const std::vector<LaidLine> lines = LayOutStory(story, layouts, rooms, metrics);
    std::vector<StoryPosition> cuts(rooms.size(), StoryPosition{});
    for (const LaidLine& line : lines) {
        cuts[line.frame] = line.end;
    }
    StoryPosition from{};
    for (std::size_t k = 0; k < rooms.size(); ++k) {
        const StoryPosition to =
            k + 1 < rooms.size() ? std::max(from, cuts[k]) : StoryPosition{story.size(), 0, 0};
        shares[k] = partOf(story, from, to);
        from = to;
    }
    return shares;
}

namespace {

Shape* shapeAt(std::vector<ShapeClip>& pages, const LinkedFrame& frame) {
    if (!frame.page || *frame.page >= pages.size() || frame.path.empty()) {
        return nullptr;
    }
    std::vector<Shape>* level = &pages[*frame.page].shapes;
    Shape* shape = nullptr;
    for (const std::size_t index : frame.path) {
        if (index >= level->size()) {
            return nullptr;
        }
        shape = &(*level)[index];
        level = &shape->children;
    }
    return shape;
}

}  // namespace

void LayOutLinkedFrames(std::vector<ShapeClip>& pages, const std::vector<LinkedFrame>& frames,
                        TextMetrics& metrics) {
    // A master page's chain is drawn once on every page that shows it, under the same names:
    // each copy continues on its own page.
    std::map<std::string, std::vector<std::size_t>> byName;
    std::set<std::string> continued;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (!frames[k].name.empty()) {
            byName[frames[k].name].push_back(k);
        }
        if (!frames[k].next.empty()) {
            continued.insert(frames[k].next);
        }
    }
    std::set<std::size_t> used;  // frames of a chain already laid out
    // The frame named `name` that continues `from`: the one on the same page, else the first
    // one not yet taken.
    const auto nextOf = [&](std::size_t from) -> std::optional<std::size_t> {
        const auto named = byName.find(frames[from].next);
        if (named == byName.end()) {
            return std::nullopt;
        }
        std::optional<std::size_t> free;
        for (const std::size_t k : named->second) {
            if (used.count(k) != 0) {
                continue;
            }
            if (frames[k].page == frames[from].page) {
                return k;
            }
            free = free ? free : std::optional<std::size_t>(k);
        }
        return free;
    };
    for (std::size_t head = 0; head < frames.size(); ++head) {
        if (frames[head].name.empty() || continued.count(frames[head].name) != 0 ||
            used.count(head) != 0) {
            continue;
        }
        Shape* headShape = shapeAt(pages, frames[head]);
        if (headShape == nullptr || headShape->table) {
            continue;
        }
        used.insert(head);
        std::vector<Shape*> shapes{headShape};
        std::vector<FrameRoom> rooms{RoomOf(frames[head])};
        for (std::optional<std::size_t> at = nextOf(head); at; at = nextOf(*at)) {
            Shape* shape = shapeAt(pages, frames[*at]);
            if (shape == nullptr || shape->table || !shape->paragraphs.empty() ||
                std::find(shapes.begin(), shapes.end(), shape) != shapes.end()) {
                break;
            }
            used.insert(*at);
            shapes.push_back(shape);
            rooms.push_back(RoomOf(frames[*at]));
        }
        if (shapes.size() < 2) {
            continue;
        }
        const std::vector<Paragraph> story = std::move(headShape->paragraphs);
        std::vector<std::vector<Paragraph>> shares =
            SplitStory(story, frames[head].paragraphs, rooms, metrics);
        for (std::size_t k = 0; k < shapes.size(); ++k) {
            shapes[k]->paragraphs = std::move(shares[k]);
        }
    }
}

}  // namespace orrindale::office
