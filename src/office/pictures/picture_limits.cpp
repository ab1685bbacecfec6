#include "office/pictures/picture_conversion.h"

namespace orrindale::office {

namespace {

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

std::string TooManyPixelsProblem(int width, int height, const PictureLimits& limits) {
    return "its " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels are more than the " + withThousands(limits.maxDecodedPixels) +
           " this program converts";
}

}  // namespace orrindale::office
