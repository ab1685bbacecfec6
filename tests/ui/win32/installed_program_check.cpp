// Starts a program (the installed orrindale.exe), closes every message box it shows with OK the
// way a user would, prints each box's text, closes its main window a few seconds after it
// appears (printing its title), and returns the program's exit code (2 when it did not end
// within a minute, 3 when it could not be started).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>

namespace {

struct Boxes {
    DWORD process;
    std::set<HWND>* seen;
    HWND main = nullptr;  // the program's own top-level window, once shown
};

std::string Utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

BOOL CALLBACK AnswerBox(HWND window, LPARAM data) {
    auto* boxes = reinterpret_cast<Boxes*>(data);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t cls[32] = {};
    ::GetClassNameW(window, cls, 32);
    if (process != boxes->process || !::IsWindowVisible(window) ||
        boxes->seen->count(window) != 0) {
        return TRUE;
    }
    if (std::wstring(cls) != L"#32770") {
        if (boxes->main == nullptr && ::GetWindow(window, GW_OWNER) == nullptr) {
            boxes->main = window;
            wchar_t title[256] = {};
            ::GetWindowTextW(window, title, 256);
            std::printf("window: %s\n", Utf8(title).c_str());
            std::fflush(stdout);
        }
        return TRUE;
    }
    boxes->seen->insert(window);
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    wchar_t text[4096] = {};
    ::GetDlgItemTextW(window, 0xFFFF, text, 4096);
    std::printf("box: %s\n%s\n---\n", Utf8(title).c_str(), Utf8(text).c_str());
    std::fflush(stdout);
    ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: installed_program_check <program.exe>\n");
        return 3;
    }
    std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(argv[1], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        std::fprintf(stderr, "cannot start the program (error %lu)\n", ::GetLastError());
        return 3;
    }
    std::set<HWND> seen;
    Boxes boxes{process.dwProcessId, &seen};
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::chrono::steady_clock::time_point shown{};
    bool closed = false;
    while (::WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
        if (boxes.main != nullptr && !closed) {
            // Left open a moment, as a user would, then closed like the title bar's button.
            if (shown == std::chrono::steady_clock::time_point{}) {
                shown = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - shown > std::chrono::seconds(3)) {
                ::PostMessageW(boxes.main, WM_CLOSE, 0, 0);
                closed = true;
            }
        }
        if (std::chrono::steady_clock::now() > end) {
            ::TerminateProcess(process.hProcess, 2);
            std::fprintf(stderr, "the program did not end\n");
            return 2;
        }
        ::EnumWindows(AnswerBox, reinterpret_cast<LPARAM>(&boxes));
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::printf("exit code: %lu\n", code);
    return static_cast<int>(code);
}
