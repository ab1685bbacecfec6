#include "batch_convert.h"

#include <cstdlib>
#include <ostream>

#include "conversion/batch_run.h"
#include "conversion/publisher1.h"
#include "conversion/result_files.h"
#include "filelist/add_folder.h"
#include "filelist/folder_search.h"
#include "support/clipboard.h"
#include "support/paths.h"

namespace orrindale::cli {

namespace {

// Message boxes separate lines with CR LF or bare CR; a terminal wants LF.
std::string terminalText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

void drawBar(std::ostream& err, int done, int total, const std::string& name) {
    constexpr int kWidth = 30;
    const int filled = total > 0 ? done * kWidth / total : kWidth;
    err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << done << "/"
        << total << " " << name << "\x1b[K" << std::flush;
}

}  // namespace

MessageAnswer ConsoleUi::showMessage(const std::string& text, MessageButtons buttons, MessageIcon,
                                     const std::string& caption) {
    ++shown_;
    err_ << "\n" << (caption.empty() ? "pub2xls" : caption) << ": " << terminalText(text) << "\n";
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
}

void ConsoleUi::endProgram() {
    std::exit(2);
}

std::vector<std::string> FindPublisherDocuments(const std::string& folder, UserInterface& ui) {
    return FindMatchingFiles(folder, "*.pub", ui);
}

int RunBatch(const BatchRequest& request, Clipboard& clipboard, std::ostream& err,
             bool progressBar) {
    ConsoleUi ui(err);
    std::vector<std::string> documents;
    for (const std::string& given : request.inputs) {
        // Names are completed from the current folder before any workbook is named after
        // them: "report.pub" must give ./report.xls, not /report.xls.
        const std::string input = AbsolutePath(given);
        if (IsFolder(input)) {
            for (std::string& d : FindPublisherDocuments(input, ui)) {
                documents.push_back(std::move(d));
            }
        } else {
            documents.push_back(input);  // a missing file fails in the transfer, with a report
        }
    }
    if (documents.empty()) {
        err << "pub2xls: no Publisher documents to convert\n";
        return 2;
    }
    const std::string outFolder = AbsolutePath(request.outFolder);
    if (request.save == SaveOption::ChosenFolder && !IsFolder(outFolder)) {
        std::string error = "no folder named";
        if (outFolder.empty() || !CreateFolders(outFolder, error)) {
            err << "pub2xls: cannot create the output folder " << outFolder << " (" << error
                << ")\n";
            return 2;
        }
        err << "pub2xls: created the output folder " << outFolder << "\n";
    }

    Publisher1 transfer(ui, clipboard);
    transfer.setSettlePause(0);  // the in-memory clipboard needs no time to settle
    BatchRun batch(transfer);
    for (const std::string& document : documents) {
        batch.AddSource(document);
    }
    const int count = static_cast<int>(documents.size());
    for (int i = 1; i <= count; ++i) {
        const std::string& source = documents[static_cast<std::size_t>(i - 1)];
        const std::string target = batch.DistinctTarget(
            FixDoubleBackslashes(BuildTargetPath(request.import, request.save, outFolder, source)));
        if (progressBar) {
            drawBar(err, i - 1, count, GetFileName(source));
        } else {
            err << "[" << i << "/" << count << "] " << source << " -> " << target << "\n";
        }
        const TransferFlags flags = FlagsFor(request.import, i, count);
        if (flags.save) {
            batch.PrepareSave(target);
        }
        batch.Transfer(source, target, flags.newWorkbook, flags.save);
        if (batch.Results().back().outcome == BatchRun::Outcome::Failed) {
            err << "pub2xls: " << source << " could not be converted cleanly\n";
        }
    }
    batch.Finish();
    if (progressBar) {
        drawBar(err, count, count, "");
        err << "\n";
    }
    for (const std::string& line : batch.ReportLines()) {
        err << "pub2xls: " << line << "\n";
    }
    const int converted = batch.ConvertedCount();
    err << "pub2xls: " << converted << " of " << count << " documents converted\n";
    return converted == count ? 0 : 1;
}

}  // namespace orrindale::cli
