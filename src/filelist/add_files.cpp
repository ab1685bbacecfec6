#include "filelist/add_files.h"

#include "support/error_report.h"

namespace orrindale {
namespace {

std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto nul = text.find('\0', start);
        if (nul == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
}

}  // namespace

void AddFilesByDialog(FileList& list, Dialogs& dialogs, UserInterface& ui, PathStyle style) {
    Trap trap(ui, kAddFilesProcedurePath);
    std::string chosen;
    bool tooMany = false;
    trap.run(100, [&] {
        OpenFilesRequest request;
        request.title = kAddFilesTitle;
        request.filter = kAddFilesFilter;
        request.flags = kAddFilesFlags;
        request.bufferSize = kAddFilesBufferSize;
        try {
            chosen = dialogs.openFiles(request);
        } catch (const FileDialogBufferTooSmall&) {
            // The one failure the trap answers with a plain message instead of the report.
            tooMany = true;
        }
    });
    if (tooMany) {
        ui.showMessage(kTooManyFilesMessage, MessageButtons::Ok, MessageIcon::None);
        return;
    }
    if (!trap.test(102, [&] { return !chosen.empty(); })) {
        return;
    }
    const std::vector<std::string> parts = SplitAtNul(chosen);
    if (parts.size() == 1) {
        // A single choice arrives as a full path and is listed exactly as the dialog gave it.
        trap.run(104, [&] { list.Add(parts[0]); });
        return;
    }
    const std::string separator(1, Separator(style));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // A drive root (D:\) comes with its separator; the clean-up removes the doubled one.
        trap.run(106,
                 [&] { list.Add(FixDoubleBackslashes(parts[0] + separator + parts[i], style)); });
    }
}

}  // namespace orrindale
