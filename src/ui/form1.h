// The main window's behaviour without a toolkit: the controls' state, the start-up, the pointer
// feedback, the output and layout options and the conversion run. The Qt window mirrors this
// state through Form1::View and forwards its events to the handlers below.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "conversion/publisher1.h"
#include "filelist/file_list.h"
#include "filelist/list_view_handlers.h"
#include "support/clipboard.h"
#include "support/settings.h"
#include "support/user_interface.h"

namespace orrindale {

// The controls whose state the core owns; a View is told which one changed.
enum class Form1Control {
    Caption,
    ListColumn,
    CustomPointerImage,
    Option1,
    Option2,
    Option5,
    Option6,
    Text1,
    Frame1,
    ProgressBar1,
};

// What the core needs from outside. Everything is injected, so tests drive the window with
// scripted doubles.
struct Form1Services {
    UserInterface& ui;
    Dialogs& dialogs;
    Shell& shell;
    SettingsStore& settings;
    Clipboard& clipboard;
    Publisher1& publisher;
    std::string programFolder;  // the folder of the running program, without a trailing separator
};

// The start-up steps that other modules provide (skin, title, home page, samples). Each has a
// default that does the least that keeps the program working; an empty function is skipped.
struct StartupHooks {
    std::function<void()> applyWindowSkin;
    std::function<void()> setAppTitle;
    // Loads the cursor file as the window's custom pointer image; throws when it cannot.
    std::function<void(const std::string& cursorFile)> loadCustomPointerImage;
    std::function<void()> maybeOpenHomePage;
    std::function<void()> recordSampleList;
    std::function<void()> checkPublisherInstalled;
    std::function<void()> checkExcelInstalled;
};

// The buttons whose behaviour lives in other modules ("Help", "Load Sample/Example Files").
// An empty function makes the button do nothing.
struct ButtonHooks {
    std::function<void()> pushButton4Click;
    std::function<void()> pushButton6Click;
};

class Form1 {
  public:
    static constexpr const char* kProductName = "Orrindale";
    static constexpr const char* kLoadPath = "in Tessaly2021/08/31.Form1.Form_Load ";
    static constexpr const char* kConvertPath = "in Tessaly2021/08/31.Form1.PushButton2_Click ";
    static constexpr const char* kBrowsePath = "in Tessaly2021/08/31.Form1.PushButton7_Click ";
    static constexpr const char* kCursorFileName = "HAND-M.CUR";
    static constexpr const char* kColumnHeader = " Publisher File(s)";
    static constexpr int kColumnWidthTwips = 7000;
    static constexpr const char* kIdleProgressText = "Progress Bar";
    static constexpr const char* kListTooltip =
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
        "of window to reveal full names.";
    // Shown when an option group has no selected button (a settings file can leave it so).
    static constexpr const char* kNoOptionMessage =
        "Please select an import option and a save option before converting.";

    // Mirrors state changes into a window.
    class View {
      public:
        virtual ~View() = default;
        virtual void controlChanged(Form1Control control) = 0;
    };

    explicit Form1(Form1Services services);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    void setView(View* view) { view_ = view; }
    // Replaces the start-up hooks; empty members are skipped.
    void setStartupHooks(StartupHooks hooks) { hooks_ = std::move(hooks); }
    StartupHooks& startupHooks() { return hooks_; }
    ButtonHooks& buttonHooks() { return buttonHooks_; }

    // ---- Controls' state
    FileList ListView1;
    ListViewHandlers& listHandlers() { return listHandlers_; }

    const std::string& caption() const { return caption_; }
    const std::string& columnHeader() const { return columnHeader_; }  // "" until Form_Load
    int columnWidthTwips() const { return columnWidthTwips_; }
    const std::string& customPointerImage() const { return customPointerImage_; }  // "" none

    bool Option1() const { return option1_; }
    bool Option2() const { return option2_; }
    bool Option5() const { return option5_; }
    bool Option6() const { return option6_; }
    // Selecting a button clears the other button of its group; clearing touches only itself.
    // Neither runs the click handler: the Qt layer calls OptionN_Click after a user click.
    void setOption1(bool selected);
    void setOption2(bool selected);
    void setOption5(bool selected);
    void setOption6(bool selected);

    const std::string& Text1() const { return text1_; }
    // Sets the output-folder text; a change fires Text1_Change, as typing does.
    void setText1(const std::string& text);

    bool Frame1Enabled() const { return frame1Enabled_; }

    double ProgressValue() const { return progressValue_; }
    const std::string& ProgressText() const { return progressText_; }

    bool IsConverting = false;

    // ---- Start-up and shut-down
    void Form_Load();
    void Form_Unload();

    // ---- Pointer feedback (custom over the buttons, the arrow elsewhere, never over busy)
    void Form_MouseMove();
    void Frame1_MouseMove();
    void Frame2_MouseMove();
    void Frame5_MouseMove();
    void Text1_MouseMove();
    void PushButton_MouseMove(int buttonNumber);  // PushButton1 .. PushButton7

    // ---- Output and layout options
    void Option1_Click();
    void Option2_Click();
    void Option5_Click();
    void Option6_Click();
    void Text1_Change();
    void PushButton7_Click();

    // ---- The conversion run
    void PushButton2_Click();
    // The documents the last run marked as failed, in list order.
    const std::vector<std::string>& FailedFiles() const { return failedFiles_; }

    // ---- The file list's handlers
    void PushButton1_Click();
    void PushButton3_Click();
    void PushButton4_Click();  // "Help"
    void PushButton6_Click();  // "Load Sample/Example Files"
    void PushButton5_Click();
    void ListView1_KeyDown(int keyCode, int shift);
    void ListView1_DblClick();
    void ListView1_MouseDown(int button);
    void ListView1_ItemClick();
    void ListView1_MouseMove(int x, int y);
    void ListView1_MouseUp(int button);
    bool ListView1_OLEDragOver(bool hasFileList);
    void ListView1_OLEDragDrop(const std::vector<std::string>& paths);

    // The failure block appended to "Done." for documents that did not go through.
    static std::string FailureBlock(const std::vector<std::string>& failedFiles);
    // What became of documents not converted for other reasons than their own transfer (a
    // workbook that could not be saved or written safely), appended after the failure block.
    static std::string ReportBlock(const std::vector<std::string>& lines);
    // The message shown when the run cannot start Publisher.
    static std::string PublisherFailedMessage();

  private:
    void changed(Form1Control control);
    void setProgress(double value, const std::string& text);
    void hover(PointerMode mode);
    void saveTruth(const char* key, bool value);
    std::string setting(const char* key, const std::string& defaultValue) const;

    Form1Services s_;
    StartupHooks hooks_;
    ButtonHooks buttonHooks_;
    ListViewHandlers listHandlers_;
    View* view_ = nullptr;

    std::string caption_;
    std::string columnHeader_;
    int columnWidthTwips_ = 0;
    std::string customPointerImage_;
    // Design-time selection: Option1 and Option5.
    bool option1_ = true;
    bool option2_ = false;
    bool option5_ = true;
    bool option6_ = false;
    std::string text1_;
    bool frame1Enabled_ = true;
    double progressValue_ = 0;
    std::string progressText_ = kIdleProgressText;
    std::vector<std::string> failedFiles_;
};

}  // namespace orrindale
