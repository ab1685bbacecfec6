/*
 * Checks that PathList, whether built from a vector or filled by push_back, gives back each path
 * unchanged by index, by count and as a whole vector. It also checks that a long list whose
 * entries share folders holds far fewer bytes than its text.
 */
#include "support/path_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orrindale {
namespace {

TEST(PathList, GivesBackEveryPathAsItWasAdded) {
    const std::string longName(300, 'x');  // lengths that take two bytes to note
    struct Case {
        const char* what;
        std::vector<std::string> paths;
    };
    // The cases include an empty list, empty and repeated entries, paths that are prefixes of
    // their neighbours, and non-ASCII bytes. The embedded NUL survives only because that string is
    // built with an explicit length of 4.
    const std::vector<Case> cases = {
        {"none", {}},
        {"one", {"/a/b.pub"}},
        {"empty and repeated", {"", "/a/b.pub", "/a/b.pub", "", "/a/b.pub"}},
        {"one a prefix of the next", {"/a", "/a/b", "/a/b/c.pub", "/a", "/"}},
        {"long shared folder", {"/" + longName + "/1.pub", "/" + longName + "/2.pub", longName}},
        {"bytes beyond ASCII and NUL",
         {"/d\xC3\xA9j\xC3\xA0/\xE6\x96\x87.pub", std::string("/n\0l", 4), "C:\\x\\y.pub"}},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh list from the vector, so nothing is carried over from one case
        // to the next.
        const PathList list(c.paths);
        EXPECT_EQ(list.size(), c.paths.size()) << c.what;
        EXPECT_EQ(list.toVector(), c.paths) << c.what;
        for (std::size_t i = 0; i < c.paths.size(); ++i) {
            EXPECT_EQ(list[i], c.paths[i]) << c.what << " #" << i;
        }
    }
}

TEST(PathList, FindsAnyEntryOfALongListAndKeepsAFoldersNamesSmall) {
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i) {
        paths.push_back("/archive/2019/folder-" + std::to_string(i / 100) + "/document-" +
                        std::to_string(i) + ".pub");
    }
    PathList list;
    std::size_t whole = 0;
    for (const std::string& path : paths) {
        list.push_back(path);
        whole += path.size();
    }
    // Spot-checks random access at both ends, in the middle and across the indices 15 to 17.
    for (std::size_t i : {0u, 1u, 15u, 16u, 17u, 500u, 999u}) {
        EXPECT_EQ(list[i], paths[i]) << i;
    }
    EXPECT_EQ(list.toVector(), paths);
    // i / 100 puts the 1000 paths into ten folders of 100 each. Path 0,
    // "/archive/2019/folder-0/document-0.pub", alone has 37 characters, so storage under a third
    // of the total text means the shared folder part is not stored once per entry.
    EXPECT_LT(list.heldBytes(), whole / 3);
}

}  // namespace
}  // namespace orrindale
