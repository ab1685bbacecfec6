#include "conversion/batch_targets.h"

namespace orrindale {

std::string BuildTargetPath(ImportOption import, SaveOption save, const std::string& chosenFolder,
                            const std::string& sourcePath, PathStyle style) {
    const std::string folder =
        save == SaveOption::ChosenFolder ? chosenFolder : GetParentFolder(sourcePath, style);
    const std::string name = import == ImportOption::SingleWorkbook
                                 ? std::string("Converted.xls")
                                 : StripExtension(GetFileName(sourcePath, style)) + ".xls";
    return folder + Separator(style) + name;
}

std::string NumberedTargetPath(const std::string& target, int n, PathStyle style) {
    const std::string folder = GetParentFolder(target, style);
    const std::string name = GetFileName(target, style);
    const std::string stem = StripExtension(name);
    return folder + stem + " (" + std::to_string(n) + ")" + name.substr(stem.size());
}

TransferFlags FlagsFor(ImportOption import, int item, int count) {
    if (import == ImportOption::SingleWorkbook) {
        return {item == 1, item == count};
    }
    return {true, true};
}

}  // namespace orrindale
