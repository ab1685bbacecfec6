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

// Where in a column a line between top and bottom may go: the widest stretch no kept-out box
// meets (from the column's left), and the lowest bottom of the boxes that meet the column
// there (0 where none does).
struct FreeStretch {
    double leftPt = 0, widthPt = 0, below = 0;
};

FreeStretch freeStretch(const FrameRoom& room, int column, double top, double bottom) {
    const double width = room.columnWidthPt;
    const double left = column * (width + std::max(0.0, room.columnGapPt));
    std::vector<std::pair<double, double>> taken;  // from the column's left
    FreeStretch free;
    for (const Box& box : room.keepOut) {
        const double from = std::max(0.0, box.x - left);
        const double to = std::min(width, box.x + box.width - left);
        if (box.y < bottom && box.y + box.height > top && from < to) {
            taken.emplace_back(from, to);
            free.below = std::max(free.below, box.y + box.height);
        }
    }
    std::sort(taken.begin(), taken.end());
    double x = 0;
    for (const auto& [from, to] : taken) {
        if (from - x > free.widthPt) {
            free.leftPt = x;
            free.widthPt = from - x;
        }
        x = std::max(x, to);
    }
    if (width - x > free.widthPt) {
        free.leftPt = x;
        free.widthPt = width - x;
    }
    return free;
}

}  // namespace

FrameRoom RoomOf(const LinkedFrame& frame) {
    FrameRoom room;
    room.columns = std::clamp(frame.columns, 1, kMostColumns);
    const double gap = std::max(0.0, frame.columnGapPt);
    const double width = frame.box.width - frame.insets.left - frame.insets.right;
    room.columnWidthPt = std::max(0.0, (width - gap * (room.columns - 1)) / room.columns);
    room.heightPt = std::max(0.0, frame.box.height - frame.insets.top - frame.insets.bottom);
    room.columnGapPt = gap;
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
        const double before = paragraphStart && y > 0 ? story[paragraph].spaceBeforePt : 0;

        // The stretch of the column the line is set in: all of it, or the widest part beside
        // the shapes the text wraps around, judged by the height of the line's first letter.
        const double firstHeight =
            layout.lineHeightPt > 0 ? layout.lineHeightPt : units[i].heightPt * layout.lineSpacing;
        const FreeStretch free = freeStretch(room, column, y + before, y + before + firstHeight);
        const double limit = free.widthPt - indent - layout.rightPt;

        // The longest run of units from i that fits the width, broken after a space or tab; a
        // word wider than the whole line stays whole on a line of its own.
        double x = 0, inked = 0;
        std::size_t breakAt = units.size();
        double inkedAtBreak = 0;
        bool overflows = false;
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
                if (x + unit.widthPt > limit) {
                    if (breakAt < units.size()) {
                        j = breakAt;
                        inked = inkedAtBreak;
                        break;
                    }
                    overflows = true;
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
        if (free.below > y + before && (overflows || free.widthPt <= 0)) {
            // Beside the shapes there is no room for the first word: below them.
            y = free.below - before;
            continue;
        }

        double height = 0;
        for (std::size_t k = i; k < j; ++k) {
            height = std::max(height, units[k].heightPt);
        }
        height = layout.lineHeightPt > 0 ? layout.lineHeightPt : height * layout.lineSpacing;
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
        line.topPt = y + before;
        line.leftPt = free.leftPt;
        line.roomPt = free.widthPt;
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

// Whether text wraps around the shape: pictures, drawn shapes that show, and groups holding
// either. Text boxes, tables and lines do not take text away.
bool wrapsText(const Shape& shape) {
    if (shape.type == ShapeType::Group) {
        return std::any_of(shape.children.begin(), shape.children.end(), wrapsText);
    }
    if (shape.picture) {
        return true;
    }
    return shape.type != ShapeType::TextBox && shape.type != ShapeType::Line &&
           shape.geometry != Geometry::Line && !shape.table && shape.paragraphs.empty() &&
           (shape.fill || shape.line);
}

Box normalised(Box box) {
    if (box.width < 0) {
        box.x += box.width;
        box.width = -box.width;
    }
    if (box.height < 0) {
        box.y += box.height;
        box.height = -box.height;
    }
    return box;
}

}  // namespace

std::vector<Box> WrappedAround(const ShapeClip& page, const LinkedFrame& frame) {
    std::vector<Box> boxes;
    if (frame.path.empty()) {
        return boxes;
    }
    const double left = frame.box.x + frame.insets.left, top = frame.box.y + frame.insets.top;
    const double right = frame.box.x + frame.box.width - frame.insets.right;
    const double bottom = frame.box.y + frame.box.height - frame.insets.bottom;
    const auto keepOut = [&](const Shape& shape) {
        const Box box = normalised(shape.box);
        if (!std::isfinite(box.x + box.y + box.width + box.height) || box.width <= 0 ||
            box.height <= 0) {
            return;
        }
        const Box grown{box.x - kWrapDistancePt - left, box.y - kWrapDistancePt - top,
                        box.width + 2 * kWrapDistancePt, box.height + 2 * kWrapDistancePt};
        if (grown.x < right - left && grown.x + grown.width > 0 && grown.y < bottom - top &&
            grown.y + grown.height > 0) {
            boxes.push_back(grown);
        }
    };
    for (std::size_t k = frame.path.front() + 1; k < page.shapes.size(); ++k) {
        const Shape& shape = page.shapes[k];
        if (!wrapsText(shape)) {
            continue;
        }
        if (shape.type != ShapeType::Group) {
            keepOut(shape);
            continue;
        }
        // Each member by itself (a page border's strips leave the page between them free), the
        // caption beside a picture as well.
        std::vector<const Shape*> members{&shape};
        while (!members.empty()) {
            const Shape* member = members.back();
            members.pop_back();
            if (member->type == ShapeType::Group) {
                for (const Shape& child : member->children) {
                    members.push_back(&child);
                }
            } else if (member->type != ShapeType::Line && member->geometry != Geometry::Line) {
                keepOut(*member);
            }
        }
    }
    return boxes;
}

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
        const auto roomOf = [&](std::size_t k) {
            const LinkedFrame& frame = frames[k];
            FrameRoom room = RoomOf(frame);
            room.keepOut = WrappedAround(pages[*frame.page], frame);
            // A master page's frame is laid out on the master, around the master's own shapes:
            // a box counts only where every page showing the frame has it, so no page's own
            // shapes change the master's text.
            for (const std::size_t copy : byName[frame.name]) {
                if (copy == k || !frames[copy].page || frames[copy].page == frame.page) {
                    continue;
                }
                const std::vector<Box> there =
                    WrappedAround(pages[*frames[copy].page], frames[copy]);
                std::erase_if(room.keepOut, [&](const Box& box) {
                    return std::none_of(there.begin(), there.end(), [&](const Box& other) {
                        return std::abs(box.x - other.x) < 0.01 &&
                               std::abs(box.y - other.y) < 0.01 &&
                               std::abs(box.width - other.width) < 0.01 &&
                               std::abs(box.height - other.height) < 0.01;
                    });
                });
            }
            return room;
        };
        std::vector<FrameRoom> rooms{roomOf(head)};
        for (std::optional<std::size_t> at = nextOf(head); at; at = nextOf(*at)) {
            Shape* shape = shapeAt(pages, frames[*at]);
            if (shape == nullptr || shape->table || !shape->paragraphs.empty() ||
                std::find(shapes.begin(), shapes.end(), shape) != shapes.end()) {
                break;
            }
            used.insert(*at);
            shapes.push_back(shape);
            rooms.push_back(roomOf(*at));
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
