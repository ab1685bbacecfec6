// The file-system half of the Main module on POSIX systems.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/automation.h"
#include "support/error_report.h"
#include "support/paths.h"
#include "support/user_interface.h"

namespace orrindale {

namespace {

// An empty path counts as missing without asking the system; stat follows links, so a link reports
// on its target.
bool statPath(const std::string& path, struct stat& st) {
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Windows' read-only attribute has no POSIX twin; a file whose owner may not write it is the
// nearest: the ordinary delete refuses it, the forced delete removes it.
bool isReadOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

// Error 53 for a path that is not there, 75 for every other refusal (folder, read-only, failed
// unlink).
[[noreturn]] void deleteFailed(const std::string& path, int error) {
    throw automation::AutomationError("Cannot delete \"" + path + "\": " + std::strerror(error),
                                      error == ENOENT ? 53 : 75);
}

// The ordinary delete (the runtime's Kill): no wildcards, no folders, no read-only files.
void deleteOrdinary(const std::string& path) {
    struct stat st {};
    if (!statPath(path, st)) {
        // With an empty path stat never ran, so errno may be zero; that case is reported as
        // ENOENT, giving error 53.
        deleteFailed(path, errno ? errno : ENOENT);
    }
    if (S_ISDIR(st.st_mode)) {
        deleteFailed(path, EISDIR);
    }
    // Checked before unlink, which looks at the folder's permissions rather than the file's own
    // write bit; this refusal is what sends DeleteFileQuietly on to the forced delete.
    if (isReadOnly(st)) {
        deleteFailed(path, EACCES);
    }
    if (::unlink(path.c_str()) != 0) {
        deleteFailed(path, errno);
    }
}

// HOME wins when set and non-empty, then the password database entry; otherwise empty.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return {};
}

// XDG_DESKTOP_DIR from the environment or from the user-dirs file ("$HOME/Desktop" form).
std::string xdgDesktopFolder(const std::string& home) {
    if (const char* dir = std::getenv("XDG_DESKTOP_DIR"); dir && *dir) {
        return dir;
    }
    std::string config;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) {
        config = c;
    } else if (!home.empty()) {
        config = home + "/.config";
    }
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line)) {
        // Only lines starting with the key count, and the first one found decides.
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // With home "/home/u", "$HOME/Desktop" becomes "/home/u/Desktop".
        if (value.rfind("$HOME", 0) == 0) {
            value = home + value.substr(5);
        }
        return value;
    }
    // No setting found: home plus "/Desktop", or empty without a home.
    return home.empty() ? std::string() : home + "/Desktop";
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return statPath(path, st);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

// Device and inode together, so two paths to one file, through a link or a second name, give equal
// identities.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (!statPath(path, st)) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

void DeleteFileByScripting(const std::string& path) {
    struct stat st {};
    if (!statPath(path, st)) {
        deleteFailed(path, ENOENT);
    }
    if (S_ISDIR(st.st_mode)) {
        deleteFailed(path, EISDIR);
    }
    if (::unlink(path.c_str()) != 0) {
        deleteFailed(path, errno);
    }
}

// Pending events are handled first; then the ordinary delete, and on its failure the forced one,
// both silenced, so a file that stays leaves no report.
void DeleteFileQuietly(UserInterface& ui, const std::string& path) {
    ui.processEvents();
    if (!Quietly([&] { deleteOrdinary(path); })) {
        Quietly([&] { DeleteFileByScripting(path); });
    }
}

std::string GetDesktopFolder() {
    const std::string home = homeFolder();
    std::string folder = xdgDesktopFolder(home);
    // A desktop that is not an existing folder falls back to home.
    if (!IsFolder(folder)) {
        folder = home;
    }
    // Trailing slashes go except a lone root: "/home/u/Desktop//" becomes "/home/u/Desktop", which
    // gets one slash back on return.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    // Empty only when the desktop was not a folder and no home was found.
    if (folder.empty()) {
        throw automation::AutomationError("Invalid procedure call or argument", 5);
    }
    return folder == "/" ? folder : folder + "/";
}

}  // namespace orrindale
