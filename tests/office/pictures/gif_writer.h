// GIFs for tests, written with giflib's own encoder.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <vector>

namespace orrindale::office::gif_fixture {

// A GIF written with giflib's own encoder: a screen, then images, each with its place, its
// colour indexes row by row, and optionally its own colours, transparent index or interlacing.
struct Frame {
    // The frame's place on the screen and its size. indexes are read as width * height entries,
    // row after row.
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<GifPixelType> indexes;
    std::vector<GifColorType> localColors;
    // Any value other than NO_TRANSPARENT_COLOR adds a graphics control extension naming this
    // transparent index.
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlaced = false;
};

// giflib's output callback: the bytes go onto the vector passed to EGifOpen as UserData.
inline int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Rounds the colour count up to a power of two, starting at 2, and pads with black. Five colours
// become 8 entries.
inline ColorMapObject* colorMap(const std::vector<GifColorType>& colors) {
    int size = 2;
    while (size < static_cast<int>(colors.size())) {
        size *= 2;
    }
    std::vector<GifColorType> padded = colors;
    padded.resize(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    return GifMakeMapObject(size, padded.data());
}

inline std::vector<std::uint8_t> writeGif(int screenWidth, int screenHeight,
                                          const std::vector<GifColorType>& colors,
                                          const std::vector<Frame>& frames) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    // GIF89a, needed for the graphics control extension.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = colorMap(colors);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global);
    GifFreeMapObject(global);
    for (const Frame& f : frames) {
        if (f.transparent != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock control{};
            control.TransparentColor = f.transparent;
            GifByteType block[4];
            const std::size_t length = EGifGCBToExtension(&control, block);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
        }
        // nullptr means the frame has no colours of its own and uses the screen's.
        ColorMapObject* local = f.localColors.empty() ? nullptr : colorMap(f.localColors);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
        GifFreeMapObject(local);
        // giflib takes an interlaced image's rows in the order they are sent.
        std::vector<int> rows;
        // Rows are sent in the GIF interlace order: every eighth row from 0, every eighth from 4,
        // every fourth from 2, then every second from 1.
        if (f.interlaced) {
            for (int pass = 0; pass < 4; ++pass) {
                static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
                for (int y = kStart[pass]; y < f.height; y += kStep[pass]) {
                    rows.push_back(y);
                }
            }
        } else {
            for (int y = 0; y < f.height; ++y) {
                rows.push_back(y);
            }
        }
        for (int y : rows) {
            // One row of the frame: indexes y * width up to (y + 1) * width.
            std::vector<GifPixelType> line(f.indexes.begin() + y * f.width,
                                           f.indexes.begin() + (y + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // out holds the complete GIF only after closing, which writes the remaining data and the
    // trailer.
    EGifCloseFile(gif, &error);
    return out;
}

// Pixel i gets index (i * 7 + i / width) % colors, so neighbours differ and rows shift. Width 4
// with 5 colours gives 0, 2, 4, 1 for the first row.
inline Frame fullFrame(int width, int height, int colors) {
    Frame f;
    f.width = width;
    f.height = height;
    for (int i = 0; i < width * height; ++i) {
        f.indexes.push_back(static_cast<GifPixelType>((i * 7 + i / width) % colors));
    }
    return f;
}

// Five colours for the screen.
inline const std::vector<GifColorType> kColors = {
    {255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {250, 250, 250}, {17, 34, 51}};

}  // namespace orrindale::office::gif_fixture
