/*
 * Handles files and folders dropped on the file list. A dropped file is appended unchanged. A
 * dropped folder is expanded into itself and every folder below it, each folder is listed with
 * "*.*", and only ".pub" names that QualifyingPath accepts are appended. Lock files and hidden
 * folders passed by are gathered across all dropped paths and logged once at the end.
 */
#include "filelist/drop.h"

#include <algorithm>

namespace orrindale {

bool DropAccepted(bool hasFileList) {
    return hasFileList;
}

bool IsAcceptedDropExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    // A name without a dot is judged whole, so a file named "pub" passes; "report.PUB" gives
    // "PUB", lowered to "pub".
    std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // The list holds Publisher documents; nothing else found in a folder could be converted.
    return extension == "pub";
}

void DropPaths(FileList& list, const std::vector<std::string>& paths, UserInterface& ui) {
    DropPaths(list, paths, ui, NativeFolderScanSystem());
}

void DropPaths(FileList& list, const std::vector<std::string>& paths, UserInterface& ui,
               FolderScanSystem& system) {
    const char separator = Separator(system.style());
    std::vector<LeftOut> leftOut;  // what the folder searches pass by on purpose
    for (const std::string& path : paths) {
        if (!system.isFolder(path)) {
            // A dropped file is listed exactly as dropped.
            list.Add(path);
            continue;
        }
        // The scan works on entries that end with a separator; the loop below cuts that last
        // character off again.
        std::vector<std::string> folders{path + separator};
        GetSubDirectories2016(folders, true, ui, system,
                              [&leftOut](const LeftOut& left) { leftOut.push_back(left); });
        for (const std::string& entry : folders) {
            const std::string folder = entry.substr(0, entry.size() - 1);
            for (const std::string& name : system.listFiles(folder, "*.*")) {
                if (!IsAcceptedDropExtension(name)) {
                    continue;
                }
                if (const auto found = QualifyingPath(folder, name, system)) {
                    list.Add(*found);
                } else if (IsOwnerFileName(name)) {
                    leftOut.push_back({folder + separator + name, LeftOut::Why::LockFile});
                }
            }
        }
    }
    LogLeftOut(leftOut, ui);
}

}  // namespace orrindale
