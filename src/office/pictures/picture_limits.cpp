/*
 * Turns a picture's crop fractions into the pixel rectangle that stays, and words the problem for
 * a picture with more pixels than the limits allow.
 */
#include "office/pictures/picture_conversion.h"

#include <algorithm>
#include <cmath>

namespace orrindale::office {

namespace {

// A comma goes before each digit that has a multiple of three digits after it, never before the
// first: 1234567 gives 1,234,567, and 999 stays 999.
std::string withThousands(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

}  // namespace

std::optional<PixelRect> CroppedPixels(int width, int height, const PictureCrop& crop) {
    const auto cut = [](double fraction, int size) {
        return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * size));
    };
    PixelRect kept;
    kept.x = cut(crop.left, width);
    kept.y = cut(crop.top, height);
    kept.width = width - kept.x - cut(crop.right, width);
    kept.height = height - kept.y - cut(crop.bottom, height);
    // Crops that meet or cross leave nothing: a left of 0.6 and a right of 0.5 on 10 pixels cut 6
    // and 5, leaving a width of -1, so there is no rectangle.
    if (kept.width <= 0 || kept.height <= 0) {
        return std::nullopt;
    }
    return kept;
}

std::string TooManyPixelsProblem(int width, int height, const PictureLimits& limits) {
    return "its " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels are more than the " + withThousands(limits.maxDecodedPixels) +
           " this program converts";
}

}  // namespace orrindale::office
