// The folder scans against `find DIR -iname '*.pub'` on one generated tree of 20,000 files in
// 2,000 folders, side by side: the window's (GetSubDirectories2016, then each folder's
// ListFilesInFolder and QualifyingPath, as Add Folder does) and pub2xls's FindMatchingFiles (one
// read per folder, at most one test per file). Both run with a warm
// file-system cache (every timed run after the first reads the same tree).
//
//   folder_scan_bench [--tree=DIR] [benchmark options]
// A given DIR is filled once and kept; otherwise a temporary tree is created and removed.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filelist/add_folder.h"
#include "filelist/folder_search.h"

extern char** environ;

namespace {

using namespace orrindale;

// No window: pending events are a no-op, as they nearly are during a real scan.
class NoWindow : public UserInterface {
  public:
    MessageAnswer showMessage(const std::string& text, MessageButtons, MessageIcon,
                              const std::string&) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
        return MessageAnswer::Ok;
    }
    PointerMode pointer() const override { return PointerMode::Default; }
    void setPointer(PointerMode) override {}
    void processEvents() override {}
    void endProgram() override {}
};

constexpr int kTopFolders = 20;
constexpr int kFoldersPerTop = 99;   // 20 + 20 * 99 = 2,000 folders
constexpr int kFilesPerFolder = 10;  // 20,000 files, 6 of every 10 a Publisher document

std::string g_tree;

void Touch(const std::filesystem::path& p) {
    std::ofstream(p) << "x";
}

void FillFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const char* names[kFilesPerFolder] = {"a.pub",  "b.pub",    "C.PUB",     "d e.pub",
                                          "f.Pub",  "g.pub",    "notes.txt", "letter.docx",
                                          "README", "image.png"};
    for (const char* name : names) {
        Touch(folder / name);
    }
}

void BuildTree(const std::string& root) {
    if (std::filesystem::exists(std::filesystem::path(root) / "top0")) {
        return;
    }
    for (int t = 0; t < kTopFolders; ++t) {
        const auto top = std::filesystem::path(root) / ("top" + std::to_string(t));
        FillFolder(top);
        for (int s = 0; s < kFoldersPerTop; ++s) {
            FillFolder(top / ("sub" + std::to_string(s)));
        }
    }
}

std::size_t ScanTree(UserInterface& ui) {
    std::vector<std::string> folders{g_tree + "/"};
    GetSubDirectories2016(folders, true, ui);
    FolderScanSystem& system = NativeFolderScanSystem();
    std::size_t found = 0;
    for (const auto& entry : folders) {
        const std::string folder = entry.substr(0, entry.size() - 1);
        for (const std::string& name : ListFilesInFolder(folder, "*.pub")) {
            found += QualifyingPath(folder, name, system) ? 1 : 0;
        }
    }
    return found;
}

// Runs find with its output into a pipe and counts the lines, as a caller of find would.
std::size_t RunFind() {
    int out[2];
    if (pipe(out) != 0) {
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = "find", pattern = "-iname", glob = "*.pub";
    std::vector<char*> argv{program.data(), g_tree.data(), pattern.data(), glob.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::size_t lines = 0;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            lines += buffer[i] == '\n' ? 1 : 0;
        }
    }
    close(out[0]);
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return lines;
}

void BM_FolderScan(benchmark::State& state) {
    NoWindow ui;
    std::size_t found = 0;
    for (auto _ : state) {
        found = ScanTree(ui);
        benchmark::DoNotOptimize(found);
    }
    state.counters["files_found"] = static_cast<double>(found);
}
BENCHMARK(BM_FolderScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindMatchingFiles(benchmark::State& state) {
    NoWindow ui;
    std::size_t found = 0;
    for (auto _ : state) {
        found = FindMatchingFiles(g_tree, "*.pub", ui).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["files_found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindMatchingFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Find(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        found = RunFind();
        benchmark::DoNotOptimize(found);
    }
    state.counters["files_found"] = static_cast<double>(found);
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::string given;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--tree=", 7) == 0) {
            given = argv[i] + 7;
        } else {
            rest.push_back(argv[i]);
        }
    }
    std::filesystem::path temporary;
    if (given.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orrindale-scan-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        temporary = pattern;
        given = pattern;
    }
    g_tree = given;
    BuildTree(g_tree);

    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!temporary.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(temporary, ec);
    }
    return 0;
}
