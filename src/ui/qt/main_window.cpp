/*
 * Builds the Qt main window and its file list, which mirror a Form1 and forward user events to it.
 * MainWindow creates the controls at twip positions and connects clicks and edits to Form1
 * handlers wrapped in Guarded, so an exception becomes a message box. As Form1::View, its
 * controlChanged copies the core's state back into the widgets. FileListView does the same for the
 * list: it observes Form1::ListView1, inserts, removes and reselects rows as the model reports,
 * and passes key, mouse and drop events to Form1. Both views hold a syncing_ flag while they write
 * into widgets, so the signals those writes raise are not sent back to the core as user actions.
 */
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
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>

#include "support/error_report.h"
#include "ui/qt/qt_user_interface.h"

namespace orrindale::qt {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Each coordinate goes through Px, so the layout in build can be given in twips.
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
    // Letters and digits pass through because Qt's values for A to Z and 0 to 9 are their ASCII
    // codes, which are also the Windows virtual-key codes; all other keys, punctuation included,
    // become 0.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return key;
    }
    return 0;
}

int ShiftStateFor(Qt::KeyboardModifiers m) {
    // Combines the modifiers into bit flags: 1 Shift, 2 Control, 4 Alt. For example, Ctrl+Shift
    // gives 3.
    return (m.testFlag(Qt::ShiftModifier) ? 1 : 0) | (m.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (m.testFlag(Qt::AltModifier) ? 4 : 0);
}

int ButtonFor(Qt::MouseButton b) {
    // Maps the button to 1 left, 2 right, 4 middle; any other button, including none during a
    // plain move, gives 0.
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
    // Entries that are not local files are skipped, and separators are made native, so on Windows
    // the list receives backslashes.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
        }
    }
    return paths;
}

// Draws each row's path shortened in the middle, so that rows differing only in their file
// names stay apart however long the folders before them are.
class PathItemDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Computes the text exactly as paint does, so a caller can learn what a row shows without
    // painting it.
    QString shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        return ShortenedPath(o.text, o.fontMetrics, TextWidth(o));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // The text is shortened to the width the style will itself use, before the style draws it.
        o.text = ShortenedPath(o.text, o.fontMetrics, TextWidth(o));
        const QWidget* widget = o.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
    }

  private:
    // The width the style gives the text: its rectangle less the focus margin on either side.
    static int TextWidth(const QStyleOptionViewItem& o) {
        const QWidget* widget = o.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &o, widget);
        // For example, a 150-pixel text rectangle with a focus margin of 2 gives 150 - 2 x (2 + 1)
        // = 144 pixels.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        return text.width() - 2 * margin;
    }
};

// Radio buttons share a group when they share a parent (Qt's auto-exclusive groups).
QRadioButton* SelectedInGroup(const QRadioButton* button) {
    const QWidget* parent = button->parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    // Only direct children count, matching the grouping rule. A button that is not auto-exclusive
    // is never reported, and null comes back when nothing in the group is checked, a state
    // setRadio allows.
    for (QRadioButton* other : parent->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        if (other->isChecked() && other->autoExclusive()) {
            return other;
        }
    }
    return nullptr;
}

bool SameGroup(const QWidget* a, const QWidget* b) {
    // Both widgets must be radio buttons with the same parent, so a current widget that is not a
    // radio button never shares a group.
    return a != nullptr && b != nullptr && qobject_cast<const QRadioButton*>(a) != nullptr &&
           qobject_cast<const QRadioButton*>(b) != nullptr &&
           a->parentWidget() == b->parentWidget();
}

}  // namespace

void FitCaption(QPushButton* button) {
    // Shrinks the font by a quarter point until the caption fits the content rectangle or the size
    // reaches 6 points; for example 11.25 is tried as 11, 10.75 and so on. Each step sets the font
    // on the button, so the next test measures with the new size.
    QFont font = button->font();
    while (CaptionRoom(button) < button->fontMetrics().horizontalAdvance(button->text()) &&
           font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        button->setFont(font);
    }
}

// Measures the content rectangle the style gives a button with this text, that is, the room inside
// its frame and padding.
int CaptionRoom(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

// A path that fits is returned whole. Otherwise the file name after the last separator of either
// kind is kept intact and only the folder part is elided in the middle; if that cannot fit, the
// whole path is elided in the middle.
QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    // cut is -1 when there is no separator. A separator at index 0 also goes to the whole-path
    // elision, as there is then no folder to shorten.
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (cut > 0) {
        const QString name = path.mid(cut);  // with its separator
        // Kerning at the joint can add a pixel or two: narrow the folder until the whole fits.
        for (int room = width - metrics.horizontalAdvance(name);
             room > metrics.horizontalAdvance(QChar(0x2026)); room -= 2) {
            // Each try starts from the width left beside the name and narrows by 2 pixels,
            // stopping once no more than an ellipsis would fit. For example, width 300 with a
            // 120-pixel name tries 180, 178 and so on.
            const QString folder = metrics.elidedText(path.left(cut), Qt::ElideMiddle, room);
            // An empty elision means the folder cannot be shown in that room, and narrowing
            // further would not help.
            if (folder.isEmpty()) {
                break;
            }
            const QString shown = folder + name;
            if (metrics.horizontalAdvance(shown) <= width) {
                return shown;
            }
        }
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

// Runs a handler and turns an exception of any type into a warning box titled Application Error,
// so the exception does not propagate into Qt's event loop.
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
        // Only SettingsWriteError is caught here; other exceptions pass on to an enclosing
        // Guarded. The flag is static, so one warning covers the whole process across all
        // handlers.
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
        // A file that exists but does not load as an image falls through to the drawn icon.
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
    // Two columns of three white bars: x 7 to 15 and 17 to 25, y 8 to 12, 14 to 18 and 20 to 24.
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
    // One column with no tree decoration, so the widget acts as a flat list whose 0-based row r is
    // model position r + 1.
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
    // Tracking is set on both the widget and its viewport, so ListView1_MouseMove runs without a
    // button held.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // A column widened past the list's edge scrolls sideways, pixel by pixel.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideMiddle);
    // The delegate is parented to the list, so Qt deletes it with the list.
    setItemDelegate(new PathItemDelegate(this));
    setToolTip(Q(Form1::kListTooltip));
    // User selection changes reach the model through syncSelectionToModel; changes made by the
    // model are silenced there by syncing_.
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { syncSelectionToModel(); });

    // Registers as the model's observer and the handlers' surface, then loads rows already in the
    // model, positions 1 to Count(). The destructor uses form_ to undo both registrations, so the
    // form must still exist when the view is destroyed.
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
    // A width of 0 or less leaves Qt's column width as it is.
    if (form_.columnWidthTwips() > 0) {
        setColumnWidth(0, Px(form_.columnWidthTwips()));
    }
}

QString FileListView::shownText(int position) const {
    // Takes a 1-based position; a position with no row gives empty text. The view's own item
    // option with the row's visual rectangle lets the delegate shorten exactly as it paints.
    QTreeWidgetItem* item = topLevelItem(position - 1);
    if (item == nullptr) {
        return {};
    }
    const QModelIndex index = indexFromItem(item, 0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // The cast assumes the delegate installed in the constructor is still the item delegate.
    return static_cast<const PathItemDelegate*>(itemDelegate())->shownText(option, index);
}

void FileListView::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    // A focused list with entries shows a focus frame on its current entry; an empty one shows
    // it around the place the first entry would take.
    if (hasFocus() && topLevelItemCount() == 0) {
        QPainter painter(viewport());
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.state |= QStyle::State_KeyboardFocusChange;  // also when focused at start-up
        // Spans the viewport less one pixel on each side and one text line plus 4 pixels; a
        // 16-pixel line gives a 20-pixel frame at y 1.
        focus.rect = QRect(1, 1, viewport()->width() - 2, fontMetrics().height() + 4);
        focus.backgroundColor = palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

int FileListView::HitTest(int x, int y) {
    // Returns the 1-based position of the row under the viewport point, or 0 over empty space.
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
                // The icon is looked up beside the program; any std::exception while loading keeps
                // the closed hand.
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
    // A global screen coordinate, unlike the viewport-relative points HitTest takes.
    return QCursor::pos().y();
}

void FileListView::itemsInserted(int firstPosition, int count) {
    QList<QTreeWidgetItem*> items;
    for (int p = firstPosition; p < firstPosition + count; ++p) {
        const QString path = Q(form_.ListView1.Text(p));
        // Builds rows for model positions firstPosition up to firstPosition + count - 1. For
        // example, (3, 2) builds positions 3 and 4 and inserts them at index 2.
        auto* item = new QTreeWidgetItem(QStringList{path});
        item->setToolTip(0, path);  // the full path, wherever the row is shortened
        items << item;
    }
    syncing_ = true;
    // syncing_ stays set while Qt inserts, so a selection change this raises is not written back
    // to the model.
    insertTopLevelItems(firstPosition - 1, items);
    syncing_ = false;
}

void FileListView::itemsRemoved(int firstPosition, int count) {
    syncing_ = true;
    for (int i = 0; i < count; ++i) {
        // Taking the same index count times removes consecutive rows, since each take shifts later
        // rows up; (2, 3) takes index 1 three times, removing positions 2 to 4. The taken item no
        // longer belongs to the tree, so it is deleted here.
        delete takeTopLevelItem(firstPosition - 1);
    }
    syncing_ = false;
}

void FileListView::itemChanged(int position) {
    // A position with no row is ignored; otherwise the text and tooltip are refreshed from the
    // model.
    if (QTreeWidgetItem* item = topLevelItem(position - 1)) {
        const QString path = Q(form_.ListView1.Text(position));
        item->setText(0, path);
        item->setToolTip(0, path);
    }
}

void FileListView::selectionChanged(int position) {
    syncing_ = true;
    // Position 0 or below means no selection and clears it. Otherwise the row becomes current,
    // which in single-selection mode also selects it.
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
    // Ignored while the view itself writes rows or selection. Otherwise the first selected row's
    // position, or 0, goes to the model only when it differs, and syncing_ is held across Select
    // so a call back to selectionChanged does not loop.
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
    // The core sees every key first. Delete (46) is then kept from the tree, leaving removal to
    // the core's handler.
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
        // itemAt is checked after MouseDown ran, so it sees the rows as that handler left them;
        // ItemClick fires only when the press lands on a row.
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
    // Accepted in every case, so the move does not propagate to the window's mouseMoveEvent, which
    // would reset the pointer.
    event->accept();
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    // Qt handles the release first, so MouseUp sees the selection Qt has made.
    QTreeWidget::mouseReleaseEvent(event);
    Guarded(ui_, [&] { form_.ListView1_MouseUp(ButtonFor(event->button())); });
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    Guarded(ui_, [&] { form_.ListView1_DblClick(); });
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    // The core hears of a file list only when the drag holds at least one local file; a list of
    // only remote URLs counts as none.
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
    // A drop without local files is refused before the core sees it.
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
    // build creates the file list, which registers with the form, before this window becomes the
    // form's view. syncAll then copies every control's state once, because changes made before
    // setView reached no view.
    build();
    form_.setView(this);
    syncAll();
}

MainWindow::~MainWindow() {
    // Clears the view so later core changes do not reach a destroyed window.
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

    // Index i holds the caption of PushButton(i + 1); the object names below follow the same
    // numbering.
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
    // The browse button moves into Frame1, so disabling Frame1 disables it together with the text
    // field.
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
    // Captions are fitted only after Place, because the room depends on each button's final width.
    for (QPushButton* b : buttons_) {
        FitCaption(b);
    }

    // Keyboard order: ListView1, PushButton1, 3, 5, 6, 2, 4, then the save and import options.
    const std::vector<QWidget*> tabOrder = {
        ListView1,     PushButton(1), PushButton(3), PushButton(5), PushButton(6),
        PushButton(2), PushButton(4), Option1,       Option2,       Text1,
        PushButton(7), Option6,       Option5};
    // setTabOrder links consecutive pairs into one chain; focusNextPrevChild still treats each
    // radio group as one stop.
    for (std::size_t i = 0; i + 1 < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }

    describeControls();

    // Pointer feedback: every surface reports its moves, also without a button held.
    for (QWidget* w : std::initializer_list<QWidget*>{Frame1, Frame2, Frame5, Option1, Option2,
                                                      Option5, Option6, Text1, ProgressBar1}) {
        // Each of these reports moves to eventFilter, even without a button held.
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
    // Connects a button's clicked signal to the given Form1 member through Guarded; click(2, ...)
    // wires PushButton2 to PushButton2_Click.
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
            // Clicks raised while controlChanged writes the radio state are dropped.
            // StoringSettings sits inside Guarded, so a failed settings write only warns, while
            // any other failure shows a box.
            if (!syncing_) {
                Guarded(ui_, [&] { StoringSettings(clicked); });
            }
        });
    };
    option(Option1, [this] {
        // setOption1(true) first updates the core's group, so the click handler that follows saves
        // the new pair of selections.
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

    // Every edit, typed or pasted, passes the whole text; setText1 stores it only when it differs.
    // The echo through controlChanged leaves the field alone when the texts already match, so the
    // caret stays put.
    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!syncing_) {
            Guarded(ui_, [&] { StoringSettings([&] { form_.setText1(text.toStdString()); }); });
        }
    });
}

void MainWindow::describeControls() {
    // What a screen reader announces for each control: its name, then what it is for.
    const auto describe = [](QWidget* w, const QString& name, const QString& description) {
        w->setAccessibleName(name);
        w->setAccessibleDescription(description);
    };
    describe(this, QString::fromLatin1(Form1::kProductName),
             QStringLiteral("Converts Microsoft Publisher documents into Excel workbooks."));
    describe(ListView1, QStringLiteral("Publisher files"),
             QStringLiteral("The documents to convert, one full path per row. Delete or a "
                            "double-click removes the selected document; drag a row to move it; "
                            "drop files or folders here to add them."));
    describe(PushButton(1), PushButton(1)->text(),
             QStringLiteral("Choose Publisher documents in a file dialog and add them to the "
                            "list."));
    describe(PushButton(2), PushButton(2)->text(),
             QStringLiteral("Convert every listed document into Excel workbooks with the "
                            "options below."));
    describe(PushButton(3), PushButton(3)->text(),
             QStringLiteral("Search a folder and every folder below it for files with a given "
                            "extension and add them to the list."));
    describe(PushButton(4), PushButton(4)->text(),
             QStringLiteral("Show advice for running the conversion and offer the online help "
                            "manual."));
    describe(PushButton(5), PushButton(5)->text(),
             QStringLiteral("Remove every document from the list."));
    describe(PushButton(6), PushButton(6)->text(),
             QStringLiteral("Add the sample documents installed with the program to the list."));
    describe(PushButton(7), QStringLiteral("Choose output folder"),
             QStringLiteral("Choose the folder the workbooks are saved in."));
    describe(Frame2, Frame2->title(),
             QStringLiteral("Whether the documents go into one workbook or each into its own."));
    describe(Option5, Option5->text(),
             QStringLiteral("All documents go into one workbook, one worksheet per page."));
    describe(Option6, Option6->text(),
             QStringLiteral("Each document goes into a workbook of its own, named after it."));
    describe(Frame5, Frame5->title(), QStringLiteral("Where the workbooks are saved."));
    describe(Option1, Option1->text(),
             QStringLiteral("Save the workbooks in the output folder below."));
    describe(Option2, Option2->text(),
             QStringLiteral("Save each workbook in the folder of its Publisher document."));
    describe(Frame1, QStringLiteral("Output folder"),
             QStringLiteral("The output folder and the button that chooses it."));
    describe(Text1, QStringLiteral("Output folder"),
             QStringLiteral("The folder the workbooks are saved in when results go to this "
                            "folder."));
    describe(ProgressBar1, QStringLiteral("Progress"),
             QStringLiteral("How far the conversion is and which document is being converted."));
}

bool MainWindow::focusNextPrevChild(bool next) {
    // Treats each radio group as one Tab stop: entering a group lands on its checked button when
    // it can take focus, otherwise on the first button reached.
    QWidget* current = focusWidget();
    if (current == nullptr) {
        return QWidget::focusNextPrevChild(next);
    }
    const auto takesTab = [this](const QWidget* w) {
        // Qt moves the Tab flag between the buttons of a group as the focus moves; the group
        // rule below decides which of them Tab reaches.
        const bool radio = qobject_cast<const QRadioButton*>(w) != nullptr;
        const bool policy = radio ? w->focusPolicy() != Qt::NoFocus
                                  : (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        // Only enabled, visible widgets of this window without a focus proxy count; for example,
        // Text1 and the browse button are skipped while Frame1 is disabled.
        return policy && w->window() == this && w->isEnabled() && w->isVisibleTo(this) &&
               w->focusProxy() == nullptr;
    };
    for (QWidget* w = current;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // A broken chain, or a full loop back to the start, ends the search without moving focus.
        if (w == nullptr || w == current) {
            return false;
        }
        if (!takesTab(w)) {
            continue;
        }
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            if (SameGroup(radio, current)) {
                continue;  // Tab leaves the group; the arrow keys move inside it
            }
            QRadioButton* selected = SelectedInGroup(radio);
            if (selected != nullptr && takesTab(selected)) {
                w = selected;
            }
        }
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
}

void MainWindow::setRadio(QRadioButton* button, bool checked) {
    if (button->isChecked() == checked) {
        return;
    }
    // An option group may have no selected button at all (restored so from the settings); an
    // exclusive button would refuse to be cleared.
    button->setAutoExclusive(false);
    button->setChecked(checked);
    // Exclusivity returns at once, so a later user click still clears the other buttons of the
    // group.
    button->setAutoExclusive(true);
}

void MainWindow::controlChanged(Form1Control control) {
    // syncing_ is held for the whole switch, so signals raised by setChecked or setText here are
    // not taken as user actions.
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
            // Comparing first avoids resetting the caret when the core only echoes what the user
            // typed.
            if (Text1->text().toStdString() != form_.Text1()) {
                Text1->setText(Q(form_.Text1()));
            }
            break;
        case Form1Control::Frame1:
            Frame1->setEnabled(form_.Frame1Enabled());
            break;
        case Form1Control::ProgressBar1:
            // Rounded to the nearest percent; document 1 of 3 gives 33.33 and shows 33.
            ProgressBar1->setValue(static_cast<int>(std::lround(form_.ProgressValue())));
            ProgressBar1->setShownText(Q(form_.ProgressText()));
            break;
    }
    syncing_ = false;
}

void MainWindow::syncAll() {
    // CustomPointerImage needs no widget update and is left out.
    for (Form1Control c : {Form1Control::Caption, Form1Control::ListColumn, Form1Control::Option1,
                           Form1Control::Option2, Form1Control::Option5, Form1Control::Option6,
                           Form1Control::Text1, Form1Control::Frame1, Form1Control::ProgressBar1}) {
        controlChanged(c);
    }
    // Before Form_Load sets the caption, the window still shows the product name.
    if (form_.caption().empty()) {
        setWindowTitle(Q(Form1::kProductName));
    }
}

void MainWindow::showCentred() {
    // Centres the outer frame, decorations included, on the primary screen's available area;
    // without a screen the window opens where Qt places it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only mouse moves are intercepted; every other event takes the normal path.
    if (event->type() != QEvent::MouseMove) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* move = static_cast<QMouseEvent*>(event);
    Guarded(ui_, [&] {
        // Each button reports its own number, from 1 to 7.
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
    // A move over the bare window asks for the default pointer, which the core refuses while the
    // hourglass shows.
    Guarded(ui_, [&] { form_.Form_MouseMove(); });
    QWidget::mouseMoveEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    form_.Form_Unload();  // ends the program at once, also in the middle of a run
}

}  // namespace orrindale::qt
