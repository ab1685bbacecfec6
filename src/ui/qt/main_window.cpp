#include "ui/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <cmath>
#include <exception>

#include "support/error_report.h"
#include "ui/qt/qt_user_interface.h"

namespace orrindale::qt {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

// The list's key codes are the window system's: only Delete (46) means anything to the list,
// so other keys must never arrive as 46 (Qt's code for the full stop is 46).
int KeyCodeFor(const QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Delete) {
        return 46;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return key;
    }
    return 0;
}

int ShiftStateFor(Qt::KeyboardModifiers m) {
    return (m.testFlag(Qt::ShiftModifier) ? 1 : 0) | (m.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (m.testFlag(Qt::AltModifier) ? 4 : 0);
}

int ButtonFor(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

// The local files a drag carries; empty when it carries no file list.
std::vector<std::string> DroppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
        }
    }
    return paths;
}

}  // namespace

void Guarded(UserInterface& ui, const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ui.showMessage(DescribeFailure(std::current_exception()), MessageButtons::Ok,
                       MessageIcon::Warning, "Application Error");
    }
}

void StoringSettings(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const SettingsWriteError& e) {
        // These handlers have no trap, and a box at every keystroke would be worse than the
        // lost value: the terminal hears of it once.
        static bool warned = false;
        if (!warned) {
            warned = true;
            qWarning("Orrindale: %s", e.what());
        }
    }
}

QIcon ApplicationIcon(const std::string& programFolder) {
    // The installed icon beside the program, else a small drawn one.
    const QString installed = Q(programFolder) + QStringLiteral("/orrindale.png");
    if (QFileInfo::exists(installed)) {
        QIcon icon(installed);
        if (!icon.isNull()) {
            return icon;
        }
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0x43));  // a workbook's green
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
    p.setBrush(Qt::white);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 2; ++col) {
            p.drawRect(QRectF(7 + col * 10, 8 + row * 6, 8, 4));
        }
    }
    return QIcon(pixmap);
}

// ---------------------------------------------------------------- the list

FileListView::FileListView(Form1& form, UserInterface& ui, std::string programFolder,
                           QWidget* parent)
    : QTreeWidget(parent), form_(form), ui_(ui), programFolder_(std::move(programFolder)) {
    setColumnCount(1);
    setHeaderLabels({QString()});
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);  // entries are reordered by the list's own handlers, never dragged out
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setToolTip(Q(Form1::kListTooltip));
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { syncSelectionToModel(); });

    form_.ListView1.setObserver(this);
    form_.listHandlers().setSurface(this);
    itemsInserted(1, form_.ListView1.Count());
}

FileListView::~FileListView() {
    form_.ListView1.setObserver(nullptr);
    form_.listHandlers().setSurface(nullptr);
}

void FileListView::applyColumn() {
    headerItem()->setText(0, Q(form_.columnHeader()));
    if (form_.columnWidthTwips() > 0) {
        setColumnWidth(0, Px(form_.columnWidthTwips()));
    }
}

int FileListView::HitTest(int x, int y) {
    QTreeWidgetItem* item = itemAt(QPoint(x, y));
    return item == nullptr ? 0 : indexOfTopLevelItem(item) + 1;
}

void FileListView::setListPointer(ListPointer pointer) {
    switch (pointer) {
        case ListPointer::Standard:
            viewport()->unsetCursor();
            break;
        case ListPointer::Arrow:
            viewport()->setCursor(Qt::ArrowCursor);
            break;
        case ListPointer::DragImage: {
            QCursor cursor(Qt::ClosedHandCursor);  // when drag.ico is missing or unreadable
            try {
                cursor = LoadCursorFile(programFolder_ + "/drag.ico");
            } catch (const std::exception&) {
            }
            viewport()->setCursor(cursor);
            break;
        }
    }
}

void FileListView::setOleDragManual() {
    setDragEnabled(false);
}

int FileListView::screenPointerY() {
    return QCursor::pos().y();
}

void FileListView::itemsInserted(int firstPosition, int count) {
    QList<QTreeWidgetItem*> items;
    for (int p = firstPosition; p < firstPosition + count; ++p) {
        items << new QTreeWidgetItem(QStringList{Q(form_.ListView1.Text(p))});
    }
    syncing_ = true;
    insertTopLevelItems(firstPosition - 1, items);
    syncing_ = false;
}

void FileListView::itemsRemoved(int firstPosition, int count) {
    syncing_ = true;
    for (int i = 0; i < count; ++i) {
        delete takeTopLevelItem(firstPosition - 1);
    }
    syncing_ = false;
}

void FileListView::itemChanged(int position) {
    if (QTreeWidgetItem* item = topLevelItem(position - 1)) {
        item->setText(0, Q(form_.ListView1.Text(position)));
    }
}

void FileListView::selectionChanged(int position) {
    syncing_ = true;
    QTreeWidgetItem* item = position > 0 ? topLevelItem(position - 1) : nullptr;
    if (item != nullptr) {
        setCurrentItem(item);
    } else {
        clearSelection();
    }
    syncing_ = false;
}

void FileListView::ensureVisible(int position) {
    if (QTreeWidgetItem* item = topLevelItem(position - 1)) {
        scrollToItem(item);
    }
}

void FileListView::syncSelectionToModel() {
    if (syncing_) {
        return;
    }
    const QList<QTreeWidgetItem*> selected = selectedItems();
    const int position = selected.isEmpty() ? 0 : indexOfTopLevelItem(selected.front()) + 1;
    if (position != form_.ListView1.SelectedItem()) {
        syncing_ = true;
        form_.ListView1.Select(position);
        syncing_ = false;
    }
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    const int code = KeyCodeFor(event);
    const int shift = ShiftStateFor(event->modifiers());
    Guarded(ui_, [&] { form_.ListView1_KeyDown(code, shift); });
    if (code != 46) {
        QTreeWidget::keyPressEvent(event);  // arrows and the like still move the selection
    }
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);  // selects the entry under the mouse first
    const QPoint pos = event->position().toPoint();
    Guarded(ui_, [&] {
        form_.ListView1_MouseDown(ButtonFor(event->button()));
        if (itemAt(pos) != nullptr) {
            form_.ListView1_ItemClick();
        }
    });
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    Guarded(ui_, [&] { form_.ListView1_MouseMove(pos.x(), pos.y()); });
    // With a button held the list's own handlers move the entry; the view must not start a
    // rubber band or a drag of its own.
    if (event->buttons() == Qt::NoButton) {
        QTreeWidget::mouseMoveEvent(event);
    }
    event->accept();
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    Guarded(ui_, [&] { form_.ListView1_MouseUp(ButtonFor(event->button())); });
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    Guarded(ui_, [&] { form_.ListView1_DblClick(); });
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    if (form_.ListView1_OLEDragOver(!DroppedPaths(event->mimeData()).empty())) {
        event->acceptProposedAction();
    } else {
        event->ignore();  // the source shows that nothing can be dropped here
    }
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    if (form_.ListView1_OLEDragOver(!DroppedPaths(event->mimeData()).empty())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void FileListView::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void FileListView::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = DroppedPaths(event->mimeData());
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    Guarded(ui_, [&] { form_.ListView1_OLEDragDrop(paths); });
}

// ---------------------------------------------------------------- the window

MainWindow::MainWindow(Form1& form, UserInterface& ui, std::string programFolder)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      form_(form),
      ui_(ui),
      programFolder_(std::move(programFolder)) {
    build();
    form_.setView(this);
    syncAll();
}

MainWindow::~MainWindow() {
    form_.setView(nullptr);
}

void MainWindow::build() {
    setFixedSize(Px(kClientWidthTwips), Px(kClientHeightTwips));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    setFont(font);
    QFont buttonFont = font;
    buttonFont.setPointSizeF(11.25);
    setMouseTracking(true);
    setWindowIcon(ApplicationIcon(programFolder_));

    static const char* const kCaptions[7] = {"Add Publisher File(s)",
                                             "Start Converting",
                                             "Add All Publisher File(s) In Folder",
                                             "Help",
                                             "Clear List",
                                             "Load Sample/Example Files",
                                             "..."};
    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kCaptions[i]), this);
        b->setObjectName(QStringLiteral("PushButton%1").arg(i + 1));
        b->setFont(buttonFont);
        b->setAutoDefault(false);
        buttons_[static_cast<std::size_t>(i)] = b;
    }

    ListView1 = new FileListView(form_, ui_, programFolder_, this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setFont(font);

    Frame2 = new QGroupBox(QStringLiteral("Import Options"), this);
    Frame5 = new QGroupBox(QStringLiteral("Save Option"), this);
    Option5 =
        new QRadioButton(QStringLiteral("Convert all Publisher files to a single sheet"), Frame2);
    Option6 = new QRadioButton(
        QStringLiteral("Convert all Publisher files to individual sheets and name sheets by file"),
        Frame2);
    Option1 = new QRadioButton(QStringLiteral("Save results to this folder:"), Frame5);
    Frame1 = new QGroupBox(Frame5);
    Text1 = new QLineEdit(Frame1);
    buttons_[6]->setParent(Frame1);
    Option2 = new QRadioButton(QStringLiteral("Save results in folder of original file"), Frame5);
    ProgressBar1 = new TextProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setValue(0);

    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2->setObjectName(QStringLiteral("Option2"));
    Option5->setObjectName(QStringLiteral("Option5"));
    Option6->setObjectName(QStringLiteral("Option6"));
    Text1->setObjectName(QStringLiteral("Text1"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));

    // Positions in twips, relative to the container.
    Place(PushButton(4), 120, 120, 7800, 405);
    Place(ListView1, 120, 630, 7800, 2445);
    Place(PushButton(1), 120, 3150, 3840, 405);
    Place(PushButton(3), 4080, 3150, 3840, 405);
    Place(PushButton(5), 120, 3660, 3840, 405);
    Place(PushButton(6), 4080, 3660, 3840, 405);
    Place(Frame2, 120, 4130, 7800, 1035);
    Place(Option5, 240, 300, 5655, 255);
    Place(Option6, 240, 650, 6615, 255);
    Place(Frame5, 120, 5220, 7800, 1815);
    Place(Option1, 240, 300, 3615, 255);
    Place(Frame1, 480, 510, 6840, 795);
    Place(Text1, 240, 300, 5670, 345);
    Place(PushButton(7), 6000, 300, 600, 345);
    Place(Option2, 240, 1410, 3615, 255);
    Place(PushButton(2), 120, 7170, 7800, 405);
    Place(ProgressBar1, 120, 7690, 7800, 405);

    // Keyboard order: ListView1, PushButton1, 3, 5, 6, 2, 4, then the save and import options.
    const std::vector<QWidget*> tabOrder = {
        ListView1,     PushButton(1), PushButton(3), PushButton(5), PushButton(6),
        PushButton(2), PushButton(4), Option1,       Option2,       Text1,
        PushButton(7), Option6,       Option5};
    for (std::size_t i = 0; i + 1 < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }

    // Pointer feedback: every surface reports its moves, also without a button held.
    for (QWidget* w : std::initializer_list<QWidget*>{Frame1, Frame2, Frame5, Option1, Option2,
                                                      Option5, Option6, Text1, ProgressBar1}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    for (QPushButton* b : buttons_) {
        b->setMouseTracking(true);
        b->installEventFilter(this);
    }

    // Clicks.
    // Plain pointers rather than `this` captured through nested lambdas: the sanitizer build
    // caught the innermost lambda reading a stale `this` that way.
    Form1* form = &form_;
    UserInterface* ui = &ui_;
    auto click = [this, form, ui](int n, void (Form1::*handler)()) {
        connect(PushButton(n), &QPushButton::clicked, this,
                [form, ui, handler] { Guarded(*ui, [form, handler] { (form->*handler)(); }); });
    };
    click(1, &Form1::PushButton1_Click);
    click(2, &Form1::PushButton2_Click);
    click(3, &Form1::PushButton3_Click);
    click(4, &Form1::PushButton4_Click);
    click(5, &Form1::PushButton5_Click);
    click(6, &Form1::PushButton6_Click);
    click(7, &Form1::PushButton7_Click);

    // A click selects the button (and clears the other of its group), then runs its handler.
    auto option = [this](QRadioButton* button, std::function<void()> clicked) {
        connect(button, &QRadioButton::clicked, this, [this, clicked] {
            if (!syncing_) {
                Guarded(ui_, [&] { StoringSettings(clicked); });
            }
        });
    };
    option(Option1, [this] {
        form_.setOption1(true);
        form_.Option1_Click();
    });
    option(Option2, [this] {
        form_.setOption2(true);
        form_.Option2_Click();
    });
    option(Option5, [this] {
        form_.setOption5(true);
        form_.Option5_Click();
    });
    option(Option6, [this] {
        form_.setOption6(true);
        form_.Option6_Click();
    });

    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!syncing_) {
            Guarded(ui_, [&] { StoringSettings([&] { form_.setText1(text.toStdString()); }); });
        }
    });
}

void MainWindow::setRadio(QRadioButton* button, bool checked) {
    if (button->isChecked() == checked) {
        return;
    }
    // An option group may have no selected button at all (restored so from the settings); an
    // exclusive button would refuse to be cleared.
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(true);
}

void MainWindow::controlChanged(Form1Control control) {
    syncing_ = true;
    switch (control) {
        case Form1Control::Caption:
            setWindowTitle(Q(form_.caption()));
            setWindowIcon(ApplicationIcon(programFolder_));
            break;
        case Form1Control::ListColumn:
            ListView1->applyColumn();
            break;
        case Form1Control::CustomPointerImage:
            break;  // the pointer service loaded it and shows it in custom mode
        case Form1Control::Option1:
            setRadio(Option1, form_.Option1());
            break;
        case Form1Control::Option2:
            setRadio(Option2, form_.Option2());
            break;
        case Form1Control::Option5:
            setRadio(Option5, form_.Option5());
            break;
        case Form1Control::Option6:
            setRadio(Option6, form_.Option6());
            break;
        case Form1Control::Text1:
            if (Text1->text().toStdString() != form_.Text1()) {
                Text1->setText(Q(form_.Text1()));
            }
            break;
        case Form1Control::Frame1:
            Frame1->setEnabled(form_.Frame1Enabled());
            break;
        case Form1Control::ProgressBar1:
            ProgressBar1->setValue(static_cast<int>(std::lround(form_.ProgressValue())));
            ProgressBar1->setShownText(Q(form_.ProgressText()));
            break;
    }
    syncing_ = false;
}

void MainWindow::syncAll() {
    for (Form1Control c : {Form1Control::Caption, Form1Control::ListColumn, Form1Control::Option1,
                           Form1Control::Option2, Form1Control::Option5, Form1Control::Option6,
                           Form1Control::Text1, Form1Control::Frame1, Form1Control::ProgressBar1}) {
        controlChanged(c);
    }
    if (form_.caption().empty()) {
        setWindowTitle(Q(Form1::kProductName));
    }
}

void MainWindow::showCentred() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseMove) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* move = static_cast<QMouseEvent*>(event);
    Guarded(ui_, [&] {
        for (int i = 0; i < 7; ++i) {
            if (watched == buttons_[static_cast<std::size_t>(i)]) {
                form_.PushButton_MouseMove(i + 1);
            }
        }
        if (watched == Frame1) {
            form_.Frame1_MouseMove();
        } else if (watched == Frame2) {
            form_.Frame2_MouseMove();
        } else if (watched == Frame5) {
            form_.Frame5_MouseMove();
        } else if (watched == Text1) {
            form_.Text1_MouseMove();
        }
        // The option buttons and the progress bar have no pointer handling of their own.
    });
    // A bare move stops here so it does not reach the window's surface underneath; a move with
    // a button held still goes to the control (a pressed button follows it).
    return move->buttons() == Qt::NoButton;
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    Guarded(ui_, [&] { form_.Form_MouseMove(); });
    QWidget::mouseMoveEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    form_.Form_Unload();  // ends the program at once, also in the middle of a run
}

}  // namespace orrindale::qt
