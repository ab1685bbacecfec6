/*
 * Tests the Qt main window built over a Form1 core whose services are all scripted. They cover
 * layout, tab and arrow-key order, path shortening, accessibility, fonts, stored settings,
 * progress, pointer mode, keys, drag and drop, and closing. The Window fixture inherits
 * FormHarness, so each test gets fresh doubles, a temporary program folder and a new MainWindow
 * over that harness's form and ui. Tests that depend on the loaded state call loadWithOffice
 * first. The free tests call the helpers ShortenedPath, FitCaption and StoringSettings directly.
 */
#include "ui/qt/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QHelpEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <functional>
#include <memory>
#include <set>

#include "test_doubles/fake_office.h"
#include "ui/form1_test_support.h"

namespace orrindale {
namespace {

using qt::FileListView;
using qt::MainWindow;
using test::FakeOffice;
using test::FormHarness;
using test::TempFolder;
using ::testing::ElementsAre;

// Every test gets a window over a core with scripted services; no box ever opens.
struct Window : ::testing::Test, FormHarness {
    // Held by pointer so TearDown can destroy the window at a chosen moment, before the form's
    // view is set back.
    std::unique_ptr<MainWindow> window;

    // Built per test from the harness's form, scripted ui and program folder, so no window state
    // carries from one test to the next.
    void SetUp() override { window = std::make_unique<MainWindow>(form, ui, programFolder.path()); }
    // The window goes first; the form's view is then set back to the harness's recording view, so
    // any later report from the form reaches an object that still exists.
    void TearDown() override {
        window.reset();
        form.setView(&view);
    }
    // The fake Office server exists only while Form_Load runs and is destroyed on return; tests
    // that need documents during a run build their own FakeOffice.
    void loadWithOffice() {
        FakeOffice office{clipboard, {}};
        form.Form_Load();
    }
    // Sends a synthetic move at (2, 2) straight to the widget, so hover handling runs without the
    // window being shown or the real pointer moving.
    void moveOver(QWidget* w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    }
};

// At 15 twips per pixel, 8040 / 15 = 536 and 8220 / 15 = 548; equal minimum and maximum sizes make
// the window unresizable.
TEST_F(Window, IsFixedAt8040By8220TwipsWithoutAMaximizeBox) {
    EXPECT_EQ(window->size(), QSize(536, 548));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

// Each rectangle is relative to the widget's own container, so nesting matters: Text1 and
// PushButton7 sit inside Frame1, which sits inside Frame5.
TEST_F(Window, ControlsSitWhereTheLayoutPutsThem) {
    struct Expected {
        QWidget* widget;
        QWidget* container;
        QRect rect;
    };
    const std::vector<Expected> expected = {
        {window->PushButton(4), window.get(), {8, 8, 520, 27}},
        {window->ListView1, window.get(), {8, 42, 520, 163}},
        {window->PushButton(3), window.get(), {272, 210, 256, 27}},
        {window->Frame2, window.get(), {8, 275, 520, 69}},
        {window->Option6, window->Frame2, {16, 43, 441, 17}},
        {window->Frame1, window->Frame5, {32, 34, 456, 53}},
        {window->Text1, window->Frame1, {16, 20, 378, 23}},
        {window->PushButton(7), window->Frame1, {400, 20, 40, 23}},
        {window->Option2, window->Frame5, {16, 94, 241, 17}},
        {window->ProgressBar1, window.get(), {8, 513, 520, 27}},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.widget->parentWidget(), e.container) << e.widget->objectName().toStdString();
        EXPECT_EQ(e.widget->geometry(), e.rect) << e.widget->objectName().toStdString();
    }
    EXPECT_EQ(window->PushButton(1)->text(), "Add Publisher File(s)");
    EXPECT_EQ(window->Frame5->title(), "Save Option");
    EXPECT_EQ(window->Frame1->title(), "");
}

// Walks the focus chain once round, starting and ending at ListView1, keeping only named widgets
// of this window that accept Tab focus; unnamed inner widgets drop out.
TEST_F(Window, TabOrderFollowsTheLayoutTable) {
    std::vector<std::string> order;
    QWidget* w = window->ListView1;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->window() == window.get() &&
            !w->objectName().isEmpty()) {
            order.push_back(w->objectName().toStdString());
        }
        w = w->nextInFocusChain();
    } while (w != window->ListView1);
    EXPECT_THAT(order, ElementsAre("ListView1", "PushButton1", "PushButton3", "PushButton5",
                                   "PushButton6", "PushButton2", "PushButton4", "Option1",
                                   "Option2", "Text1", "PushButton7", "Option6", "Option5"));
}

// Tab reaches an option group at its selected button and leaves it at once, in either
// direction; the arrow keys move inside the group and select as they go.
TEST_F(Window, TabReachesTheSelectedButtonOfAnOptionGroup) {
    // Load first so the option groups hold their restored selections before Tab is pressed.
    loadWithOffice();
    window->show();
    // Gives focus to a widget, presses Tab or Shift+Tab, and returns the name of whatever ends up
    // focused, or "none" if nothing is.
    auto tabFrom = [&](QWidget* from, bool forward) {
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* reached = window->focusWidget();
        return reached == nullptr ? std::string("none") : reached->objectName().toStdString();
    };
    // As restored: the first button of each group selected.
    EXPECT_EQ(tabFrom(window->PushButton(4), true), "Option1");
    // Option2 is skipped because only the selected button of a group takes Tab.
    EXPECT_EQ(tabFrom(window->Option1, true), "Text1");
    EXPECT_EQ(tabFrom(window->PushButton(7), true), "Option5");
    // Forward Tab from the last control wraps round to the list, the first in the chain.
    EXPECT_EQ(tabFrom(window->Option5, true), "ListView1");
    EXPECT_EQ(tabFrom(window->ListView1, false), "Option5");
    EXPECT_EQ(tabFrom(window->Text1, false), "Option1");

    // The second buttons selected; the folder field and its button are then disabled.
    form.setOption2(true);
    // The click handler is what disables the folder field and its button, so Tab from Option2
    // passes straight to Option6.
    form.Option2_Click();
    form.setOption6(true);
    EXPECT_EQ(tabFrom(window->PushButton(4), true), "Option2");
    EXPECT_EQ(tabFrom(window->Option2, true), "Option6");
    EXPECT_EQ(tabFrom(window->Option6, true), "ListView1");
    EXPECT_EQ(tabFrom(window->ListView1, false), "Option6");
    EXPECT_EQ(tabFrom(window->Option6, false), "Option2");
    EXPECT_EQ(tabFrom(window->Option2, false), "PushButton4");

    // A group left without a selection (as a settings file can leave it) is reached at the
    // first of its buttons met.
    form.setOption6(false);
    // With neither Option5 nor Option6 selected, Option6 is reached because it comes before
    // Option5 in the tab order.
    EXPECT_EQ(tabFrom(window->Option2, true), "Option6");
}

TEST_F(Window, ArrowKeysMoveWithinAnOptionGroupAndSelect) {
    loadWithOffice();
    window->show();
    // The arrow keys act on the application's focus, which only an active window holds.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Option5->setFocus(Qt::TabFocusReason);
    // Down moves focus from Option5 to Option6 and selects it; the change reaches the form and is
    // stored as the pair "True"/"False".
    QTest::keyClick(window->Option5, Qt::Key_Down);
    EXPECT_EQ(window->focusWidget(), window->Option6);
    EXPECT_TRUE(window->Option6->isChecked());
    EXPECT_TRUE(form.Option6());
    EXPECT_EQ(stored("Option6"), "True");
    EXPECT_EQ(stored("Option5"), "False");
    QTest::keyClick(window->Option6, Qt::Key_Up);
    EXPECT_EQ(window->focusWidget(), window->Option5);
    EXPECT_TRUE(form.Option5());
    EXPECT_EQ(stored("Option5"), "True");
}

TEST_F(Window, LongPathsAreShortenedInTheMiddleAndShownWholeInTheirTooltips) {
    // Three long paths share one folder, so only the middle can be dropped if the rows are still
    // to differ; a fourth, short path checks that text that fits is left alone.
    loadWithOffice();
    const std::string folder =
        "/home/a-user-with-a-long-name/Documents/Publisher documents from the old office "
        "computer/2021/Spring catalogue/";
    const std::vector<std::string> names = {"Flyer.pub", "Newsletter.pub", "Price List.pub"};
    for (const std::string& name : names) {
        form.ListView1.Add(folder + name);
    }
    form.ListView1.Add("/short/a.pub");
    window->show();
    FileListView* list = window->ListView1;
    const QFontMetrics metrics(list->font());
    std::set<QString> shown;
    // Rows are 1-based for shownText and 0-based for topLevelItem, hence p versus p - 1.
    for (int p = 1; p <= 3; ++p) {
        const QString path = QString::fromStdString(folder + names[p - 1]);
        const QString text = list->shownText(p);
        shown.insert(text);
        EXPECT_TRUE(text.endsWith(QStringLiteral("/") + QString::fromStdString(names[p - 1])))
            << text.toStdString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("/home/a-user"))) << text.toStdString();
        // U+2026 is the horizontal ellipsis put where text was cut out.
        EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(text), list->columnWidth(0));
        EXPECT_EQ(list->topLevelItem(p - 1)->toolTip(0), path);
    }
    // A set of three proves that no two shortened texts came out equal.
    EXPECT_EQ(shown.size(), 3u);  // three rows that can be told apart
    EXPECT_EQ(list->shownText(4), "/short/a.pub");

    // Hovering a row shows its full path; the empty space below shows the list's own hint.
    const QRect firstRow = list->visualItemRect(list->topLevelItem(0));
    // A tooltip event at the middle of the first row should show that row's full path.
    QHelpEvent overRow(QEvent::ToolTip, firstRow.center(),
                       list->viewport()->mapToGlobal(firstRow.center()));
    QCoreApplication::sendEvent(list->viewport(), &overRow);
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(folder + names[0]));
    // Five pixels above the viewport's bottom edge lies below the four rows, so the list's own
    // hint is expected there.
    const QPoint below(20, list->viewport()->height() - 5);
    QHelpEvent overSpace(QEvent::ToolTip, below, list->viewport()->mapToGlobal(below));
    QCoreApplication::sendEvent(list->viewport(), &overSpace);
    EXPECT_EQ(QToolTip::text(), QString::fromLatin1(Form1::kListTooltip));
    // Hidden so the tip does not stay visible on screen after the test.
    QToolTip::hideText();

    // Widened past the list's edge, the column shows whole paths and scrolls sideways.
    list->setColumnWidth(0, 1400);
    // The scroll bar appears asynchronously after the resize, so the test polls for up to 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->horizontalScrollBar()->isVisible(); }, 2000));
    EXPECT_EQ(list->shownText(2), QString::fromStdString(folder + names[1]));
    // The maximum should roughly cover the overflow, column width minus viewport width, allowing
    // 10 pixels of slack.
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 1400 - list->viewport()->width() - 10);
}

TEST(ShortenedPath, KeepsTheFileNameWholeWhereThereIsRoom) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    const QFontMetrics metrics(font);
    const QString path = QStringLiteral("/srv/some/deep/folder/tree/of/many/levels/Document.pub");
    const int whole = metrics.horizontalAdvance(path);
    // Given exactly the text's own width, the path comes back unchanged.
    EXPECT_EQ(qt::ShortenedPath(path, metrics, whole), path);
    // At half the width the first folder and the whole file name are kept, and the result fits the
    // width.
    const QString half = qt::ShortenedPath(path, metrics, whole / 2);
    EXPECT_TRUE(half.startsWith(QStringLiteral("/srv"))) << half.toStdString();
    EXPECT_TRUE(half.endsWith(QStringLiteral("/Document.pub"))) << half.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(half), whole / 2);
    // Too narrow even for the name: shortened in the middle as a whole.
    const int narrow = metrics.horizontalAdvance(QStringLiteral("Document.pub")) / 2;
    // The width here is half of the file name's alone, so no folder split can fit; the ellipsis
    // then falls inside the string as a whole.
    const QString tight = qt::ShortenedPath(path, metrics, narrow);
    EXPECT_TRUE(tight.contains(QChar(0x2026))) << tight.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(tight), narrow);
    // Windows paths are cut at their backslashes.
    const QString windows = QStringLiteral("C:\\Users\\Ann\\Documents\\Publisher\\Old\\Flyer.pub");
    // At two thirds of the full width, a backslash-separated path keeps its last component after
    // the final backslash.
    const QString shortWindows =
        qt::ShortenedPath(windows, metrics, metrics.horizontalAdvance(windows) * 2 / 3);
    EXPECT_TRUE(shortWindows.endsWith(QStringLiteral("\\Flyer.pub"))) << shortWindows.toStdString();
}

// Every control a screen reader reaches has a name and a description; the list's rows are read
// out with their full paths.
TEST_F(Window, EveryControlHasAnAccessibleNameAndDescription) {
    // A row is added so the walk also meets row nodes, which are not widgets.
    loadWithOffice();
    form.ListView1.Add("/home/ann/Documents/Flyer.pub");
    window->show();
    std::set<QObject*> reached;
    std::set<QString> rowNames;
    // Recurses through the accessibility tree. Each widget node must give a non-blank name and
    // description, and the names of non-widget nodes are collected. The depth cap of 20 stops a
    // cyclic tree from recursing forever.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                               int depth) {
        ASSERT_NE(node, nullptr);
        ASSERT_LT(depth, 20);
        if (auto* widget = qobject_cast<QWidget*>(node->object())) {
            reached.insert(widget);
            EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
            EXPECT_FALSE(node->text(QAccessible::Description).trimmed().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        } else {
            rowNames.insert(node->text(QAccessible::Name));
        }
        for (int i = 0; i < node->childCount(); ++i) {
            walk(node->child(i), depth + 1);
        }
    };
    walk(QAccessible::queryAccessibleInterface(window.get()), 0);

    // Eleven named controls plus seven buttons: all eighteen must be met during the walk.
    std::vector<QWidget*> controls = {window.get(),    window->ListView1,   window->Frame1,
                                      window->Frame2,  window->Frame5,      window->Option1,
                                      window->Option2, window->Option5,     window->Option6,
                                      window->Text1,   window->ProgressBar1};
    for (int n = 1; n <= 7; ++n) {
        controls.push_back(window->PushButton(n));
    }
    for (QWidget* control : controls) {
        EXPECT_TRUE(reached.count(control) == 1) << control->objectName().toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->PushButton(7))->text(QAccessible::Name),
              "Choose output folder");
    // The list reports itself as a tree, and its rows are read out by their full paths.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->ListView1)->role(), QAccessible::Tree);
    EXPECT_TRUE(rowNames.count(QStringLiteral("/home/ann/Documents/Flyer.pub")) == 1);
}

TEST_F(Window, FontsResolveToTheArialMetrics) {
    // QFontInfo gives the family actually resolved, not the one requested; Liberation Sans is
    // metric-compatible with Arial.
    const QFontInfo list(window->ListView1->font());
    EXPECT_EQ(list.family(), "Liberation Sans");
    EXPECT_TRUE(list.bold());
    EXPECT_DOUBLE_EQ(window->ListView1->font().pointSizeF(), 9);
    EXPECT_DOUBLE_EQ(window->PushButton(2)->font().pointSizeF(), 11.25);
    EXPECT_TRUE(window->PushButton(2)->font().bold());
    EXPECT_DOUBLE_EQ(window->Option5->font().pointSizeF(), 9);
}

TEST_F(Window, EveryCaptionFitsItsControl) {
    // Each caption must fit the room CaptionRoom reports, and fitting may not push a font below 9
    // points.
    for (int n = 1; n <= 7; ++n) {
        const QPushButton* button = window->PushButton(n);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), qt::CaptionRoom(button))
            << button->text().toStdString();
        EXPECT_GE(button->font().pointSizeF(), 9) << button->text().toStdString();
    }
    for (const QRadioButton* option :
         {window->Option1, window->Option2, window->Option5, window->Option6}) {
        // Option buttons are checked by their size hint, which includes the indicator as well as
        // the text.
        EXPECT_LE(option->sizeHint().width(), option->width()) << option->text().toStdString();
    }
}

// A desktop whose font for the layout is wider than Arial's metrics (here DejaVu Sans, where
// Arial is missing) still shows the whole caption, in a smaller size.
TEST(FitCaption, ACaptionTooWideForItsButtonGetsASmallerFont) {
    // QFontInfo reports a substitute when the family is absent; the test is skipped then, since
    // shrinking would not be forced.
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setPointSizeF(11.25);
    wide.setBold(true);
    if (QFontInfo(wide).family() != QStringLiteral("DejaVu Sans")) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    QPushButton button(QStringLiteral("Add All Publisher File(s) In Folder"));
    button.setFont(wide);
    button.setGeometry(0, 0, qt::Px(3840), qt::Px(405));
    // Asserts the caption overflows first, so the check after FitCaption shows a real shrink
    // rather than a caption that already fit.
    ASSERT_GT(button.fontMetrics().horizontalAdvance(button.text()), qt::CaptionRoom(&button));
    qt::FitCaption(&button);
    EXPECT_LE(button.fontMetrics().horizontalAdvance(button.text()), qt::CaptionRoom(&button));
    // The new size lies between 9 and 11.25 points, and bold is kept.
    EXPECT_LT(button.font().pointSizeF(), 11.25);
    EXPECT_GE(button.font().pointSizeF(), 9);
    EXPECT_TRUE(button.font().bold());
}

TEST_F(Window, AfterLoadTheListHasItsColumnAndTooltip) {
    loadWithOffice();
    EXPECT_EQ(window->windowTitle(), "Orrindale");
    // The header text starts with a space.
    EXPECT_EQ(window->ListView1->headerItem()->text(0), " Publisher File(s)");
    EXPECT_EQ(window->ListView1->columnWidth(0), 467);
    EXPECT_EQ(window->ListView1->toolTip(),
              "Drag and drop files here. Double-click item to remove it. Move | line to right and "
              "out of window to reveal full names.");
    EXPECT_EQ(window->ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(window->ProgressBar1->text(), "Progress Bar");
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    EXPECT_TRUE(window->Option1->isChecked());
    EXPECT_TRUE(window->Option5->isChecked());
    // The field mirrors whatever folder the core holds after loading.
    EXPECT_EQ(window->Text1->text().toStdString(), form.Text1());
}

TEST_F(Window, RestoredOptionGroupsMayHaveNoSelection) {
    // All four stored as "False", so loading leaves both groups with nothing selected.
    for (const char* key : {"Option1", "Option2", "Option5", "Option6"}) {
        store(key, "False");
    }
    loadWithOffice();
    EXPECT_FALSE(window->Option1->isChecked());
    EXPECT_FALSE(window->Option2->isChecked());
    EXPECT_FALSE(window->Option5->isChecked());
    EXPECT_FALSE(window->Option6->isChecked());
    // With Option1 off, the folder frame, field and button stay disabled.
    EXPECT_FALSE(window->Frame1->isEnabled());
    EXPECT_FALSE(window->Text1->isEnabled());
    EXPECT_FALSE(window->PushButton(7)->isEnabled());

    // Clicking one button of a group selects it again and stores the pair.
    window->show();
    // A click at x = 8, halfway down, lands inside the button's left edge.
    QTest::mouseClick(window->Option1, Qt::LeftButton, {},
                      QPoint(8, window->Option1->height() / 2));
    EXPECT_TRUE(form.Option1());
    EXPECT_TRUE(window->Frame1->isEnabled());
    EXPECT_EQ(stored("Option1"), "True");
    EXPECT_EQ(stored("Option2"), "False");
}

TEST_F(Window, ClickingTheOptionsStoresThemAndSwitchesTheFolderGroup) {
    loadWithOffice();
    window->show();
    // Selecting Option2 clears Option1, disables the folder frame and stores the new value.
    QTest::mouseClick(window->Option2, Qt::LeftButton, {},
                      QPoint(8, window->Option2->height() / 2));
    EXPECT_TRUE(window->Option2->isChecked());
    EXPECT_FALSE(window->Option1->isChecked());
    EXPECT_FALSE(window->Frame1->isEnabled());
    EXPECT_EQ(stored("Option2"), "True");
    QTest::mouseClick(window->Option6, Qt::LeftButton, {},
                      QPoint(8, window->Option6->height() / 2));
    EXPECT_TRUE(form.Option6());
    EXPECT_FALSE(form.Option5());
    EXPECT_EQ(stored("Option6"), "True");
}

TEST_F(Window, TypingInTheFolderFieldStoresEveryChange) {
    loadWithOffice();
    window->show();
    window->Text1->clear();
    // Typed one key at a time; after the last key both the core and the store hold "/out".
    QTest::keyClicks(window->Text1, "/out");
    EXPECT_EQ(form.Text1(), "/out");
    EXPECT_EQ(stored("Output Folder"), "/out");
}

// Typing and option clicks have no trap: a settings file that cannot be written must neither
// end the program nor put a box up at every keystroke; any other failure still goes on up.
TEST(StoringSettings, SwallowsOnlyAValueTheStoreCouldNotKeep) {
    // ran shows the callable actually ran before its SettingsWriteError was swallowed; a
    // runtime_error has to propagate out of StoringSettings.
    bool ran = false;
    EXPECT_NO_THROW(qt::StoringSettings([&] {
        ran = true;
        throw SettingsWriteError("cannot be kept");
    }));
    EXPECT_TRUE(ran);
    EXPECT_THROW(qt::StoringSettings([] { throw std::runtime_error("other"); }),
                 std::runtime_error);
}

TEST_F(Window, ProgressBarShowsTheRunsTextWhileConverting) {
    // The file exists under the program folder; the fake server holds it as a document with one
    // shape and writes saved files to disk.
    const std::string a = programFolder.file("docs/a.pub");
    FakeOffice office{
        clipboard, {.documents = {{a, {{test::FakeShape{1, {}, "x"}}}}}, .writeSavedFiles = true}};
    form.ListView1.Add(a);
    form.setOption2(true);
    std::vector<std::pair<int, std::string>> seen;
    // Samples the bar each time the core yields for events, showing what a user would see mid-run.
    ui.onProcessEvents = [&] {
        seen.emplace_back(window->ProgressBar1->value(),
                          window->ProgressBar1->text().toStdString());
    };
    window->PushButton(2)->click();
    ASSERT_FALSE(seen.empty());
    // With a single file, the first sample already reads 100 and names the file.
    EXPECT_EQ(seen.front(), (std::pair<int, std::string>{100, "Processing: a.pub"}));
    // After the run the bar returns to its idle text and zero, and "Done." is the only message
    // shown.
    EXPECT_EQ(window->ProgressBar1->text(), "Progress Bar");
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    EXPECT_THAT(ui.texts(), ElementsAre("Done."));
}

TEST_F(Window, HoveringSetsThePointerUnlessBusy) {
    // Buttons 3 and 7 set the custom pointer; frames, the text field and the bare window set the
    // default.
    moveOver(window->PushButton(3));
    EXPECT_EQ(ui.mode, PointerMode::Custom);
    moveOver(window->Frame2);
    EXPECT_EQ(ui.mode, PointerMode::Default);
    moveOver(window->PushButton(7));
    EXPECT_EQ(ui.mode, PointerMode::Custom);
    moveOver(window->Text1);
    EXPECT_EQ(ui.mode, PointerMode::Default);
    moveOver(window->PushButton(1));
    moveOver(window->Option5);  // the option buttons keep whatever was set last
    EXPECT_EQ(ui.mode, PointerMode::Custom);
    moveOver(window.get());
    EXPECT_EQ(ui.mode, PointerMode::Default);

    // While the pointer is the hourglass, hovering must change nothing: no mode switch and no
    // recorded change.
    ui.mode = PointerMode::Hourglass;
    ui.pointerChanges.clear();
    for (QWidget* w :
         {static_cast<QWidget*>(window->PushButton(2)), static_cast<QWidget*>(window->Frame5),
          static_cast<QWidget*>(window->Text1), static_cast<QWidget*>(window.get())}) {
        moveOver(w);
    }
    EXPECT_EQ(ui.mode, PointerMode::Hourglass);
    EXPECT_TRUE(ui.pointerChanges.empty());
}

TEST_F(Window, DeleteKeyRemovesTheSelectedEntryAndOtherKeysDoNot) {
    loadWithOffice();
    for (const char* p : {"/a.pub", "/b.pub", "/c.pub"}) {
        form.ListView1.Add(p);
    }
    ASSERT_EQ(window->ListView1->topLevelItemCount(), 3);
    window->show();
    window->ListView1->setFocus();
    // Selects the second row through the view; the core's SelectedItem counts from 1, so it
    // reports 2.
    window->ListView1->setCurrentItem(window->ListView1->topLevelItem(1));
    EXPECT_EQ(form.ListView1.SelectedItem(), 2);

    QTest::keyClick(window->ListView1, Qt::Key_Period);  // the same number as Delete in Qt
    EXPECT_EQ(form.ListView1.Count(), 3);
    QTest::keyClick(window->ListView1, Qt::Key_Delete);
    // Delete removes the selected row from both the core's list and the view.
    EXPECT_EQ(form.ListView1.Texts(), (std::vector<std::string>{"/a.pub", "/c.pub"}));
    ASSERT_EQ(window->ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(window->ListView1->topLevelItem(1)->text(0), "/c.pub");
}

TEST_F(Window, ADropOfTextIsRefused) {
    // Plain text with no URLs is refused at enter and at move.
    QMimeData data;
    data.setText("/tmp/a.pub");
    QWidget* target = window->ListView1->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    EXPECT_FALSE(move.isAccepted());
    // The drop is sent anyway and still adds nothing.
    QDropEvent drop(QPointF(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_EQ(form.ListView1.Count(), 0);
}

TEST_F(Window, ADropOfFilesAndFoldersIsAccepted) {
    // A loose file of any extension is taken as given, while a dropped folder is searched
    // recursively for .pub files.
    TempFolder files;
    const std::string loose = files.file("loose name.txt");
    files.file("tree/one.pub");
    files.file("tree/deeper/two.PUB");
    files.file("tree/notes.doc");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(loose)),
                  QUrl::fromLocalFile(QString::fromStdString(files.sub("tree")))});
    QWidget* target = window->ListView1->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);

    // The .pub match ignores case ("two.PUB"), and notes.doc is left out; the loose file comes
    // first, then the folder's shallower file before its deeper one.
    EXPECT_EQ(form.ListView1.Texts(), (std::vector<std::string>{loose, files.sub("tree/one.pub"),
                                                                files.sub("tree/deeper/two.PUB")}));
    EXPECT_EQ(window->ListView1->topLevelItemCount(), 3);
}

TEST_F(Window, ClosingTheWindowEndsTheProgram) {
    window->show();
    window->close();
    // Closing the window reaches the ui's end-of-program call.
    EXPECT_TRUE(ui.ended);
}

}  // namespace
}  // namespace orrindale
