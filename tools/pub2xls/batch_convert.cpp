#include "batch_convert.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#include "batch_report.h"
#include "document_list.h"

#include "conversion/batch_run.h"
#include "conversion/publisher1.h"
#include "conversion/result_files.h"
#include "filelist/add_folder.h"
#include "filelist/folder_search.h"
#include "support/clipboard.h"
#include "support/paths.h"
#include "support/temporary_files.h"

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

// A message on one line: its first line, and where an error report says at which line of the
// transfer it happened, that line ("at line 108" for the report; with `procedure`, also the step
// it failed in, "AppendTargetXL at line 108", so that what a user passes on still says where).
std::string oneLine(const std::string& text, bool procedure = false) {
    const std::string lines = terminalText(text);
    const std::size_t end = lines.find('\n');
    std::string out = lines.substr(0, end);
    if (end != std::string::npos) {
        const std::size_t next = lines.find('\n', end + 1);
        const std::string second = lines.substr(end + 1, next - end - 1);
        const std::size_t at = second.rfind("at line ");
        if (at != std::string::npos) {
            const std::size_t dot = procedure ? second.rfind('.', at) : std::string::npos;
            out += " (" + second.substr(dot == std::string::npos ? at : dot + 1) + ")";
        }
    }
    return out;
}

// A message box's text on one terminal line: its lines joined with "; ".
std::string terminalLine(const std::string& text) {
    std::string out;
    std::istringstream lines(terminalText(text));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            out += (out.empty() ? "" : "; ") + line;
        }
    }
    return out;
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(
        std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
}

std::string statusName(BatchRun::Outcome outcome) {
    switch (outcome) {
        case BatchRun::Outcome::Converted:
            return "converted";
        case BatchRun::Outcome::Failed:
            return "failed";
        case BatchRun::Outcome::NotSaved:
            return "not-saved";
        case BatchRun::Outcome::Refused:
            return "refused";
        case BatchRun::Outcome::Skipped:
            return "skipped";
        case BatchRun::Outcome::Empty:
            return "empty";
    }
    return "unknown";
}

}  // namespace

std::string ConversionWarning(int shapes, long long farOff) {
    std::string warning;
    if (shapes == 0) {
        warning = "no shapes on any page: the document came through empty";
    }
    if (farOff > 0) {
        warning = std::to_string(farOff) + (farOff == 1 ? " shape lay" : " shapes lay") +
                  " far off the page and " + (farOff == 1 ? "was" : "were") + " moved onto it";
    }
    return warning;
}

MessageAnswer ConsoleUi::showMessage(const std::string& text, MessageButtons buttons, MessageIcon,
                                     const std::string& caption) {
    ++shown_;
    messages_.push_back(oneLine(text));
    // A tool's message: one line, naming the file it is about. The window's box around an error
    // (its caption, the request to e-mail a screenshot) means nothing here.
    std::string line = "pub2xls: ";
    if (!subject_.empty()) {
        line += subject_ + ": ";
    }
    line += caption.empty() ? terminalLine(text) : oneLine(text, true);
    err_ << line << "\n";
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
}

void ConsoleUi::endProgram() {
    // At once, as the window's End does: half-written workbooks go and old ones set aside come
    // back; saves still finishing on other threads are not waited for, so the program does not
    // run its exit handlers under them.
    RemovePendingTemporaryFiles();
    err_.flush();
    std::_Exit(2);
}

int RunBatch(const BatchRequest& request, CountingClipboard& clipboard, std::ostream& err,
             bool progressBar) {
    ConsoleUi ui(err);
    PathList given(request.inputs);
    for (const std::string& list : request.listFiles) {
        std::string error;
        if (!pub2xls::ReadDocumentList(list, given, error)) {
            err << "pub2xls: cannot read the list of documents: " << error << "\n";
            return 2;
        }
    }
    const auto list = std::make_shared<PathList>();
    PathList& documents = *list;
    std::vector<LeftOut> leftOut;  // what the folder searches passed by on purpose
    for (const std::string& name : given) {
        // Names are completed from the current folder before any workbook is named after
        // them: "report.pub" must give ./report.xls, not /report.xls.
        const std::string input = AbsolutePath(name);
        if (IsFolder(input)) {
            ui.setSubject(input);
            FindMatchingFiles(
                input, "*.pub", ui, [&documents](std::string_view d) { documents.push_back(d); },
                [&leftOut](const LeftOut& left) { leftOut.push_back(left); });
        } else {
            documents.push_back(input);  // a missing file fails in the transfer, with a report
        }
    }
    given = PathList();
    ui.setSubject({});
    for (const LeftOut& left : leftOut) {
        err << "pub2xls: " << left.path << ": left out: " << LeftOutReason(left) << "\n";
    }
    if (documents.empty()) {
        err << "pub2xls: no Publisher documents to convert\n";
        return 2;
    }
    const std::string outFolder = AbsolutePath(request.outFolder);
    Publisher1 transfer(ui, clipboard);
    transfer.setSettlePause(0);  // the in-memory clipboard needs no time to settle
    BatchRun batch(transfer);
    // The program's own workbook writer renames each new workbook over the old one.
    batch.SavesReplaceAtomically(true);
    batch.AllowSavesAhead(request.savesAhead);
    for (const std::string& document : documents) {
        batch.AddSource(document);
    }

    pub2xls::BatchReport report;
    if (request.reportFile) {
        std::string error;
        if (batch.IsSource(AbsolutePath(*request.reportFile))) {
            err << "pub2xls: the report " << *request.reportFile
                << " would replace one of the documents being converted\n";
            return 2;
        }
        // No workbook of the run may take the report's name (it would be refused).
        batch.AddKeptFile(AbsolutePath(*request.reportFile), "the run's report");
        if (!report.open(*request.reportFile, request.reportFormat, error)) {
            err << "pub2xls: cannot write the report " << *request.reportFile << " (" << error
                << ")\n";
            return 2;
        }
        for (const LeftOut& left : leftOut) {
            pub2xls::ReportLine line;
            line.source = left.path;
            line.status = "left-out";
            line.message = LeftOutReason(left);
            report.write(line);
        }
    }
    if (request.save == SaveOption::ChosenFolder && !IsFolder(outFolder)) {
        std::string error = "no folder named";
        if (outFolder.empty() || !CreateFolders(outFolder, error)) {
            err << "pub2xls: cannot create the output folder " << outFolder << " (" << error
                << ")\n";
            return 2;
        }
        err << "pub2xls: created the output folder " << outFolder << "\n";
    }

    const auto baseTarget = [&](const std::string& source) {
        return FixDoubleBackslashes(
            BuildTargetPath(request.import, request.save, outFolder, source));
    };
    const bool skipExisting =
        request.skipExisting && request.import == ImportOption::WorkbookPerDocument;
    if (request.willOpen) {
        // A guess is enough: a document opened after all is read when it comes.
        std::vector<bool> expected;
        expected.reserve(documents.size());
        for (const std::string& document : documents) {
            expected.push_back(!skipExisting || !IsRegularFile(baseTarget(document)));
        }
        request.willOpen(list, std::move(expected));
    }

    // Each document's line once nothing can change it any more: at once for a workbook of its
    // own, when the single workbook has been saved otherwise. What the report needs beyond the
    // run's results waits here until then, and is forgotten with them.
    struct Measured {
        long long milliseconds = 0;
        int shapes = 0;
        std::string messages;
        std::string warning;
    };
    std::deque<Measured> unreported;
    bool reportFailed = false;
    const auto writeReport = [&] {
        for (BatchRun::DocumentResult& r : batch.TakeSettledResults()) {
            Measured measured = std::move(unreported.front());
            unreported.pop_front();
            if (!request.reportFile) {
                continue;
            }
            pub2xls::ReportLine line;
            line.source = std::move(r.source);
            line.target = std::move(r.target);
            if (r.opened) {
                line.pages = r.pages;
                line.sheets = r.sheets;
                line.shapes = measured.shapes;
            }
            line.milliseconds = measured.milliseconds;
            line.status = statusName(r.outcome);
            line.message = std::move(measured.messages);
            line.warning = std::move(measured.warning);
            if (!r.reason.empty()) {
                line.message += (line.message.empty() ? "" : "; ") + r.reason;
            }
            if (!report.write(line) && !reportFailed) {
                reportFailed = true;
                err << "pub2xls: the report " << *request.reportFile
                    << " could not be written to the end\n";
            }
        }
    };

    const int count = static_cast<int>(documents.size());
    std::set<std::string> targetFolders;  // where leftovers of earlier runs are looked for
    auto document = documents.begin();
    for (int i = 1; i <= count; ++i, ++document) {
        const auto started = std::chrono::steady_clock::now();
        const long long copiedBefore = clipboard.shapesCopied();
        const long long farOffBefore = clipboard.shapesFarOff();
        const std::string& source = *document;
        ui.setSubject(source);
        const TransferFlags flags = FlagsFor(request.import, i, count);
        const std::string target = batch.DistinctTarget(baseTarget(source), flags.save);
        if (flags.save) {
            targetFolders.insert(GetParentFolder(target));
        }
        if (progressBar) {
            drawBar(err, i - 1, count, GetFileName(source));
        } else {
            // One write per line: standard error writes each insertion at once.
            std::ostringstream line;
            line << "[" << i << "/" << count << "] " << source << " -> " << target << "\n";
            err << line.str();
        }
        // A document that is itself the target is no workbook: it is refused below.
        if (skipExisting && IsRegularFile(target) && !batch.IsSource(target)) {
            if (!progressBar) {
                err << "pub2xls: " << source << " skipped: its workbook " << target
                    << " exists already\n";
            }
            batch.Skip(source, target);
        } else {
            if (flags.save) {
                batch.PrepareSave(target);
            }
            batch.Transfer(source, target, flags.newWorkbook, flags.save);
            if (batch.Results().back().outcome == BatchRun::Outcome::Failed) {
                err << "pub2xls: " << source << " could not be converted cleanly\n";
            }
        }
        Measured measured;
        measured.shapes = static_cast<int>(clipboard.shapesCopied() - copiedBefore);
        const BatchRun::DocumentResult& result = batch.Results().back();
        // Every warning said here goes into the report's line as well.
        std::vector<std::string> warnings;
        if (result.opened && result.outcome != BatchRun::Outcome::Failed) {
            const std::string warning =
                ConversionWarning(measured.shapes, clipboard.shapesFarOff() - farOffBefore);
            if (!warning.empty()) {
                warnings.push_back(warning);
            }
        }
        if (request.readerNotes != nullptr) {
            for (std::string& note : request.readerNotes->take()) {
                warnings.push_back(std::move(note));
            }
        }
        for (const std::string& warning : warnings) {
            err << (progressBar ? "\n" : "") << "pub2xls: warning: " << source << ": " << warning
                << "\n";
            measured.warning += (measured.warning.empty() ? "" : "; ") + warning;
        }
        measured.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started)
                                    .count();
        for (const std::string& message : ui.takeMessages()) {
            measured.messages += (measured.messages.empty() ? "" : "; ") + message;
        }
        unreported.push_back(std::move(measured));
        writeReport();
    }
    ui.setSubject({});
    batch.Finish();
    writeReport();
    if (progressBar) {
        drawBar(err, count, count, "");
        err << "\n";
    }
    for (const std::string& line : batch.ReportLines()) {
        err << "pub2xls: " << line << "\n";
    }
    for (const Leftover& left : TidyLeftovers(targetFolders)) {
        err << "pub2xls: " << left.path << ": " << LeftoverText(left) << "\n";
        if (request.reportFile) {
            pub2xls::ReportLine line;
            line.target = left.path;
            line.status = "leftover";
            line.message = LeftoverText(left);
            if (!report.write(line) && !reportFailed) {
                reportFailed = true;
                err << "pub2xls: the report " << *request.reportFile
                    << " could not be written to the end\n";
            }
        }
    }
    const int converted = batch.ConvertedCount();
    const int skipped = batch.SkippedCount();
    err << "pub2xls: " << converted << " of " << count << " documents converted\n";
    if (skipped > 0) {
        err << "pub2xls: " << skipped << " of " << count
            << " documents skipped: their workbooks existed already\n";
    }
    if (!leftOut.empty()) {
        err << "pub2xls: " << LeftOutSummary(leftOut) << " (each named above)\n";
    }
    return converted + skipped == count && !reportFailed ? 0 : 1;
}

}  // namespace orrindale::cli
