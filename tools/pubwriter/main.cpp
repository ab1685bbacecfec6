// pubwriter: writes a Publisher document from a text description (see description.h).
//
//   pubwriter DESCRIPTION.txt OUT.pub
//   pubwriter --truncate IN.pub OUT.pub     writes the first half of IN, a damaged test input
//   pubwriter --publisher-1.0 OUT.pub       writes the start of a Publisher 1.0 document (its
//                                           signature and nothing else: a damaged document)
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "description.h"
#include "pub_file.h"

namespace {

int usage() {
    std::cerr << "usage: pubwriter DESCRIPTION.txt OUT.pub\n"
                 "       pubwriter --truncate IN.pub OUT.pub\n"
                 "       pubwriter --publisher-1.0 OUT.pub\n";
    return 2;
}

void writeFirstHalf(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + from.string());
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + to.string());
    }
}

// The signature and a header's worth of zeros: enough for a reader to tell the version.
void writePublisher1(const std::filesystem::path& to) {
    std::string bytes("\xE7\xAC\x2C\x00", 4);
    bytes.resize(128, '\0');
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + to.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "--truncate") {
            writeFirstHalf(args[1], args[2]);
            return 0;
        }
        if (args.size() == 2 && args[0] == "--publisher-1.0") {
            writePublisher1(args[1]);
            return 0;
        }
        if (args.size() != 2 || args[0].starts_with("-")) {
            return usage();
        }
        orrindale::pubwriter::writePubFile(orrindale::pubwriter::readDescriptionFile(args[0]),
                                           args[1]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "pubwriter: " << error.what() << '\n';
        return 1;
    }
}
