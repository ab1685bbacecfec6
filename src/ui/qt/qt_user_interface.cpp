#include "ui/qt/qt_user_interface.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QSpacerItem>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "support/temporary_files.h"

namespace orrindale::qt {

QString DisplayText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

int MessageBoxWidthForTitle(const QString& title) {
    // The title bar's font is the window manager's; the application's font made bold is a fair
    // stand-in. The frame's icon, its three buttons and their margins take about 150 pixels.
    constexpr int kFrameControls = 150;
    constexpr int kLeastWidth = 240;
    QFont font = QApplication::font();
    font.setBold(true);
    return std::max(kLeastWidth, QFontMetrics(font).horizontalAdvance(title) + kFrameControls);
}

void WidenForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    // The box sizes itself to its layout's least width when shown; a strut across the whole
    // grid raises that.
    grid->addItem(new QSpacerItem(MessageBoxWidthForTitle(box.windowTitle()), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QtUserInterface::QtUserInterface(std::string applicationTitle)
    : title_(std::move(applicationTitle)) {}

void QtUserInterface::setWindow(QWidget* window) {
    window_ = window;
    applyWindowCursor();
}

MessageAnswer QtUserInterface::showMessage(const std::string& text, MessageButtons buttons,
                                           MessageIcon icon, const std::string& caption) {
    QMessageBox box(
        icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
        QString::fromStdString(caption.empty() ? title_ : caption), DisplayText(text),
        buttons == MessageButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
        window_);
    box.setTextFormat(Qt::PlainText);
    WidenForTitle(box);
    // The box shows the ordinary arrow even while the window is busy.
    if (busyOverride_) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    const int answer = box.exec();
    if (busyOverride_) {
        QApplication::restoreOverrideCursor();
    }
    switch (answer) {
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
}

void QtUserInterface::setPointer(PointerMode mode) {
    mode_ = mode;
    // The hourglass covers every control of the window; the other modes are the window's.
    if (mode == PointerMode::Hourglass && !busyOverride_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busyOverride_ = true;
    } else if (mode != PointerMode::Hourglass && busyOverride_) {
        QApplication::restoreOverrideCursor();
        busyOverride_ = false;
    }
    applyWindowCursor();
}

void QtUserInterface::applyWindowCursor() {
    if (!window_) {
        return;
    }
    if (mode_ == PointerMode::Custom) {
        window_->setCursor(customCursor());
    } else if (mode_ == PointerMode::Default) {
        window_->setCursor(Qt::ArrowCursor);
    }
}

void QtUserInterface::processEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUserInterface::waitForEvents(std::chrono::milliseconds limit) {
    processEvents();
    if (limit.count() <= 0) {
        return;
    }
    // processEvents with a time limit never blocks; a local loop ended by a timer sleeps in the
    // event dispatcher until something arrives.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                           limit.count(), std::numeric_limits<int>::max())),
                       Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void QtUserInterface::endProgram() {
    // A workbook half written goes with the program, and an old one set aside returns.
    RemovePendingTemporaryFiles();
    std::fflush(nullptr);
    std::_Exit(0);
}

QCursor QtUserInterface::customCursor() const {
    return hasCustomImage_ ? customImage_ : QCursor(Qt::PointingHandCursor);
}

void QtUserInterface::loadCustomPointerImage(const std::string& cursorFile) {
    customImage_ = LoadCursorFile(cursorFile);
    hasCustomImage_ = true;
    applyWindowCursor();
}

QCursor LoadCursorFile(const std::string& path) {
    const QString file = QString::fromStdString(path);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("File not found");
    }
    const QByteArray bytes = f.read(64 * 1024 * 1024);
    QImage image;
    image.loadFromData(bytes, "ICO");  // Qt's ICO reader also reads cursor files
    if (image.isNull()) {
        image.loadFromData(bytes);
    }
    if (image.isNull()) {
        throw std::runtime_error("Invalid picture");
    }
    // A cursor file's first directory entry holds the hot spot: ICONDIR (6 bytes), then
    // width, height, colours, reserved, hot spot x (16 bits), hot spot y (16 bits).
    int hotX = -1;
    int hotY = -1;
    auto u16 = [&](int at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at])) |
               (static_cast<int>(static_cast<unsigned char>(bytes[at + 1])) << 8);
    };
    if (bytes.size() >= 22 && u16(0) == 0 && u16(2) == 2) {
        hotX = u16(10);
        hotY = u16(12);
        if (hotX >= image.width() || hotY >= image.height()) {
            hotX = hotY = -1;
        }
    }
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

}  // namespace orrindale::qt
