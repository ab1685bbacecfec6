/*
 * Checks settings read through a MemorySettingsStore and the conversions between text and truth
 * values. A stored empty value is returned as stored, not replaced by the default.
 */
#include "support/settings.h"

#include <gtest/gtest.h>

namespace orrindale {
namespace {

TEST(Settings, MissingKeyGivesTheDefaultAndAnEmptyValueStaysEmpty) {
    MemorySettingsStore store;
    EXPECT_EQ(GetSetting(store, "Kestrelby", "Orrindale", "Option1", "1"), "1");
    // The empty value is saved on purpose, to show it differs from a missing key.
    SaveSetting(store, "Kestrelby", "Orrindale", "Output Folder", "");
    EXPECT_EQ(GetSetting(store, "Kestrelby", "Orrindale", "Output Folder", "/home/me/Desktop/"),
              "");
    SaveSetting(store, "Kestrelby", "Orrindale", "LastFolder", "/a");
    // A key that only begins with a stored key does not match it.
    EXPECT_EQ(GetSetting(store, "Kestrelby", "Orrindale", "LastFolderDot", ""), "");
    // Keys are matched with their letter case, so "lastfolder" misses "LastFolder" and gives the
    // default.
    EXPECT_EQ(GetSetting(store, "Kestrelby", "Orrindale", "lastfolder", "none"), "none");
}

TEST(Settings, TruthValuesReadLikeTheRuntime) {
    // True and False are read in any case, and numbers count as true when non-zero, with
    // surrounding spaces allowed.
    const std::vector<std::pair<std::string, bool>> readable = {
        {"True", true}, {"FALSE", false}, {"true", true}, {"1", true},
        {"0", false},   {"-1", true},     {"2.5", true},  {" 0 ", false},
    };
    for (const auto& [text, value] : readable) {
        EXPECT_EQ(TextToTruth(text), value) << text;
    }
    for (const std::string text :
         {"", "yes", "Truee", "1x", "inf", "nan", "-Infinity", "0x0", "0x1p3"}) {
        EXPECT_THROW(TextToTruth(text), std::exception) << text;
    }
    EXPECT_EQ(TruthToText(true), "True");
    EXPECT_EQ(TruthToText(false), "False");
}

}  // namespace
}  // namespace orrindale
