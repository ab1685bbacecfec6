/*
 * Lets the skin code recolour the main window and its child controls, and put a style sheet read
 * from a skin file on the window. The constructor takes a snapshot of the window's descendant
 * widgets into controls_. controlKinds and setControlBackgroundToFace share that order, so an
 * index from one addresses the same control in the other. Widgets are held through QPointer, so a
 * window or control destroyed since then is skipped.
 */
#include "ui/qt/qt_skin_target.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>

namespace orrindale::qt {

namespace {

// The window system's button face colour; it follows the user's colour scheme.
QColor FaceColour() {
    return QApplication::palette().color(QPalette::Button);
}

// Auto fill must be on, or a child widget does not paint its background from the palette's Window
// role.
void PaintBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Any widget that is none of these four Qt classes is reported as Other.
SkinTarget::ControlKind KindOf(const QWidget* widget) {
    if (qobject_cast<const QRadioButton*>(widget) != nullptr) {
        return SkinTarget::ControlKind::OptionButton;
    }
    if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
        return SkinTarget::ControlKind::CheckBox;
    }
    if (qobject_cast<const QGroupBox*>(widget) != nullptr) {
        return SkinTarget::ControlKind::Frame;
    }
    if (qobject_cast<const QLabel*>(widget) != nullptr) {
        return SkinTarget::ControlKind::Label;
    }
    return SkinTarget::ControlKind::Other;
}

}  // namespace

QtSkinTarget::QtSkinTarget(QWidget* window) : window_(window) {
    if (window != nullptr) {
        // findChildren searches recursively, so controls inside group boxes are included; widgets
        // created after construction are not.
        for (QWidget* child : window->findChildren<QWidget*>()) {
            controls_.emplace_back(child);
        }
    }
}

void QtSkinTarget::setWindowBackgroundToFace() {
    if (window_) {
        PaintBackground(window_, FaceColour());
    }
}

std::vector<SkinTarget::ControlKind> QtSkinTarget::controlKinds() const {
    std::vector<ControlKind> kinds;
    kinds.reserve(controls_.size());
    for (const QPointer<QWidget>& control : controls_) {
        // A control destroyed since the snapshot reports Other, which keeps the indexes aligned.
        kinds.push_back(control ? KindOf(control) : ControlKind::Other);
    }
    return kinds;
}

void QtSkinTarget::setControlBackgroundToFace(std::size_t index) {
    if (index < controls_.size() && controls_[index]) {
        PaintBackground(controls_[index], FaceColour());
    }
}

void QtSkinTarget::loadAndApplySkin(const std::string& skinFile) {
    // The file is read before the window check, so its text is fetched even when there is no
    // window to apply it to.
    const QString styleSheet = QString::fromStdString(ReadSkinFile(skinFile));
    if (window_) {
        window_->setStyleSheet(styleSheet);
    }
}

}  // namespace orrindale::qt
