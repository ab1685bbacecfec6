// pub2xls: Orrindale's conversion from the command line. For now it inspects documents; the
// conversion modes are parsed and answer with the usage text until their runner exists.
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "conversion/automation.h"
#include "inspect.h"
#include "office/publisher/publisher_server.h"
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
        case pub2xls::Mode::Convert:
            std::cerr << "pub2xls: conversion is not available yet; only --inspect is.\n\n"
                      << pub2xls::UsageText();
            return 2;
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
