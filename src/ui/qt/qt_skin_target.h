// The main window as the skin dresses it: its background, the colour of its labels, frames,
// option buttons and check boxes, and the style sheet read from the skin file.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "support/appearance.h"

namespace orrindale::qt {

class QtSkinTarget final : public SkinTarget {
  public:
    explicit QtSkinTarget(QWidget* window);

    void setWindowBackgroundToFace() override;
    std::vector<ControlKind> controlKinds() const override;
    void setControlBackgroundToFace(std::size_t index) override;
    void loadAndApplySkin(const std::string& skinFile) override;

  private:
    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> controls_;  // the window's controls, in creation order
};

}  // namespace orrindale::qt
