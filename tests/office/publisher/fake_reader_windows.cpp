// A stand-in for orrindale-pubreader.exe that misbehaves on purpose: the first word of the
// document it is given says how. Tests point PublisherOptions::workerPath at it.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

void write(const std::string& bytes) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
                &written, nullptr);
}

std::string utf8(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    }
    out.pop_back();
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (argc < 2) {
        return 64;
    }
    const wchar_t* path = argv[argc - 1];
    std::string how;
    std::ifstream(path) >> how;
    if (how == "hang") {
        ::Sleep(INFINITE);
    } else if (how == "crash") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (how == "garbage") {
        write("Dgarbage");
    } else if (how == "exit3") {
        return 3;
    } else if (how == "oom") {
        write("O");
    } else if (how == "flood") {
        const std::string block(1 << 16, 'D');
        for (;;) {
            write(block);
        }
    } else if (how == "arguments") {
        // Every argument as received, one per line, behind the "unreadable" status.
        std::string all = "R";
        for (int i = 1; i < argc; ++i) {
            all += (i > 1 ? "|" : "") + utf8(argv[i]);
        }
        write(all);
    }
    return 0;
}
