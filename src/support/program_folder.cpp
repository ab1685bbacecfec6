/*
 * Finds the folder of the running executable: on Windows from the module's own file name,
 * elsewhere from the /proc/self/exe link, falling back to the current folder when either fails.
 */
#include "support/program_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <system_error>

namespace orrindale {

std::filesystem::path ProgramFolder() {
#ifdef _WIN32
    // The module's name in UTF-16, however long: the buffer grows until the name fits.
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0) {
            self.clear();
            break;
        }
        // A result equal to the buffer size means the name was cut short, so the buffer doubles
        // and the call repeats until the name fits.
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    if (self.empty()) {
        std::error_code error;
        return std::filesystem::current_path(error);
    }
    return std::filesystem::path(self).parent_path();
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : self.parent_path();
#endif
}

}  // namespace orrindale
