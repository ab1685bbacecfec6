// pub2xls: Orrindale's conversion from the command line, and a look at what it would carry.
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/automation.h"
#include "batch_convert.h"
#include "command_line.h"
#include "office/publisher/publisher_server.h"
#include "office/servers.h"
#include "shape_listing.h"
#include "support/clipboard.h"

int main(int argc, char** argv) {
    using namespace orrindale;
    const std::vector<std::string> args(argv + 1, argv + argc);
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
            MemoryClipboard clipboard;
            office::RegisterOfficeServers(clipboard);
            cli::BatchRequest request;
            request.import = cl->layout == pub2xls::WorkbookLayout::SingleWorkbook
                                 ? ImportOption::SingleWorkbook
                                 : ImportOption::WorkbookPerDocument;
            request.save = cl->outputFolder ? SaveOption::ChosenFolder : SaveOption::BesideSource;
            request.outFolder = cl->outputFolder.value_or("");
            request.inputs = cl->inputs;
            return cli::RunBatch(request, clipboard, std::cerr, ::isatty(STDERR_FILENO) == 1);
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
