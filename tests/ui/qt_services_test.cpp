#include "ui/qt/qt_services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

#include "conversion/publisher1.h"
#include "support/error_report.h"
#include "support/temporary_files.h"
#include "test_doubles/scripted_ui.h"
#include "ui/form1_test_support.h"
#include "ui/qt/qt_user_interface.h"

namespace orrindale {
namespace {

using qt::QtSettingsStore;
using test::TempFolder;
using ::testing::ElementsAre;

// ---- settings

struct Settings : ::testing::Test {
    TempFolder root;
    QtSettingsStore store{QString::fromStdString(root.path())};
    std::optional<std::string> read(const std::string& key) const {
        return store.read("Kestrelby", "Orrindale", key);
    }
};

TEST_F(Settings, MissingIsNotEmptyAndValuesRoundTrip) {
    EXPECT_EQ(read("Output Folder"), std::nullopt);
    store.write("Kestrelby", "Orrindale", "Output Folder", "");
    EXPECT_EQ(read("Output Folder"), "");
    for (const std::string& value :
         {std::string("C:\\Users\\Ann Lee\\Desktop\\"), std::string("/tmp/Bücher, Ω; \"q\"|x"),
          std::string("a\x01\x7f\r\n b"), std::string("True")}) {
        store.write("Kestrelby", "Orrindale", "Output Folder", value);
        EXPECT_EQ(read("Output Folder"), value);
    }
    // Keys keep their exact names; a key with a similar name is another key.
    store.write("Kestrelby", "Orrindale", "LastFolder", "/a");
    store.write("Kestrelby", "Orrindale", "LastFolderDot", "/b");
    EXPECT_EQ(read("LastFolder"), "/a");
    EXPECT_EQ(read("LastFolderDot"), "/b");
    EXPECT_TRUE(QFile::exists(store.fileFor("Kestrelby")));
    // Another store on the same file sees what was written (the next start of the program).
    QtSettingsStore again{QString::fromStdString(root.path())};
    EXPECT_EQ(again.read("Kestrelby", "Orrindale", "LastFolderDot"), "/b");
    EXPECT_EQ(again.read("Kestrelby", "Other", "LastFolderDot"), std::nullopt);
}

TEST_F(Settings, AHandEditedListIsOneText) {
    std::filesystem::create_directories(root.sub("Kestrelby"));
    std::ofstream(root.sub("Kestrelby/Orrindale.ini")) << "[Orrindale]\nExtension=pub,doc\n";
    EXPECT_EQ(read("Extension"), "pub,doc");
}

TEST_F(Settings, ADamagedFileDoesNotStopTheProgram) {
    std::filesystem::create_directories(root.sub("Kestrelby"));
    {
        std::ofstream f(root.sub("Kestrelby/Orrindale.ini"), std::ios::binary);
        f << "[Orr\xff\xfe\x00indale\n=\n\x01\x02garbage[[[]\n";
        f.write("\0\0\0", 3);
    }
    // The damage reads as a missing key; a new value is written and read back.
    EXPECT_EQ(read("Option1"), std::nullopt);
    store.write("Kestrelby", "Orrindale", "Option1", "True");
    EXPECT_EQ(read("Option1"), "True");
}

TEST_F(Settings, AnUnreadableStoreReadsAsMissingAndAWriteFails) {
    // A folder where the file should be: neither readable nor writable as a file.
    std::filesystem::create_directories(root.sub("Kestrelby/Orrindale.ini"));
    EXPECT_EQ(read("Option1"), std::nullopt);
    EXPECT_THROW(store.write("Kestrelby", "Orrindale", "Option1", "True"), SettingsWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(root.sub("Kestrelby/Orrindale.ini")));
}

// The operations that store a setting inside a trap (start-up, the folder browsers) hear of a
// value that could not be kept in their report, with the statement's line.
TEST_F(Settings, AFailedWriteInsideATrapReachesThatTrapsReport) {
    std::filesystem::create_directories(root.sub("Kestrelby/Orrindale.ini"));
    test::ScriptedUi ui;
    Trap trap(ui, "in Form1.Form_Load ");
    trap.run(136, [&] {
        SaveSetting(store, kSettingsApplication, kSettingsSection, "Output Folder", "/out");
    });
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_THAT(
        ui.messages[0].text,
        ::testing::StartsWith("The settings file \"" + root.sub("Kestrelby/Orrindale.ini") +
                              "\" is not a regular file, so the setting \"Output "
                              "Folder\" cannot be kept.\r\nin Form1.Form_Load at line 136"));
}

// Opening a FIFO for reading waits for a writer, reading a device never ends: a settings file
// that is not a regular file reads as empty at once and is left as it is.
TEST_F(Settings, ASettingsFileThatIsNoRegularFileReadsAsEmptyAndIsNotWritten) {
    std::filesystem::create_directories(root.sub("Kestrelby"));
    const std::string file = root.sub("Kestrelby/Orrindale.ini");
    using Make = std::function<void()>;
    for (const Make& make : {Make([&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }),
                             Make([&] { std::filesystem::create_symlink("/dev/zero", file); })}) {
        std::filesystem::remove(file);
        make();
        const auto type = std::filesystem::symlink_status(file).type();
        EXPECT_EQ(read("Output Folder"), std::nullopt);
        EXPECT_THROW(store.write("Kestrelby", "Orrindale", "Output Folder", "/x"),
                     SettingsWriteError);
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), type);
    }
}

// The program's own store is the user's: the INI file in the configuration folder.
TEST_F(Settings, TheProgramsStoreIsTheUsersOwn) {
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root.path()));
    const QString location = QString::fromStdString(root.sub("Kestrelby/Orrindale.ini"));
    const QSettings::Format format = QSettings::IniFormat;
    QtSettingsStore user;
    EXPECT_EQ(user.fileFor("Kestrelby"), location);
    user.write("Kestrelby", "Orrindale", "Output Folder", "out");
    QSettings direct(location, format);
    EXPECT_EQ(direct.value(QStringLiteral("Orrindale/Output Folder")).toString(), "out");
    hadConfig ? qputenv("XDG_CONFIG_HOME", oldConfig) : qunsetenv("XDG_CONFIG_HOME");
}

// ---- the file dialog's answer

TEST(CommonDialogText, OnePathOrFolderAndNamesSeparatedByNul) {
    EXPECT_EQ(qt::CommonDialogText({}, 100), "");
    EXPECT_EQ(qt::CommonDialogText({"/d/a b.pub"}, 100), "/d/a b.pub");
    EXPECT_EQ(qt::CommonDialogText({"/d/a.pub", "/d/ü.pub"}, 100),
              std::string("/d\0a.pub\0ü.pub", 15));
}

TEST(CommonDialogText, ThrowsWhenTheTextDoesNotFitTheBuffer) {
    const std::string path = "/d/" + std::string(20, 'x');  // 23 characters
    EXPECT_EQ(qt::CommonDialogText({path}, 24), path);
    EXPECT_THROW(qt::CommonDialogText({path}, 23), FileDialogBufferTooSmall);
    const std::string accented = "/d/" + std::string(10, 'x') + "\u00e9\u00e9\u00e9";  // 16 chars
    EXPECT_EQ(qt::CommonDialogText({accented}, 17), accented);  // 19 bytes, but 16 characters
    EXPECT_THROW(qt::CommonDialogText({accented}, 16), FileDialogBufferTooSmall);
    std::vector<std::string> many(2000, "/folder/a-rather-long-document-name.pub");
    EXPECT_THROW(qt::CommonDialogText(many, 30000), FileDialogBufferTooSmall);
}

TEST(NameFilters, TurnTheCommonDialogFormIntoQtFilters) {
    EXPECT_THAT(qt::NameFilters("Publisher Files (*.pub)|*.pub|"),
                ElementsAre("Publisher Files (*.pub)"));
    EXPECT_THAT(qt::NameFilters("Documents|*.pub;*.doc|All|*.*|"),
                ElementsAre("Documents (*.pub *.doc)", "All (*.*)"));
    EXPECT_TRUE(qt::NameFilters("").isEmpty());
}

// A box saying only "Done." is still wide enough for the frame to show its whole title.
TEST(MessageBox, AShortBoxIsWideEnoughForItsTitle) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    for (const QString& title :
         {QStringLiteral("Orrindale"), QStringLiteral("Application Error")}) {
        const int least = qt::MessageBoxWidthForTitle(title);
        EXPECT_GE(least, QFontMetrics(bold).horizontalAdvance(title) + 150);
        QMessageBox box(QMessageBox::NoIcon, title, QStringLiteral("Done."), QMessageBox::Ok);
        qt::WidenForTitle(box);
        box.show();  // not modal: the test goes on
        QCoreApplication::processEvents();
        EXPECT_GE(box.width(), least) << title.toStdString();
        box.close();
    }
}

TEST(DisplayText, LineBreaksOfEveryKindBecomeNewLines) {
    EXPECT_EQ(qt::DisplayText("a\r\nb\r\rc"), "a\nb\n\nc");
}

// ---- the shell's open verb

// The opener stands in for xdg-open: it records what it was given and answers with an exit code.
TEST(Shell, AnOpenerThatFailsOrCannotStartIsReportedWithTheTarget) {
    TempFolder folder;
    const QString record = QString::fromStdString(folder.sub("given.txt"));
    auto opener = [&](int exitCode) {
        return QStringList{
            QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral("printf %s \"$1\" > '%1'; exit %2").arg(record).arg(exitCode),
            QStringLiteral("opener")};
    };
    struct Case {
        QStringList opener;
        std::string target;
        std::string shown;  // the target as the opener gets it and the report names it
        bool runs;          // whether the opener ran at all
        bool fails;
    };
    const QStringList missing{QString::fromStdString(folder.sub("no-such-opener"))};
    const std::vector<Case> cases = {
        {opener(0), "\"https://example.org/help\"", "https://example.org/help", true, false},
        {opener(0), "/srv/Sample Files/", "/srv/Sample Files/", true, false},
        {opener(3), "https://example.org/help", "https://example.org/help", true, true},
        {opener(4), "/srv/Sample Files/", "/srv/Sample Files/", true, true},
        {missing, "https://example.org/", "https://example.org/", false, true},
    };
    for (const Case& c : cases) {
        QFile::remove(record);
        qt::QtShell shell(c.opener, std::chrono::seconds(20));
        std::string report;
        try {
            shell.open(c.target);
        } catch (const ShellOpenError& e) {
            report = e.what();
        }
        EXPECT_EQ(report, c.fails ? "Could not open " + c.shown : "") << c.target;
        QFile given(record);
        if (!c.runs) {
            EXPECT_FALSE(given.exists());
        } else {
            ASSERT_TRUE(given.open(QIODevice::ReadOnly)) << c.target;
            EXPECT_EQ(given.readAll().toStdString(), c.shown);
        }
    }
}

TEST(Shell, AnOpenerStillRunningAfterTheWaitHasOpenedTheTarget) {
    // xdg-open without a desktop environment stays with the browser it started: the open counts
    // as done once the wait is over, and the opener runs on with the target it was given.
    TempFolder folder;
    const QString record = QString::fromStdString(folder.sub("given.txt"));
    const QString ended = QString::fromStdString(folder.sub("ended"));
    qt::QtShell shell(
        {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
         QStringLiteral("printf %s \"$1\" > '%1'; sleep 5; touch '%2'").arg(record, ended),
         QStringLiteral("opener")},
        std::chrono::milliseconds(200));
    shell.open("https://example.org/help");
    EXPECT_FALSE(QFile::exists(ended));  // returned while the opener still ran
    for (int i = 0; i < 200 && QFileInfo(record).size() == 0; ++i) {  // a slow machine's start
        QThread::msleep(25);
    }
    QFile given(record);
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    EXPECT_EQ(given.readAll().toStdString(), "https://example.org/help");
}

// ---- clipboard

TEST(Clipboard, ShapesRoundTripAndOtherContentIsNoShapes) {
    qt::QtClipboard clipboard;
    office::ShapeClip clip;
    clip.pageWidthPt = 612;
    office::Shape box;
    box.type = office::ShapeType::TextBox;
    office::TextRun run;
    run.text = "Hello";
    office::Paragraph paragraph;
    paragraph.runs.push_back(run);
    box.paragraphs.push_back(paragraph);
    clip.shapes.push_back(box);

    clipboard.setShapes(clip);
    EXPECT_EQ(clipboard.shapes(), clip);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hello\n");

    QGuiApplication::clipboard()->setText("someone else's text");
    EXPECT_EQ(clipboard.shapes(), std::nullopt);

    clipboard.setShapes(clip);
    clipboard.clear();
    EXPECT_EQ(clipboard.shapes(), std::nullopt);
}

// ---- pointer images

TEST(CursorFile, ACursorFileLoadsWithItsHotSpot) {
    TempFolder folder;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "ICO"));
    bytes[2] = 2;  // a cursor file: type 2, hot spot in the first directory entry
    bytes[10] = 5;
    bytes[11] = 0;
    bytes[12] = 9;
    bytes[13] = 0;
    const std::string path = folder.file("HAND-M.CUR", bytes.toStdString());

    const QCursor cursor = qt::LoadCursorFile(path);
    EXPECT_EQ(cursor.hotSpot(), QPoint(5, 9));
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));

    EXPECT_THROW(qt::LoadCursorFile(folder.file("bad.cur", "not an image")), std::runtime_error);
    EXPECT_THROW(qt::LoadCursorFile(folder.sub("missing.cur")), std::runtime_error);
}

TEST(CursorFile, TheCustomModeShowsTheHandWithoutAnImage) {
    qt::QtUserInterface ui("Orrindale");
    EXPECT_EQ(ui.customCursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(ui.hasCustomPointerImage());
    EXPECT_THROW(ui.loadCustomPointerImage("/no/such/HAND-M.CUR"), std::runtime_error);
    EXPECT_FALSE(ui.hasCustomPointerImage());
}

// Closing the window ends the program at once, also in the middle of a save: the workbook's
// temporary file goes with it.
TEST(EndProgram, RemovesAWorkbookHalfWritten) {
    // Forked, not run again from the start: the child must name the parent's file.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder folder;
    const std::string pending = folder.file(".~workbook-7.tmp", "half a workbook");
    EXPECT_EXIT(
        {
            PendingTemporaryFile writing(pending);
            qt::QtUserInterface ui("Orrindale");
            ui.endProgram();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(pending));
}

}  // namespace
}  // namespace orrindale

namespace orrindale {
namespace {

double ThreadCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The pause between Copy and Paste sleeps on the event queue: it handles what arrives (a
// timer here) and uses next to no processor time, where a loop polling the clock would use
// the whole pause.
TEST(WaitForEvents, SleepsOnTheEventQueueAndHandlesWhatArrives) {
    qt::QtUserInterface ui("Orrindale");
    bool fired = false;
    QTimer::singleShot(50, [&] { fired = true; });
    const double cpuBefore = ThreadCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    WaitSeconds(ui, 0.5, LocalSecondsSinceMidnight);
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(fired);
    EXPECT_GE(waited.count(), 0.45);
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.1 * waited.count());
}

TEST(EndProgram, EndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qt::QtUserInterface ui("Orrindale");
            ui.endProgram();
            std::fputs("still running", stderr);  // never reached
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("still running")));
}

}  // namespace
}  // namespace orrindale
