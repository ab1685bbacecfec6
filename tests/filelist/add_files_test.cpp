/*
 * Tests AddFilesByDialog, which shows the open-files dialog once and appends the chosen paths
 * after whatever the FileList already holds. ScriptedDialogs supplies the dialog's raw answer and
 * records each request, and ScriptedUi records any message box. A raw answer is empty on cancel,
 * or a single full path, or a folder followed by NUL-separated file names that are joined with the
 * path style's separator. The scripted answer "!toolong" leads to the too-many-files message, and
 * a thrown exception leads to an error report.
 */
#include "filelist/add_files.h"

#include <gtest/gtest.h>

#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

using Texts = std::vector<std::string>;
using namespace std::string_literals;

// One parameterized case. name becomes the test's suffix, answer is the raw dialog result, and
// items are the entries expected after the existing one.
struct DialogCase {
    const char* name;
    std::string answer;
    PathStyle style;
    Texts items;
};

class AddFilesByDialogTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(AddFilesByDialogTest, AppendsWhatTheDialogReturns) {
    const DialogCase& c = GetParam();
    FileList list;
    // An entry already in the list shows that new paths are appended rather than replacing it.
    list.Add("already");
    test::ScriptedUi ui;
    test::ScriptedDialogs dialogs;
    dialogs.openFilesAnswers.push_back(c.answer);

    AddFilesByDialog(list, dialogs, ui, c.style);

    Texts expected{"already"};
    expected.insert(expected.end(), c.items.begin(), c.items.end());
    EXPECT_EQ(list.Texts(), expected);
    EXPECT_TRUE(ui.messages.empty());
    // Every answer, cancel included, must come from exactly one request with this title, filter,
    // flags and buffer size.
    ASSERT_EQ(dialogs.openFilesRequests.size(), 1u);
    const OpenFilesRequest& r = dialogs.openFilesRequests[0];
    EXPECT_EQ(r.title, "Add File(s) - Hold Ctrl to select multiple files");
    EXPECT_EQ(r.filter, "Publisher Files (*.pub)|*.pub|");
    EXPECT_EQ(r.flags, 2621953);
    EXPECT_EQ(r.bufferSize, 30000u);
}

// A folder that already ends in a separator, such as a drive root, gets no second one. A share
// path keeps its leading backslashes, and a single answer is kept exactly, doubled backslashes
// included. Names already listed are added again.
INSTANTIATE_TEST_SUITE_P(
    Answers, AddFilesByDialogTest,
    ::testing::Values(
        DialogCase{"Cancel", "", PathStyle::Windows, {}},
        DialogCase{"OneFile", R"(C:\Work\a.pub)", PathStyle::Windows, {R"(C:\Work\a.pub)"}},
        DialogCase{
            "OneFileKeptAsItIs", R"(C:\\Work\\a.pub)", PathStyle::Windows, {R"(C:\\Work\\a.pub)"}},
        DialogCase{"ThreeFilesInAFolder",
                   "C:\\Work\0a.pub\0b.pub\0c.pub"s,
                   PathStyle::Windows,
                   {R"(C:\Work\a.pub)", R"(C:\Work\b.pub)", R"(C:\Work\c.pub)"}},
        DialogCase{
            "DriveRoot", "D:\\\0a.pub\0b.pub"s, PathStyle::Windows, {R"(D:\a.pub)", R"(D:\b.pub)"}},
        DialogCase{"NetworkFolder",
                   "\\\\srv\\share\\docs\0a.pub\0b.pub"s,
                   PathStyle::Windows,
                   {R"(\\srv\share\docs\a.pub)", R"(\\srv\share\docs\b.pub)"}},
        DialogCase{"AlreadyListedAddsAgain",
                   "C:\\W\0already\0already"s,
                   PathStyle::Windows,
                   {R"(C:\W\already)", R"(C:\W\already)"}},
        DialogCase{"PosixFolder",
                   "/home/ann/My Docs\0a.pub\0b c.pub"s,
                   PathStyle::Posix,
                   {"/home/ann/My Docs/a.pub", "/home/ann/My Docs/b c.pub"}},
        DialogCase{"PosixRoot", "/\0a.pub"s, PathStyle::Posix, {"/a.pub"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Uses the default path style. Nothing is added and only the plain OK message appears; its empty
// caption means the application title.
TEST(AddFilesByDialog, TooManyFilesShowsThePlainMessageAndAddsNothing) {
    FileList list;
    test::ScriptedUi ui;
    test::ScriptedDialogs dialogs;
    dialogs.openFilesAnswers.push_back("!toolong");

    AddFilesByDialog(list, dialogs, ui);

    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "You've selected too many files to add.\r\r"
              "Please try adding via the \"Add All\" button.");
    EXPECT_EQ(ui.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(ui.messages[0].caption, "");  // the application title
}

// Dialogs whose openFiles always throws, which leads AddFilesByDialog into its general error
// report.
class FailingDialogs : public test::ScriptedDialogs {
  public:
    std::string openFiles(const OpenFilesRequest&) override {
        throw std::runtime_error("Unable to show the dialog");
    }
};

// The report starts with the exception text and a location line, followed by more text after the
// two carriage returns. rfind at 0 checks only that prefix.
TEST(AddFilesByDialog, AnyOtherFailureIsReportedAndNothingIsAdded) {
    FileList list;
    test::ScriptedUi ui;
    FailingDialogs dialogs;

    AddFilesByDialog(list, dialogs, ui);

    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Application Error");
    EXPECT_EQ(
        ui.messages[0].text.rfind("Unable to show the dialog\r\n"
                                  "in Tessaly2021/08/31.Form1.PushButton1_Click at line 100\r\r",
                                  0),
        0u);
}

}  // namespace
}  // namespace orrindale
