// A build without FreeType (the Windows cross-build for now): every font's metrics estimated.
#include "office/publisher/font_metrics.h"

namespace orrindale::office {

std::unique_ptr<TextMetrics> MakeFontMetrics(std::vector<std::filesystem::path>) {
    return std::make_unique<EstimatedMetrics>();
}

bool FontFilesRead() {
    return false;
}

}  // namespace orrindale::office
