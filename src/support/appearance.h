// The program's look: the window skin installed beside the program and the application title
// that captions every message box shown without a caption of its own.
#pragma once

#include <string>
#include <vector>

#include "support/user_interface.h"

namespace orrindale {

// The skin file, relative to the program folder.
inline constexpr const char* kSkinFileRelative = "/x/o.cjs";
// Titles are cut at blanks until they fit this many characters.
inline constexpr std::size_t kAppTitleMaxLength = 40;

// The title for a product name: the last word is always dropped, then further words until the
// text is 40 characters or shorter. A name without a blank has nothing to cut and stays whole;
// a single long word left over stays as it is.
std::string AppTitleFor(const std::string& productName);

// Sets the application title from the product name (once, at start-up).
void SetAppTitle(UserInterface& ui, const std::string& productName);

// The main window as the skin sees it. The Qt window implements it; tests record the calls.
class SkinTarget {
  public:
    enum class ControlKind { OptionButton, CheckBox, Frame, Label, Other };

    virtual ~SkinTarget() = default;
    // The window's background becomes the window system's button face colour.
    virtual void setWindowBackgroundToFace() = 0;
    // The window's controls in their collection order.
    virtual std::vector<ControlKind> controlKinds() const = 0;
    // The control at `index` (into controlKinds()) gets the face colour as its background.
    virtual void setControlBackgroundToFace(std::size_t index) = 0;
    // Loads the skin file and dresses the window in it; throws when that fails.
    virtual void loadAndApplySkin(const std::string& skinFile) = 0;
};

// The skin file's full path for a program folder (given without a trailing separator).
std::string SkinFilePath(const std::string& programFolder);

// Whether a normal file is at `path`: not a folder or other special file, and not hidden
// (a name beginning with a dot). A link counts by what it points to.
bool IsNormalFile(const std::string& path);

// Dresses the window in the skin when the skin file is installed; without it nothing changes.
// Failures are not caught here: they reach the start-up's report.
void ApplyWindowSkin(SkinTarget& window, const std::string& programFolder);

// The skin file's text (a Qt style sheet). Throws std::runtime_error when it cannot be read.
std::string ReadSkinFile(const std::string& skinFile);

}  // namespace orrindale
