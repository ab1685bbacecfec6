// The main window in Qt Widgets: every control at its place, mirroring the Form1 core and
// forwarding the user's actions to its handlers.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "filelist/list_view_handlers.h"
#include "ui/form1.h"

namespace orrindale::qt {

// Lengths of the window's layout are kept in twips; 15 twips make one pixel at 96 dpi.
constexpr int kTwipsPerPixel = 15;
constexpr int Px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// A progress bar that shows the text it is given, not a percentage.
class TextProgressBar final : public QProgressBar {
  public:
    explicit TextProgressBar(QWidget* parent) : QProgressBar(parent) {}
    void setShownText(const QString& text) {
        shownText_ = text;
        update();
    }
    QString text() const override { return shownText_; }

  private:
    QString shownText_;
};

// ListView1: a report-style list with one column, mirroring the core's FileList.
class FileListView final : public QTreeWidget, public ListViewSurface, public FileList::Observer {
  public:
    FileListView(Form1& form, UserInterface& ui, std::string programFolder, QWidget* parent);
    ~FileListView() override;

    // ListViewSurface
    int HitTest(int x, int y) override;
    void setListPointer(ListPointer pointer) override;
    void setOleDragManual() override;
    int screenPointerY() override;

    // FileList::Observer
    void itemsInserted(int firstPosition, int count) override;
    void itemsRemoved(int firstPosition, int count) override;
    void itemChanged(int position) override;
    void selectionChanged(int position) override;
    void ensureVisible(int position) override;

    void applyColumn();

    // The text a row shows: the whole path when it fits the column, else the path shortened in
    // the middle so that the file name stays whole (the row's tooltip holds the full path).
    QString shownText(int position) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void syncSelectionToModel();
    Form1& form_;
    UserInterface& ui_;
    std::string programFolder_;
    bool syncing_ = false;
};

class MainWindow final : public QWidget, public Form1::View {
  public:
    MainWindow(Form1& form, UserInterface& ui, std::string programFolder);
    ~MainWindow() override;

    // Form1::View
    void controlChanged(Form1Control control) override;

    // Shows the window in the middle of the screen.
    void showCentred();

    // The controls, by their names in the program.
    QPushButton* PushButton(int number) const {
        return buttons_.at(static_cast<std::size_t>(number - 1));
    }
    FileListView* ListView1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option5 = nullptr;
    QRadioButton* Option6 = nullptr;
    QLineEdit* Text1 = nullptr;
    TextProgressBar* ProgressBar1 = nullptr;

    static constexpr int kClientWidthTwips = 8040;
    static constexpr int kClientHeightTwips = 8220;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab reach an option group at its selected button (the first one met when
    // none is selected) and leave it at once; the arrow keys move within the group.
    bool focusNextPrevChild(bool next) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void build();
    void describeControls();
    void syncAll();
    void setRadio(QRadioButton* button, bool checked);

    Form1& form_;
    UserInterface& ui_;
    std::string programFolder_;
    std::array<QPushButton*, 7> buttons_{};
    bool syncing_ = false;
};

// A path shortened in the middle to fit `width` pixels, keeping the file name (the text after the
// last separator) whole where there is room for it.
QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width);

// The layout's widths are those of Windows, whose buttons frame their captions more tightly than
// Qt's styles, and fonts differ between desktops: a caption that would be cut at the button's
// edges gets a smaller font instead, a quarter point at a time.
void FitCaption(QPushButton* button);
// The width, in pixels, the button's style leaves for its caption inside its frame.
int CaptionRoom(const QPushButton* button);

// Runs an event handler; a failure that escapes a handler without a trap of its own is shown
// in the error box instead of ending the program.
void Guarded(UserInterface& ui, const std::function<void()>& handler);

// Runs a handler that stores a setting and has no trap (an option click, typing in the folder
// field): a value the store cannot keep is warned about once on the terminal, not in a box at
// every keystroke. Inside a trap the same failure reaches the trap's report.
void StoringSettings(const std::function<void()>& handler);

// The application icon: orrindale.png beside the program, else a drawn one.
QIcon ApplicationIcon(const std::string& programFolder);

}  // namespace orrindale::qt
