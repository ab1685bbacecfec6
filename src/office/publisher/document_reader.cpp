#include "office/publisher/document_reader.h"

#include <libmspub/libmspub.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <librevenge-stream/librevenge-stream.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "office/pictures/picture_conversion.h"
#include "office/publisher/font_metrics.h"
#include "office/publisher/group_nesting.h"
#include "office/publisher/metadata_free_stream.h"
#include "office/publisher/publisher1_reader.h"
#include "office/publisher/shape_painter.h"

namespace orrindale::office {

namespace {

#ifndef _WIN32
// Checks what libmspub cannot tell apart (a missing, unreadable, empty file or a folder) and
// reads the whole file. The open does not block, so a FIFO or device is refused by its type
// instead of stalling the read. libmspub seeks back and forth through a document: from memory
// that costs nothing, from a file stream a system call or two for every read.
ReadFailure readFile(const std::string& path, std::vector<unsigned char>& bytes,
                     std::string& detail) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return ReadFailure::Missing;
        }
        detail = std::strerror(error);
        return ReadFailure::Unreadable;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        detail = std::strerror(errno);
        return ReadFailure::Unreadable;
    }
    if (S_ISDIR(st.st_mode)) {
        return ReadFailure::Folder;
    }
    if (!S_ISREG(st.st_mode)) {
        detail = "not a regular file";
        return ReadFailure::Unreadable;
    }
    if (st.st_size == 0) {
        return ReadFailure::Empty;
    }
    // librevenge addresses its memory streams with 32-bit sizes; no Publisher file comes near.
    if (static_cast<unsigned long long>(st.st_size) >= UINT_MAX) {
        return ReadFailure::NotPublisher;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            detail = std::strerror(errno);
            return ReadFailure::Unreadable;
        }
        if (n == 0) {
            break;  // the file shrank while we read it: parse what is there
        }
        at += static_cast<std::size_t>(n);
    }
    bytes.resize(at);
    return ReadFailure::None;
}
#endif

// Publisher 1.0 wrote its own format, not a compound file: the whole file is the document.
std::vector<std::uint8_t> wholeInput(librevenge::RVNGInputStream& input) {
    std::vector<std::uint8_t> bytes;
    input.seek(0, librevenge::RVNG_SEEK_SET);
    while (!input.isEnd()) {
        unsigned long got = 0;
        const unsigned char* data = input.read(64 * 1024, got);
        if (data == nullptr || got == 0) {
            break;
        }
        bytes.insert(bytes.end(), data, data + got);
    }
    return bytes;
}

bool paint(librevenge::RVNGInputStream& input, ShapePainter& painter) {
    input.seek(0, librevenge::RVNG_SEEK_SET);
    return libmspub::MSPUBDocument::parse(&input, &painter);
}

// The painted pages, each story that runs through linked frames split between them. Only a
// document with such a chain opens fonts; a worker keeps them open for the next document.
std::vector<ShapeClip> pagesOf(ShapePainter& painter) {
    std::vector<ShapeClip> pages = painter.takePages();
    if (!painter.linkedFrames().empty()) {
        thread_local const std::unique_ptr<TextMetrics> metrics = MakeFontMetrics(FontFolders());
        LayOutLinkedFrames(pages, painter.linkedFrames(), *metrics);
    }
    return pages;
}

}  // namespace

ShapeDocument PlacePaintedPages(std::vector<ShapeClip> painted,
                                const std::optional<PageLayout>& layout) {
    ShapeDocument document;
    if (!layout) {
        document.pages = std::move(painted);
        return document;
    }
    const auto withShapes = static_cast<std::size_t>(
        std::count(layout->hasShapes.begin(), layout->hasShapes.end(), true));
    if (withShapes != painted.size() && !painted.empty()) {
        document.pages = std::move(painted);
        return document;
    }
    double width = layout->pageWidthPt, height = layout->pageHeightPt;
    if (!painted.empty()) {
        width = painted.front().pageWidthPt;
        height = painted.front().pageHeightPt;
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < layout->hasShapes.size(); ++i) {
        ShapeClip page;
        if (layout->hasShapes[i] && next < painted.size()) {
            page = std::move(painted[next++]);
        } else {
            page.pageWidthPt = width;
            page.pageHeightPt = height;
        }
        if (layout->hiddenPainted != i) {
            document.pages.push_back(std::move(page));
        }
    }
    return document;
}

#ifndef _WIN32
ReadResult ReadPublisherFile(const std::string& path) {
    ReadResult result;
    std::vector<unsigned char> bytes;
    result.failure = readFile(path, bytes, result.detail);
    if (result.failure != ReadFailure::None) {
        return result;
    }
    // The converters the document's pictures will need load while libmspub parses.
    const PicturesToConvert pictures = PicturesToConvertIn(bytes);
    if (pictures.gif) {
        PreparePictureConversion(true);
    }
    if (pictures.other) {
        PreparePictureConversion(false);
    }
    librevenge::RVNGStringStream input(bytes.data(), static_cast<unsigned>(bytes.size()));
    return ReadPublisherInput(input);
}
#endif

ReadResult ReadPublisherInput(librevenge::RVNGInputStream& input) {
    ReadResult result;
    if (!libmspub::MSPUBDocument::isSupported(&input)) {
        // libmspub reads no Publisher 1.0 document; this program does, beside it.
        const std::vector<std::uint8_t> bytes = wholeInput(input);
        if (!IsPublisher1Document(bytes.data(), bytes.size())) {
            result.failure = ReadFailure::NotPublisher;
            return result;
        }
        ShapePainter painter;
        if (!PaintPublisher1Document(bytes, painter)) {
            result.failure = ReadFailure::OldVersion;
            return result;
        }
        result.document.pages = painter.takePages();
        result.document.version = "1.0";
        return result;
    }
    // Counted first: libmspub would walk such groups to the end of its stack.
    if (GroupNestingDepth(input) >= static_cast<std::size_t>(kMaxShapeNesting)) {
        result.failure = ReadFailure::TooDeep;
        return result;
    }
    std::vector<ShapeClip> pages;
    bool parsed = false;
    {
        ShapePainter painter;
        parsed = paint(input, painter);
        pages = pagesOf(painter);
    }
    if (!parsed) {
        // A malformed document-properties stream stops libmspub before the pages.
        MetadataFreeStream withoutMetadata(input);
        ShapePainter painter;
        parsed = paint(withoutMetadata, painter);
        pages = pagesOf(painter);
    }
    if (!parsed) {
        result.failure = ReadFailure::NotPublisher;
        return result;
    }
    input.seek(0, librevenge::RVNG_SEEK_SET);
    result.document = PlacePaintedPages(std::move(pages), ReadPageLayout(input));
    input.seek(0, librevenge::RVNG_SEEK_SET);
    result.document.version = ReadPublisherVersion(input);
    return result;
}

}  // namespace orrindale::office
