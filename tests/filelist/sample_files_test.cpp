/*
 * Tests the sample-list support. Scrambling adds the key's character codes to a text's
 * Windows-1252 codes, and unscrambling takes them off. Recording stores the scrambled,
 * bar-separated full paths of the sample folder's files under the Snapshot setting. The sample
 * button adds the recorded samples that still exist, asks whether to open their folder and reports
 * failures in an error message. Texts are UTF-8 throughout, so helpers convert Windows-1252 codes
 * to UTF-8 and count characters.
 */
#include "filelist/sample_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/error_report.h"
#include "test_doubles/scripted_ui.h"
#include "test_doubles/temp_folder.h"

namespace orrindale {
namespace {

namespace fs = std::filesystem;

// A character of Windows-1252 code `code`, as UTF-8.
std::string Cp1252(int code) {
    // Codes 0x80 to 0x9F are looked up in this table, and every other code is taken as its own
    // Unicode value.
    static constexpr char32_t kHigh[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    const char32_t c = (code >= 0x80 && code < 0xA0) ? kHigh[code - 0x80] : char32_t(code);
    // Encodes the character as one to three UTF-8 bytes. For example, code 0xE9 gives 0xC0 | 0x03
    // = 0xC3 and then 0x80 | 0x29 = 0xA9.
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TEST(Scrambling, EveryCodeFrom1To255ComesBackInTextsLongerThanTheKey) {
    std::string text;
    for (int code = 1; code <= 255; ++code) {
        text += Cp1252(code);
    }
    // Characters are counted rather than bytes, since a scrambled code may need a different number
    // of UTF-8 bytes than the plain one.
    const std::string scrambled = ScrambleText(text, kSampleListKey);
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(Characters(scrambled), 255u);
    EXPECT_EQ(UnscrambleText(scrambled, kSampleListKey), text);
    // Every starting offset against the key, so each code meets each key character.
    for (std::size_t shift = 1; shift < 8; ++shift) {
        // Prefixing 1 to 7 letters shifts which key character each code meets.
        const std::string shifted = std::string(shift, 'a') + text;
        EXPECT_EQ(UnscrambleText(ScrambleText(shifted, kSampleListKey), kSampleListKey), shifted);
    }
}

TEST(Scrambling, AddsTheKeyCodesAndWrapsAbove255) {
    struct Case {
        std::string plain, key, scrambled;
    };
    // When the sum of the two codes is above 255, 255 is taken off, so 255 itself stays and 256
    // becomes 1. With key "ab", the third letter meets the key's first letter again: 99 + 97 =
    // 196.
    const std::vector<Case> cases = {
        {"a", "q", Cp1252(97 + 113)},                            // 210, no wrap
        {Cp1252(255), "q", Cp1252(113)},                         // 368 - 255
        {Cp1252(142), "q", Cp1252(255)},                         // exactly 255 stays
        {Cp1252(143), "q", Cp1252(1)},                           // 256 - 255
        {"abc", "ab", Cp1252(194) + Cp1252(196) + Cp1252(196)},  // the key repeats from its start
        {"", "quillfen", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrambleText(c.plain, c.key), c.scrambled) << c.plain;
        EXPECT_EQ(UnscrambleText(c.scrambled, c.key), c.plain) << c.plain;
    }
}

TEST(Scrambling, CodeZeroComesBackAs255AndForeignCharactersAsQuestionMarks) {
    const std::string zero(1, '\0');
    // A plain code 0 is expected back as 255 and a character with no Windows-1252 code as "?". An
    // empty key is rejected with std::invalid_argument.
    EXPECT_EQ(UnscrambleText(ScrambleText(zero, kSampleListKey), kSampleListKey), Cp1252(255));
    EXPECT_EQ(UnscrambleText(ScrambleText("x\u4E2Dy", kSampleListKey), kSampleListKey), "x?y");
    EXPECT_THROW(ScrambleText("x", ""), std::invalid_argument);
}

TEST(Scrambling, TextsOfAnyLengthWork) {
    std::string text;
    // Cycles through codes 1 to 255 over and over, so the key is reused many times across the
    // text.
    for (int i = 0; i < 40000; ++i) {
        text += Cp1252(1 + i % 255);
    }
    const std::string scrambled = ScrambleText(text, kSampleListKey);
    EXPECT_EQ(Characters(scrambled), 40000u);
    EXPECT_EQ(UnscrambleText(scrambled, kSampleListKey), text);
}

TEST(Scrambling, LetsTheWindowWorkOncePerCharacter) {
    test::ScriptedUi ui;
    // Five calls for "héllo", whose é takes two UTF-8 bytes, show one call per character rather
    // than per byte. Unscrambling adds five more.
    const std::string scrambled = ScrambleText(ui, "h\u00E9llo", kSampleListKey);
    EXPECT_EQ(ui.processEventsCalls, 5);
    EXPECT_EQ(UnscrambleText(ui, scrambled, kSampleListKey), "h\u00E9llo");
    EXPECT_EQ(ui.processEventsCalls, 10);
}

class SampleFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = root_ + "/Program Folder";
        fs::create_directories(program_);
    }
    void sample(const std::string& name) {
        fs::create_directories(program_ + "/Samples");
        // Each sample gets some content; the tests only look at its name and whether it exists.
        std::ofstream(program_ + "/Samples/" + name) << "pub";
    }
    std::string snapshot() const {
        return GetSetting(settings_, kSettingsApplication, kSettingsSection, "Snapshot", "<none>");
    }
    // Splits the unscrambled snapshot at each "|" and sorts the parts, so the order of recording
    // does not matter. "a|b" gives {"a","b"}, and an empty snapshot gives one empty part.
    std::vector<std::string> recorded() const {
        const std::string plain = UnscrambleText(snapshot(), kSampleListKey);
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t bar; (bar = plain.find('|', start)) != std::string::npos;
             start = bar + 1) {
            parts.push_back(plain.substr(start, bar - start));
        }
        parts.push_back(plain.substr(start));
        std::sort(parts.begin(), parts.end());
        return parts;
    }

    test::TempFolder temp_;
    // Initialized from temp_, which must stay declared above it so that it is built first.
    std::string root_ = temp_.path();
    std::string program_;
    MemorySettingsStore settings_;
    test::ScriptedUi ui_;
    test::RecordingShell shell_;
    FileList list_;
};

TEST_F(SampleFiles, RecordingKeepsTheFullPathsOfTheFilesInTheSampleFolder) {
    sample("Flyer.pub");
    sample("Newsletter.pub");
    sample("Price List.pub");
    sample(".hidden.pub");
    fs::create_directories(program_ + "/Samples/Sub folder");
    // A hidden file is recorded like any other and the subfolder is not, so four paths are joined
    // by three bars.
    RecordSampleList(ui_, settings_, program_);
    const std::string s = program_ + "/Samples/";
    const std::vector<std::string> expected = {s + ".hidden.pub", s + "Flyer.pub",
                                               s + "Newsletter.pub", s + "Price List.pub"};
    EXPECT_EQ(recorded(), expected);
    const std::string plain = UnscrambleText(snapshot(), kSampleListKey);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '|'), 3);
    EXPECT_GT(ui_.processEventsCalls, 0);
}

// With no Samples folder, and again with an empty one, the setting is written as empty text rather
// than left at its default.
TEST_F(SampleFiles, NoSampleFolderIsRecordedAsEmptyText) {
    RecordSampleList(ui_, settings_, program_);
    EXPECT_EQ(snapshot(), "");
    fs::create_directories(program_ + "/Samples");
    RecordSampleList(ui_, settings_, program_);
    EXPECT_EQ(snapshot(), "");
    // Once samples are there, a later recording finds them.
    sample("Flyer.pub");
    RecordSampleList(ui_, settings_, program_);
    EXPECT_EQ(recorded(), std::vector<std::string>{program_ + "/Samples/Flyer.pub"});
}

TEST_F(SampleFiles, ClickingTwiceAddsEachSampleOnceAndAsksTwice) {
    sample("Flyer.pub");
    sample("Newsletter.pub");
    RecordSampleList(ui_, settings_, program_);
    list_.Add("/elsewhere/Mine.pub");
    ui_.answers = {MessageAnswer::No, MessageAnswer::No};
    // Two clicks answered No: the earlier entry stays first, each sample is added only once, and
    // the question is asked once per click.
    PushButton6_Click(list_, ui_, shell_, settings_, program_);
    PushButton6_Click(list_, ui_, shell_, settings_, program_);
    std::vector<std::string> texts = list_.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "/elsewhere/Mine.pub");
    // The samples' order among themselves is not fixed, so only they are sorted.
    std::sort(texts.begin() + 1, texts.end());
    EXPECT_EQ(texts[1], program_ + "/Samples/Flyer.pub");
    EXPECT_EQ(texts[2], program_ + "/Samples/Newsletter.pub");
    ASSERT_EQ(ui_.messages.size(), 2u);
    for (const auto& m : ui_.messages) {
        EXPECT_EQ(m.text,
                  "Would you like this software to open the folder where these sample files are "
                  "stored (so that you can view them before working with them)?");
        EXPECT_EQ(m.buttons, MessageButtons::YesNo);
        EXPECT_EQ(m.icon, MessageIcon::None);
        EXPECT_EQ(m.caption, "");
    }
    EXPECT_TRUE(shell_.opened.empty());  // No opens nothing
}

TEST_F(SampleFiles, YesOpensTheSampleFolder) {
    sample("Flyer.pub");
    RecordSampleList(ui_, settings_, program_);
    ui_.answers = {MessageAnswer::Yes};
    PushButton6_Click(list_, ui_, shell_, settings_, program_);
    // Yes opens the Samples folder, given with its trailing separator.
    EXPECT_EQ(shell_.opened, std::vector<std::string>{program_ + "/Samples/"});
}

TEST_F(SampleFiles, WhenNothingCanOpenTheFolderTheReportNamesItAndTheSamplesStayListed) {
    sample("Flyer.pub");
    RecordSampleList(ui_, settings_, program_);
    shell_.failOpen = true;
    ui_.answers = {MessageAnswer::Yes};
    PushButton6_Click(list_, ui_, shell_, settings_, program_);
    EXPECT_EQ(list_.Texts(), std::vector<std::string>{program_ + "/Samples/Flyer.pub"});
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1].caption, "Application Error");
    EXPECT_EQ(ui_.messages[1].text, BuildErrorReportText("Could not open " + program_ + "/Samples/",
                                                         kLoadSamplesProcedurePath, 100));
}

TEST_F(SampleFiles, OnlyRecordedSamplesThatStillExistAreAdded) {
    sample("Flyer.pub");
    sample("Newsletter.pub");
    RecordSampleList(ui_, settings_, program_);
    // Newsletter is recorded but gone, and Added later exists but is not recorded, so only Flyer
    // passes both checks.
    fs::remove(program_ + "/Samples/Newsletter.pub");
    sample("Added later.pub");
    ui_.answers = {MessageAnswer::No};
    PushButton6_Click(list_, ui_, shell_, settings_, program_);
    EXPECT_EQ(list_.Texts(), std::vector<std::string>{program_ + "/Samples/Flyer.pub"});
}

TEST_F(SampleFiles, TheSamplesAreFoundAfterTheProgramFolderMoved) {
    sample("Price List.pub");
    RecordSampleList(ui_, settings_, program_);
    const std::string moved = root_ + "/Moved Ørrindale";
    // The recording holds the old folder's paths. After the move, the click is given the new
    // folder, and both the added entry and the opened folder use it.
    fs::rename(program_, moved);
    ui_.answers = {MessageAnswer::Yes};
    PushButton6_Click(list_, ui_, shell_, settings_, moved);
    EXPECT_EQ(list_.Texts(), std::vector<std::string>{moved + "/Samples/Price List.pub"});
    EXPECT_EQ(shell_.opened, std::vector<std::string>{moved + "/Samples/"});
}

TEST_F(SampleFiles, WithoutARecordingNothingIsAddedButTheQuestionComes) {
    sample("Flyer.pub");
    ui_.answers = {MessageAnswer::No};
    // With no Snapshot setting at all, no entry is added, but the question about opening the
    // folder is still asked.
    PushButton6_Click(list_, ui_, shell_, settings_, program_);
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(ui_.messages.size(), 1u);
}

// Every read and write throws, so any settings access fails.
class FailingSettings : public SettingsStore {
  public:
    std::optional<std::string> read(const std::string&, const std::string&,
                                    const std::string&) const override {
        throw std::runtime_error("Settings unreadable");
    }
    void write(const std::string&, const std::string&, const std::string&,
               const std::string&) override {
        throw std::runtime_error("Settings unwritable");
    }
};

TEST_F(SampleFiles, AFailureIsReportedUnderTheButtonAtLine100) {
    FailingSettings settings;
    PushButton6_Click(list_, ui_, shell_, settings, program_);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].caption, "Application Error");
    EXPECT_EQ(
        ui_.messages[0].text.rfind(
            "Settings unreadable\r\nin Tessaly2021/08/31.Form1.PushButton6_Click at line 100\r\r",
            0),
        0u);
    // Recording has no report of its own: its failure reaches the caller.
    EXPECT_THROW(RecordSampleList(ui_, settings, program_), std::runtime_error);
}

}  // namespace
}  // namespace orrindale
