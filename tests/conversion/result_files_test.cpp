/*
 * Tests the helpers that look after result files. SameFile and FileSet decide whether two
 * spellings name one file, and AbsolutePath completes relative names. SetAsideFile moves an
 * existing target to a hidden name while its replacement is written, then either drops the old
 * copy or puts it back. CreateFolders makes output folders, and TidyLeftovers recovers or reports
 * what an interrupted run left behind. The ResultFiles fixture gives each test a fresh temporary
 * folder with in/sub already made, plus helpers to write, read and list files there. Several tests
 * branch on _WIN32 because letter case and links behave differently there.
 */
#include "conversion/result_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/temporary_files.h"
#include "test_doubles/temp_folder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orrindale {
namespace {

namespace fs = std::filesystem;

// Each test gets its own TempFolder, and dir is read from it once. temp must stay declared before
// dir so the initializer of dir sees a constructed folder.
struct ResultFiles : ::testing::Test {
    test::TempFolder temp;
    fs::path dir = temp.dir();
    // in/sub exists so that spellings such as in/sub/../a.pub pass through a real folder.
    void SetUp() override { fs::create_directories(dir / "in" / "sub"); }
    // Writes text to dir/rel, replacing any content, and returns the full path. The parent folder
    // must already exist, because an ofstream that cannot open fails without throwing.
    std::string file(const std::string& rel, const std::string& text) const {
        std::ofstream(dir / rel) << text;
        return (dir / rel).string();
    }
    std::string path(const std::string& rel) const { return (dir / rel).string(); }
    // Reads the whole file into a string. A file that cannot be opened reads as empty.
    static std::string contents(const std::string& p) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Lists only the direct entries of in/, sorted so comparisons do not depend on directory
    // order. Tests use it to show that no hidden .~ name stayed behind.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir / "in")) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The table mixes three kinds of pair: spellings that normalize to one path, two different files,
// and paths that do not exist. A missing path equals only another spelling of itself and never an
// existing file.
TEST_F(ResultFiles, SameFileSeesThroughSpellingsLinksAndHardLinks) {
    const std::string a = file("in/a.pub", "a");
    file("in/b.pub", "b");
    struct Case {
        std::string x, y;
        bool same;
    };
    std::vector<Case> cases = {
        {a, a, true},
        {a, path("in/sub/../a.pub"), true},
        {a, path("in/./a.pub"), true},
        {a, path("in//a.pub"), true},
        {a, path("in/b.pub"), false},
        {a, path("in/a.xls"), false},                       // missing: not the same
        {path("in/x.xls"), path("in/sub/../x.xls"), true},  // both missing, one spelling
    };
#ifdef _WIN32
    // Windows names ignore letter case, so a difference in case alone still names the same file.
    cases.push_back({path("in/x.xls"), path("in/X.XLS"), true});
    cases.push_back({a, path("in/A.PUB"), true});
#else
    // The symlink and the hard link each give a.pub a second name that no text comparison of paths
    // could match, yet SameFile must treat both as a.pub.
    fs::create_symlink(dir / "in" / "a.pub", dir / "in" / "link.xls");
    fs::create_hard_link(dir / "in" / "a.pub", dir / "in" / "hard.xls");
    cases.push_back({a, path("in/link.xls"), true});
    cases.push_back({a, path("in/hard.xls"), true});
    cases.push_back({path("in/x.xls"), path("in/X.xls"), false});  // case counts here
#endif
    for (const Case& c : cases) {
        EXPECT_EQ(SameFile(c.x, c.y), c.same) << c.x << " / " << c.y;
    }
}

// A FileSet takes paths whether or not they exist yet, and contains answers under the same
// equivalences SameFile uses.
TEST_F(ResultFiles, AFileSetKnowsItsMembersUnderEverySpelling) {
    FileSet set;
    set.add(file("in/a.pub", "a"));
    // Added while no such file exists, so this member can be recognised only by its spelling.
    set.add(path("in/missing.pub"));
    // b.pub is created only after the adds, giving an existing file that is not a member.
    file("in/b.pub", "b");
    struct Case {
        std::string path;
        bool member;
    };
    std::vector<Case> cases = {
        {path("in/a.pub"), true},
        {path("in/sub/../a.pub"), true},
        {path("in/./a.pub"), true},
        {path("in/missing.pub"), true},
        {path("in/sub/../missing.pub"), true},
        {path("in/b.pub"), false},
        {path("in/a.xls"), false},
    };
#ifdef _WIN32
    cases.push_back({path("in/A.PUB"), true});
#else
    fs::create_symlink(dir / "in" / "a.pub", dir / "in" / "link.xls");
    fs::create_hard_link(dir / "in" / "a.pub", dir / "in" / "hard.xls");
    cases.push_back({path("in/link.xls"), true});
    cases.push_back({path("in/hard.xls"), true});
    cases.push_back({path("in/A.pub"), false});
    // Through a linked folder, before and after the folder itself was looked up.
    set.add(file("in/sub/c.pub", "c"));
    fs::create_directory_symlink(dir / "in" / "sub", dir / "in" / "linked");
    cases.push_back({path("in/linked/c.pub"), true});
    cases.push_back({path("in/linked/d.pub"), false});
    cases.push_back({path("in/sub/c.pub"), true});
    cases.push_back({path("in/linked/../a.pub"), true});
#endif
    for (const Case& c : cases) {
        EXPECT_EQ(set.contains(c.path), c.member) << c.path;
    }
}

TEST_F(ResultFiles, AFileSetOfManyMembersFindsEachOfThemAndNoOther) {
    // Enough members, added in no particular order, for the set to fold its recent additions
    // into its sorted store several times; every other file must stay outside.
    constexpr int kFiles = 600;
    // order holds 0 to 599 and is shuffled with a fixed seed, so every run adds the same sequence.
    std::vector<int> order(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    FileSet set;
    for (int i : order) {
        const std::string name = "in/" + std::to_string(i) + ".pub";
        // Every file exists on disk, but only those whose number is not a multiple of 3 join the
        // set: 400 of the 600.
        file(name, "");
        if (i % 3 != 0) {
            set.add(path(name));
            set.add(path(name));  // twice is once
        }
    }
    // Counts mismatches instead of expecting each file separately, so a failure prints one line
    // rather than hundreds.
    int wrong = 0;
    for (int i = 0; i < kFiles; ++i) {
        wrong += set.contains(path("in/" + std::to_string(i) + ".pub")) != (i % 3 != 0) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

// The current folder is process-wide, so it is changed only for the two calls and restored at
// once.
TEST_F(ResultFiles, AbsolutePathCompletesARelativeNameFromTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir / "in");
    const std::string bare = AbsolutePath("report.pub");
    const std::string dotted = AbsolutePath("./sub/../report.pub");
    fs::current_path(before);
    // Expected is dir/in/report.pub with any . and .. removed. The file never exists, so
    // AbsolutePath must work without it.
    const std::string expected = fs::path(path("in/report.pub")).lexically_normal().string();
    EXPECT_EQ(bare, expected);
    EXPECT_EQ(dotted, expected);
#ifndef _WIN32
    EXPECT_EQ(AbsolutePath("/already/there.pub"), "/already/there.pub");
#endif
    // An empty name stays empty instead of becoming the current folder.
    EXPECT_EQ(AbsolutePath(""), "");
}

// Three scopes use one target in turn. drop keeps the new file, restore deletes the replacement
// and returns the set-aside copy, and leaving scope with neither call acts like restore.
TEST_F(ResultFiles, AFileSetAsideIsHiddenUntilDroppedOrPutBack) {
    const std::string target = file("in/Report.xls", "old");
    {
        SetAsideFile old;
        std::string error;
        ASSERT_TRUE(old.setAside(target, error)) << error;
        EXPECT_FALSE(fs::exists(target));
        // The aside name is a hidden sibling that starts with .~Report.xls. and has more after it.
        // rfind from position 0 is a starts-with test.
        EXPECT_EQ(fs::path(old.asideName()).filename().string().rfind(".~Report.xls.", 0), 0u);
        file("in/Report.xls", "new");
        old.drop();
    }
    EXPECT_EQ(contents(target), "new");
    // Only Report.xls and sub remain, so drop deleted the set-aside copy.
    EXPECT_EQ(names(), (std::vector<std::string>{"Report.xls", "sub"}));

    {
        SetAsideFile old;
        std::string error;
        ASSERT_TRUE(old.setAside(target, error));
        file("in/Report.xls", "half-written");
        EXPECT_TRUE(old.restore());
    }
    // restore discarded the half-written file and returned the set-aside copy, which holds "new"
    // from the first block.
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"Report.xls", "sub"}));

    {
        // Going out of scope without a verdict puts the old file back as well.
        SetAsideFile old;
        std::string error;
        ASSERT_TRUE(old.setAside(target, error));
    }
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"Report.xls", "sub"}));
}

// The program ending mid-run (the window closed, Ctrl+C, a SIGTERM) must not leave the user's old
// workbook under its hidden name: it goes back unless its replacement was already saved.
TEST_F(ResultFiles, AFileSetAsideReturnsWhenTheProgramEndsFirst) {
    const std::string target = file("in/Report.xls", "old");
    SetAsideFile old;
    std::string error;
    ASSERT_TRUE(old.setAside(target, error)) << error;
    const std::string aside = old.asideName();
    RemovePendingTemporaryFiles();  // what the window's close and the ending signals do
    // The target had no replacement yet, so the old content went back and nothing remains under
    // the aside name.
    EXPECT_EQ(contents(target), "old");
    EXPECT_FALSE(fs::exists(aside));

    // Ended after the new workbook was saved: that stays, and so does the old one, aside.
    ASSERT_TRUE(old.setAside(target, error)) << error;
    const std::string stillAside = old.asideName();
    // A replacement now exists at the target, so the ending cleanup keeps it and leaves the old
    // copy under its aside name.
    file("in/Report.xls", "new");
    RemovePendingTemporaryFiles();
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(contents(stillAside), "old");
    // Deletes the old copy so the test leaves nothing hidden behind.
    old.drop();
}

#ifndef _WIN32
// A child that dies of a signal never runs the SetAsideFile destructor. So the old file can return
// only through the program's signal handling, and WIFSIGNALED checks that the child really died of
// the signal rather than exiting.
TEST_F(ResultFiles, AFileSetAsideReturnsWhenASignalEndsTheProgram) {
    const std::string target = file("in/Report.xls", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        SetAsideFile old;
        std::string error;
        // Exit code 3 marks a failed setAside, which the WIFSIGNALED assertion then reports
        // through the printed status.
        if (!old.setAside(target, error)) {
            ::_exit(3);
        }
        ::raise(SIGTERM);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << status;
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"Report.xls", "sub"}));
}
#endif

// With no file at the target, setAside succeeds with an empty aside name. restore then deletes
// whatever was written there in the meantime.
TEST_F(ResultFiles, NothingToSetAsideAndAFolderInTheWay) {
    SetAsideFile none;
    std::string error;
    EXPECT_TRUE(none.setAside(path("in/missing.xls"), error));
    EXPECT_EQ(none.asideName(), "");
    file("in/missing.xls", "written");
    EXPECT_TRUE(none.restore());  // only the replacement goes
    EXPECT_FALSE(fs::exists(path("in/missing.xls")));

    SetAsideFile folder;
    // A folder at the target is refused with this exact message and left in place.
    EXPECT_FALSE(folder.setAside(path("in/sub"), error));
    EXPECT_EQ(error, "a folder of that name is in the way");
    EXPECT_TRUE(fs::is_directory(path("in/sub")));
}

// CreateFolders makes every missing parent and succeeds again when the folder already exists. It
// fails with a non-empty error when a plain file stands where a folder is needed.
TEST_F(ResultFiles, CreateFoldersMakesTheParentsOrSaysWhyNot) {
    std::string error;
    EXPECT_TRUE(CreateFolders(path("new/deeper/out"), error)) << error;
    EXPECT_TRUE(fs::is_directory(path("new/deeper/out")));
    EXPECT_TRUE(CreateFolders(path("new/deeper/out"), error));  // already there
    const std::string blocker = file("in/plain", "x");
    EXPECT_FALSE(CreateFolders(blocker + "/out", error));
    EXPECT_FALSE(error.empty());
}

// Opens the file through test::PathFromUtf8 in binary mode, so the non-ASCII names below are
// converted rather than used as narrow strings, and bytes come back unchanged.
std::string ContentsOf(const std::string& path) {
    std::ifstream in(test::PathFromUtf8(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each name a killed run may leave, with what is present beside it, and what becomes of it.
TEST(TidyLeftovers, PutsBackWhatItCanAndNamesTheRest) {
    struct Case {
        const char* name;     // in the folder
        const char* beside;   // a file present beside it, or null
        Leftover::Kind kind;  // what it is taken for
        const char* path;     // the path named
        bool named;           // whether it is named at all
    };
    // A name counts as the program's only in two forms: .~, a file name, a dot, digits, then
    // .kept; or .~workbook- followed by digits and .tmp. A .kept file with nothing beside it is
    // put back under its plain name. With a file beside it, it stays aside. A .tmp file is
    // reported as half-written.
    const std::vector<Case> cases = {
        {".~Report.xls.1.kept", nullptr, Leftover::Kind::PutBack, "Report.xls", true},
        {".~日本.xls.12.kept", nullptr, Leftover::Kind::PutBack, "日本.xls", true},
        {".~a.xls.2.kept", "a.xls", Leftover::Kind::KeptAside, ".~a.xls.2.kept", true},
        {".~workbook-123.tmp", nullptr, Leftover::Kind::HalfWritten, ".~workbook-123.tmp", true},
        // Not the program's: left alone.
        {".~notes.kept", nullptr, Leftover::Kind::PutBack, "", false},
        {".~b.xls.x.kept", nullptr, Leftover::Kind::PutBack, "", false},
        {"~$b.xls", nullptr, Leftover::Kind::PutBack, "", false},
        {".~workbook-1.txt", nullptr, Leftover::Kind::PutBack, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so files from one case cannot affect another.
        test::TempFolder folder;
        const std::string hidden = folder.file(c.name, "old");
        if (c.beside != nullptr) {
            folder.file(c.beside, "new");
        }
        // TidyLeftovers takes a list of folders and acts on what it finds in the same call that
        // returns the list.
        const std::vector<Leftover> found = TidyLeftovers({folder.path()});
        if (!c.named) {
            EXPECT_TRUE(found.empty());
            EXPECT_EQ(ContentsOf(hidden), "old");
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, c.kind);
        EXPECT_EQ(found[0].path, folder.sub(c.path));
        // A put-back file was moved: its content is now at the plain name and the hidden name is
        // gone. LeftoverText quotes the hidden path.
        if (c.kind == Leftover::Kind::PutBack) {
            EXPECT_EQ(found[0].from, hidden);
            EXPECT_EQ(ContentsOf(folder.sub(c.path)), "old");
            EXPECT_FALSE(std::filesystem::exists(test::PathFromUtf8(hidden)));
            EXPECT_EQ(LeftoverText(found[0]),
                      "put back from " + hidden + ", where an interrupted run had kept it");
        } else {
            // Kept-aside and half-written files are only reported, never touched.
            EXPECT_EQ(ContentsOf(hidden), "old");
        }
        if (c.beside != nullptr) {
            EXPECT_EQ(ContentsOf(folder.sub(c.beside)), "new");  // the newer workbook stays
        }
        // A second look finds only what is still there.
        EXPECT_EQ(TidyLeftovers({folder.path()}).size(),
                  c.kind == Leftover::Kind::PutBack ? 0u : 1u);
    }
}

// A folder that does not exist is skipped without error, as is an empty one.
TEST(TidyLeftovers, AFolderThatIsGoneOrEmptyHasNone) {
    test::TempFolder folder;
    EXPECT_TRUE(TidyLeftovers({folder.path(), folder.sub("gone")}).empty());
}

}  // namespace
}  // namespace orrindale
