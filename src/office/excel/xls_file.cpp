#include "office/excel/xls_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>

#include "support/deferred_saves.h"
#include "support/temporary_files.h"

namespace orrindale::office::excel {

namespace {

std::string failureText(const std::string& path, const std::string& reason) {
    return "Cannot save the workbook as \"" + path + "\": " + reason + ".";
}

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw SaveError(failureText(path, reason));
}

std::string systemReason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "the folder is on a read-only disk";
        default:
            return std::strerror(error);
    }
}

// Writes everything or reports the reason; retries interrupted and partial writes.
int writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        ssize_t n = ::write(fd, bytes + at, size - at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        at += static_cast<std::size_t>(n);
    }
    return 0;
}

void syncFolder(const std::string& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The folder syncs owed by open batches. Its destructor also runs when the program ends through
// exit(), so an early normal exit still pays what is owed.
class FolderSyncs {
  public:
    ~FolderSyncs() { flush(); }

    void open() {
        std::lock_guard lock(mutex_);
        ++batches_;
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            if (--batches_ > 0) {
                return;
            }
        }
        flush();
    }
    // Syncs now unless a batch is open.
    void request(const std::string& folder) {
        {
            std::lock_guard lock(mutex_);
            if (batches_ > 0) {
                owed_.insert(folder);
                return;
            }
        }
        syncFolder(folder);
    }
    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return owed_.size();
    }

  private:
    void flush() {
        std::set<std::string> owed;
        {
            std::lock_guard lock(mutex_);
            owed.swap(owed_);
        }
        for (const std::string& folder : owed) {
            syncFolder(folder);
        }
    }

    std::mutex mutex_;
    int batches_ = 0;
    std::set<std::string> owed_;
};

FolderSyncs& folderSyncs() {
    static FolderSyncs syncs;
    return syncs;
}

}  // namespace

SaveBatch::SaveBatch() {
    folderSyncs().open();
}

SaveBatch::~SaveBatch() {
    folderSyncs().close();
}

std::size_t SaveBatch::pendingFolderSyncs() {
    return folderSyncs().pending();
}

void writeFileAtomically(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    namespace fs = std::filesystem;
    if (path.empty()) {
        throw SaveError("Cannot save the workbook: no file name was given.");
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        fail(path, "it is a folder");
    }
    fs::path target(path);
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (::stat(folder.c_str(), &info) != 0) {
        fail(path, errno == ENOENT ? "the folder \"" + folder.string() + "\" does not exist"
                                   : systemReason(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        fail(path, "\"" + folder.string() + "\" is not a folder");
    }

    // A hidden name in the same folder, so the final rename stays on one file system. (One
    // generator per thread: seeding one costs more than a small workbook's save.)
    thread_local std::mt19937 random(std::random_device{}());
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary =
            (folder / (".~workbook-" + std::to_string(random() % 100000000) + ".tmp")).string();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            fail(path, "no file can be created in the folder \"" + folder.string() + "\" (" +
                           systemReason(errno) + ")");
        }
    }
    if (fd < 0) {
        fail(path, "no temporary file could be created beside it");
    }
    // Removed if the program is ended before it has its name.
    auto pending = std::make_shared<PendingTemporaryFile>(temporary);
    if (const int error = writeAll(fd, bytes, size); error != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(path, systemReason(error));
    }
    // The data reaches the disk before the rename shows it under the target name.
    auto finish = [fd, temporary, path, folder = folder.string(), pending]() -> std::string {
        int error = ::fsync(fd) != 0 ? errno : 0;
        if (::close(fd) != 0 && error == 0) {
            error = errno;
        }
        if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
            error = errno;
        }
        if (error != 0) {
            ::unlink(temporary.c_str());
            return failureText(path, systemReason(error));
        }
        // Make the rename itself durable, now or at the end of the batch; a failure here loses
        // nothing already written.
        folderSyncs().request(folder);
        return {};
    };
    if (DeferredSaves* later = DeferredSaves::Current()) {
        later->Add(path, std::move(finish));
        return;
    }
    if (const std::string failure = finish(); !failure.empty()) {
        throw SaveError(failure);
    }
}

}  // namespace orrindale::office::excel
