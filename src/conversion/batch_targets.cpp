/*
 * Works out the path each conversion result is saved under and settles clashes between those
 * paths. BuildTargetPath joins a folder and a file name. WorkbookNames compares targets by a key
 * made of the resolved folder and the lowercased name: it hands out the bare target the first time
 * and numbered variants from NumberedTargetPath after that, and remembers for each target where
 * the numbering search resumes. Take records the name it returns, Peek only works it out, and
 * Reserve records a name without choosing one. FlagsFor tells each document whether its transfer
 * starts a workbook and whether it saves one.
 */
#include "conversion/batch_targets.h"

#include <filesystem>
#include <system_error>

#include "base/automation.h"

namespace orrindale {

std::string BuildTargetPath(ImportOption import, SaveOption save, const std::string& chosenFolder,
                            const std::string& sourcePath, PathStyle style) {
    const std::string folder =
        save == SaveOption::ChosenFolder ? chosenFolder : GetParentFolder(sourcePath, style);
    // Under SingleWorkbook every document maps to the same name, so a run's documents that land in
    // one folder share one target.
    const std::string name = import == ImportOption::SingleWorkbook
                                 ? std::string("Converted.xls")
                                 : StripExtension(GetFileName(sourcePath, style)) + ".xls";
    // The separator is added whatever the folder ends with, so a folder that already ends in one
    // gives a doubled separator that is not collapsed here.
    return folder + Separator(style) + name;
}

std::string NumberedTargetPath(const std::string& target, int n, PathStyle style) {
    const std::string folder = GetParentFolder(target, style);
    const std::string name = GetFileName(target, style);
    const std::string stem = StripExtension(name);
    // The stem is joined to the folder with no separator of its own, and name.substr(stem.size())
    // is the extension with its dot: "Report.xls" gives stem "Report" and suffix ".xls", so n = 2
    // gives "Report (2).xls".
    return folder + stem + " (" + std::to_string(n) + ")" + name.substr(stem.size());
}

std::string WorkbookNames::key(const std::string& path) const {
    const std::string folder = GetParentFolder(path, style_);
    std::string resolvedFolder = folder;
    // Posix folders are resolved through the file system once each and cached in folders_ under
    // their text as given.
    if (style_ == PathStyle::Posix) {
        auto known = folders_.find(folder);
        if (known == folders_.end()) {
            namespace fs = std::filesystem;
            std::error_code ec;
            const fs::path given(std::u8string(folder.begin(), folder.end()));
            fs::path canonical = fs::weakly_canonical(given, ec);
            if (ec) {
                canonical = given.lexically_normal();
            }
            // Appending an empty step leaves a trailing separator, so the key has the same
            // folder-then-name shape as on the other branch.
            const std::u8string text = (canonical / "").u8string();
            known = folders_.emplace(folder, std::string(text.begin(), text.end())).first;
        }
        resolvedFolder = known->second;
    } else {
        // Here no file system lookup is made; only ASCII letter case is folded.
        resolvedFolder = automation::lowerAscii(folder);
    }
    return resolvedFolder + automation::lowerAscii(GetFileName(path, style_));
}

std::string WorkbookNames::choose(const std::string& target, const Excluded& excluded,
                                  int& n) const {
    const std::string base = key(target);
    // An unused key returns the target itself, and n = 0 tells Take that no number was used.
    if (!given_.contains(base)) {
        n = 0;
        return target;
    }
    const auto next = next_.find(base);
    // The search starts at next_ for this target, or at 2 on the first clash, so "(1)" is never
    // produced; an empty `excluded` excludes nothing. With "Report.xls" and "Report (2).xls"
    // given, the next Take tries 3 straight away.
    for (n = next == next_.end() ? 2 : next->second;; ++n) {
        std::string candidate = NumberedTargetPath(target, n, style_);
        if (!given_.contains(key(candidate)) && !(excluded && excluded(candidate))) {
            return candidate;
        }
    }
}

std::string WorkbookNames::Take(const std::string& target, const Excluded& excluded) {
    int n = 0;
    std::string name = choose(target, excluded, n);
    // Only numbered picks advance next_, to one past the number used, and it is stored under the
    // target's key rather than the candidate's.
    if (n > 0) {
        next_[key(target)] = n + 1;
    }
    // The bare target is marked given as well, so a second Take of the same target gets a number.
    given_.insert(key(name));
    return name;
}

std::string WorkbookNames::Peek(const std::string& target, const Excluded& excluded) const {
    int n = 0;
    // The number is thrown away and no state is touched, so a Take that follows with the same
    // arguments returns this same name.
    return choose(target, excluded, n);
}

TransferFlags FlagsFor(ImportOption import, int item, int count) {
    if (import == ImportOption::SingleWorkbook) {
        // The first item starts the workbook and the item equal to count saves it; with count 1 a
        // single item does both.
        return {item == 1, item == count};
    }
    return {true, true};
}

}  // namespace orrindale
