/*
 * Checks the registry of temporary files still being written. Files registered through a live
 * PendingTemporaryFile are removed by RemovePendingTemporaryFiles, or when the process is ended by
 * SIGINT, SIGTERM, SIGHUP or SIGPIPE. The process must still die by that same signal. A forked
 * child is used for each signal test, so the test process itself is not killed.
 */
#include "support/temporary_files.h"
#include "test_doubles/temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orrindale {
namespace {

namespace fs = std::filesystem;

struct Folder {
    test::TempFolder temp;
    // Declared after temp, so the folder exists before path is read from it.
    fs::path path = temp.dir();
};

// The child registers a file being written, then is sent `signal`. Returns its wait status.
int endWhileWriting(const fs::path& pending, const fs::path& finished, int signal) {
    // In the child, writing stays registered when the signal arrives, while done has already left
    // the registry.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(signal, SIG_DFL);  // as a program started from a shell has it
        std::ofstream(pending) << "half a workbook";
        std::ofstream(finished) << "a workbook";
        PendingTemporaryFile writing(pending.string());
        { PendingTemporaryFile done(finished.string()); }  // renamed into place: not ours now
        ::raise(signal);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, RemovesTheFileBeingWrittenAndStillEndsTheProgram) {
    Folder folder;
    const fs::path pending = folder.path / ".~workbook-1.tmp";
    const fs::path finished = folder.path / "Converted.xls";
    const int status = endWhileWriting(pending, finished, GetParam());
    // The child must die by the signal, not exit, so handling the signal must not turn it into a
    // normal exit.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_TRUE(fs::exists(finished));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE));

TEST(PendingTemporaryFile, IsRegisteredOnlyWhileItIsWritten) {
    // Measured against the count before, so entries left by other tests do not matter.
    const int before = PendingTemporaryFileCount();
    {
        PendingTemporaryFile writing("/tmp/.~workbook-2.tmp");
        EXPECT_EQ(PendingTemporaryFileCount(), before + 1);
    }
    EXPECT_EQ(PendingTemporaryFileCount(), before);
}

TEST(PendingTemporaryFile, TheWindowsCloseRemovesIt) {
    Folder folder;
    const fs::path pending = folder.path / ".~workbook-3.tmp";
    std::ofstream(pending) << "half a workbook";
    PendingTemporaryFile writing(pending.string());
    // Removal happens while writing is still alive, as at a window close.
    RemovePendingTemporaryFiles();
    EXPECT_FALSE(fs::exists(pending));
}

}  // namespace
}  // namespace orrindale
