// pub2xls: Orrindale's conversion from the command line, and a look at what it would carry.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/automation.h"
#include "batch_convert.h"
#include "command_line.h"
#include "office/excel/xls_file.h"
#include "office/publisher/document_loader.h"
#include "office/publisher/publisher_server.h"
#include "office/publisher/read_ahead.h"
#include "office/servers.h"
#include "shape_listing.h"
#include "support/clipboard.h"
#include "support/deferred_saves.h"
#ifdef _WIN32
#include "support/wide_text.h"
#endif

namespace {

// Each save finishing holds a temporary file and perhaps an old workbook set aside, which the
// table that removes or restores them when the program is ended has room for 32 of.
constexpr std::size_t kMostSavesAhead = 12;

bool standardErrorIsTerminal() {
#ifdef _WIN32
    return ::_isatty(::_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

int run(const std::vector<std::string>& args) {
    using namespace orrindale;
    std::string error;
    const std::optional<pub2xls::CommandLine> cl = pub2xls::ParseCommandLine(args, error);
    if (!cl) {
        std::cerr << "pub2xls: " << error << "\n\n" << pub2xls::UsageText();
        return 2;
    }
    switch (cl->mode) {
        case pub2xls::Mode::Help:
            std::cout << pub2xls::UsageText();
            return 0;
        case pub2xls::Mode::Convert: {
            // The program's own servers, sharing an in-memory clipboard that needs no pauses.
            // With more than one job, Publisher's Open takes documents that background threads
            // have read ahead; all else runs here, in list order.
            cli::CountingClipboard clipboard;
            std::unique_ptr<office::ReadAhead> ahead;
            office::PublisherOptions options;
            // Pictures left out are warned of with the document, in its report line too.
            cli::ReaderNotes notes;
            options.noted = [&notes](const std::string&, const std::vector<std::string>& noted) {
                notes.add(noted);
            };
            const office::PublisherOptions direct = options;
            const auto read = [direct](const std::string& path) {
                return office::LoadPublisherDocument(path, direct);
            };
            if (cl->jobs > 1) {
                options.read = [&ahead, read](const std::string& path) {
                    return ahead ? ahead->take(path) : read(path);
                };
            }
            office::RegisterOfficeServers(clipboard, options);
            cli::BatchRequest request;
            request.readerNotes = &notes;
            if (cl->jobs > 1) {
                request.willOpen = [&ahead, read, jobs = cl->jobs](
                                       std::shared_ptr<const PathList> documents,
                                       std::vector<bool> expected) {
                    ahead = std::make_unique<office::ReadAhead>(std::move(documents),
                                                                std::move(expected), jobs, read,
                                                                2 * static_cast<std::size_t>(jobs));
                };
            }
            request.listFiles = cl->filesFrom;
            request.reportFile = cl->reportFile;
            request.reportFormat = cl->reportFormat;
            request.skipExisting = cl->skipExisting;
            request.import = cl->layout == pub2xls::WorkbookLayout::SingleWorkbook
                                 ? ImportOption::SingleWorkbook
                                 : ImportOption::WorkbookPerDocument;
            request.save = cl->outputFolder ? SaveOption::ChosenFolder : SaveOption::BesideSource;
            request.outFolder = cl->outputFolder.value_or("");
            request.inputs = cl->inputs;
            // The output folders are synced once, after the whole batch.
            office::excel::SaveBatch saves;
            // With more than one job, workbooks are flushed to the disk and put in place on
            // threads of their own while the next documents are converted, so flushes overlap
            // each other and their waits leave the converting thread; with one, each save is
            // finished on this thread as soon as it is made. Either way a save that fails there
            // is told the same way.
            request.savesAhead =
                cl->jobs > 1
                    ? std::min<std::size_t>(4 * static_cast<std::size_t>(cl->jobs), kMostSavesAhead)
                    : 0;
            DeferredSaves finishing(static_cast<int>(request.savesAhead));
            return cli::RunBatch(request, clipboard, std::cerr, standardErrorIsTerminal());
        }
        case pub2xls::Mode::Inspect:
            break;
    }
    // The same server the program registers, with an in-memory clipboard.
    MemoryClipboard clipboard;
    automation::ScopedServer publisher("Publisher.Application", [&clipboard] {
        return office::CreatePublisherApplication(clipboard);
    });
    return pub2xls::InspectDocuments(cl->inputs, std::cout, std::cerr) == 0 ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
// Arguments arrive in UTF-16, so every file name works; the program works in UTF-8, and so does
// the console it writes to.
int wmain(int argc, wchar_t** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(orrindale::Utf8FromWide(argv[i]));
    }
    return run(args);
}
#else
int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
