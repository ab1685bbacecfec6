#include "filelist/folder_search.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

#include "support/error_report.h"

namespace orrindale {

std::vector<std::string> FindMatchingFiles(
    const std::string& folder, const std::string& pattern, UserInterface& ui,
    FolderScanSystem& system, const std::function<void(const LeftOut& leftOut)>& onLeftOut) {
    const char separator = Separator(system.style());
    std::vector<std::string> folders{folder + separator};
    GetSubDirectories2016(folders, true, ui, system, onLeftOut);
    std::vector<std::string> found;
    for (std::string entry : folders) {
        entry.pop_back();
        for (const std::string& name : system.listFiles(entry, pattern)) {
            if (auto path = QualifyingPath(entry, name, system)) {
                found.push_back(*path);
            } else if (onLeftOut && IsOwnerFileName(name)) {
                onLeftOut({entry + separator + name, LeftOut::Why::LockFile});
            }
        }
    }
    return found;
}

#ifdef _WIN32

void FindMatchingFiles(const std::string& folder, const std::string& pattern, UserInterface& ui,
                       const std::function<void(std::string_view path)>& onFile,
                       const std::function<void(const LeftOut& leftOut)>& onLeftOut) {
    for (const std::string& path :
         FindMatchingFiles(folder, pattern, ui, NativeFolderScanSystem(), onLeftOut)) {
        onFile(path);
    }
}

void FindMatchingFiles(const std::string& folder, const std::string& pattern, UserInterface& ui,
                       const std::function<void(std::string_view path)>& onFile) {
    FindMatchingFiles(folder, pattern, ui, onFile, {});
}

#else

namespace {

void SortLeftOut(std::vector<LeftOut>& leftOut) {
    std::sort(leftOut.begin(), leftOut.end(),
              [](const LeftOut& a, const LeftOut& b) { return NameOrderLess(a.path, b.path); });
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsSelfOrParent(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A folder's file names, one after another in one buffer, each ended by a NUL (which no name
// holds): a folder may hold many thousand documents, and a string each would take about three
// times their bytes.
class FileNames {
  public:
    void push_back(const std::string& name) {
        starts_.push_back(text_.size());
        text_.append(name.c_str(), name.size() + 1);
    }
    void clear() {
        text_.clear();
        starts_.clear();
    }
    void sortByNameOrder() {
        std::sort(starts_.begin(), starts_.end(),
                  [this](std::size_t a, std::size_t b) { return NameOrderLess(at(a), at(b)); });
    }
    template <typename Visit>
    void forEach(Visit visit) const {
        for (const std::size_t start : starts_) {
            visit(at(start));
        }
    }

  private:
    std::string_view at(std::size_t start) const { return text_.c_str() + start; }
    std::string text_;
    std::vector<std::size_t> starts_;
};

// One folder, read once: its followed subfolders and its qualifying files, both in name order.
// `folder` ends with "/".
struct FolderContents {
    std::vector<std::string> subfolders;
    FileNames files;
    std::vector<LeftOut> leftOut;  // names, not paths yet
};

FolderContents ReadFolder(const std::string& folder, const std::string& pattern,
                          bool listSubfolders) {
    FolderContents contents;
    DirHandle dir(opendir(folder.c_str()));
    if (!dir) {
        return contents;  // missing, unreadable or no folder: nothing below it is found
    }
    const int fd = dirfd(dir.get());
    // A folder that can be read but not searched offers nothing either: none of its files can be
    // opened and none of its subfolders examined. Looking up "." in it asks the kernel exactly
    // that.
    struct stat self {};
    if (fstatat(fd, ".", &self, 0) != 0) {
        return contents;
    }
    while (true) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            const int failure = errno;
            // The window's scan drops a folder whose listing fails this way, files and all.
            if (failure == EACCES || failure == EPERM || failure == ENOENT || failure == ENOTDIR) {
                contents.files.clear();
                contents.leftOut.clear();
            }
            break;
        }
        if (IsSelfOrParent(entry->d_name)) {
            continue;
        }
        const std::string name = entry->d_name;
        unsigned char type = entry->d_type;
        const bool matches = MatchesWildcard(name, pattern);
        const bool candidate = matches && !IsOwnerFileName(name);
        struct stat own {};
        if (type == DT_UNKNOWN) {
            if (!matches && !listSubfolders) {
                continue;
            }
            if (fstatat(fd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;  // gone meanwhile
            }
            type = S_ISDIR(own.st_mode)   ? DT_DIR
                   : S_ISREG(own.st_mode) ? DT_REG
                   : S_ISLNK(own.st_mode) ? DT_LNK
                                          : DT_UNKNOWN;
            if (type == DT_UNKNOWN) {
                continue;  // a device, pipe or socket: never a file to list
            }
        }
        if (type == DT_DIR) {
            if (listSubfolders && IsFollowedSubfolderName(name)) {
                contents.subfolders.push_back(name);
            } else if (listSubfolders && IsHiddenFolderName(name)) {
                contents.leftOut.push_back({name + '/', LeftOut::Why::HiddenFolder});
            }
            continue;
        }
        if (!candidate) {
            if (matches && (type == DT_REG || type == DT_LNK)) {
                contents.leftOut.push_back({name, LeftOut::Why::LockFile});
            }
            continue;
        }
        if (folder.size() + name.size() >= PATH_MAX) {
            // Too long to open by its path: the file tests themselves give the answer.
            const std::string path = folder + name;
            if (IsExistingFile(path) && !IsHiddenArchiveOnly(path)) {
                contents.files.push_back(name);
            }
            continue;
        }
        if (type == DT_LNK) {
            // A link counts when what it leads to is a file; it is never hidden + archive.
            struct stat target {};
            if (fstatat(fd, entry->d_name, &target, 0) == 0 && S_ISREG(target.st_mode)) {
                contents.files.push_back(name);
            }
            continue;
        }
        if (type != DT_REG) {
            continue;
        }
        contents.files.push_back(name);
    }
    SortByNameOrder(contents.subfolders);
    contents.files.sortByNameOrder();
    return contents;
}

}  // namespace

void FindMatchingFiles(const std::string& folder, const std::string& pattern, UserInterface& ui,
                       const std::function<void(std::string_view path)>& onFile) {
    FindMatchingFiles(folder, pattern, ui, onFile, {});
}

void FindMatchingFiles(const std::string& folder, const std::string& pattern, UserInterface& ui,
                       const std::function<void(std::string_view path)>& onFile,
                       const std::function<void(const LeftOut& leftOut)>& onLeftOut) {
    // A pattern with a separator names no file of any folder.
    if (pattern.find('/') != std::string::npos) {
        return;
    }
    Trap trap(ui, kScanProcedurePath);
    // Level by level: a folder's subfolders join the end of the queue, so every folder of one
    // level is read before any of the next, in the window's order.
    std::deque<std::string> queue{folder + '/'};
    while (!queue.empty()) {
        const std::string current = std::move(queue.front());
        queue.pop_front();
        trap.run(100, [&] {
            ui.processEvents();
            FolderContents contents = ReadFolder(current, pattern, IsWithinPathLimit(current));
            std::string path = current;
            contents.files.forEach([&](std::string_view name) {
                path.resize(current.size());
                path += name;
                onFile(FixDoubleBackslashes(path, PathStyle::Posix));
            });
            for (const std::string& name : contents.subfolders) {
                queue.push_back(current + name + '/');
            }
            if (onLeftOut) {
                SortLeftOut(contents.leftOut);
                for (LeftOut& left : contents.leftOut) {
                    left.path = FixDoubleBackslashes(current + left.path, PathStyle::Posix);
                    onLeftOut(left);
                }
            }
        });
    }
}

#endif

std::vector<std::string> FindMatchingFiles(const std::string& folder, const std::string& pattern,
                                           UserInterface& ui) {
    std::vector<std::string> found;
    FindMatchingFiles(folder, pattern, ui,
                      [&found](std::string_view path) { found.emplace_back(path); });
    return found;
}

}  // namespace orrindale
