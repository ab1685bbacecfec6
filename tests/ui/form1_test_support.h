// A main window core wired to scripted doubles, a temporary program folder and fake Office
// servers, for the window's tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conversion/publisher1.h"
#include "support/settings.h"
#include "test_doubles/scripted_ui.h"
#include "ui/form1.h"

namespace orrindale::test {

// Records every state change the core reports, with the progress bar's state at that moment.
class RecordingView : public Form1::View {
  public:
    explicit RecordingView(const Form1& form) : form_(form) {}
    void controlChanged(Form1Control control) override {
        changes.push_back(control);
        if (control == Form1Control::ProgressBar1) {
            progress.emplace_back(form_.ProgressValue(), form_.ProgressText());
        }
    }
    std::vector<Form1Control> changes;
    std::vector<std::pair<double, std::string>> progress;

  private:
    const Form1& form_;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
  public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("orrindale-ui-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return path_.string(); }
    std::string sub(const std::string& relative) const { return (path_ / relative).string(); }
    // Creates the file (and its folders) with some text.
    std::string file(const std::string& relative, const std::string& text = "x") const {
        std::filesystem::path p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p.string();
    }
    std::string folder(const std::string& relative) const {
        std::filesystem::create_directories(path_ / relative);
        return (path_ / relative).string();
    }

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

// The window core with every service scripted. Publisher1's pauses run on a clock that moves
// on by itself, so a run takes no real time.
struct FormHarness {
    ScriptedUi ui;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    MemorySettingsStore settings;
    MemoryClipboard clipboard;
    double clockNow = 1000;
    Publisher1 publisher{ui, clipboard, [this] { return clockNow += 0.05; }};
    TempFolder programFolder;
    Form1 form{
        Form1Services{ui, dialogs, shell, settings, clipboard, publisher, programFolder.path()}};
    RecordingView view{form};

    FormHarness() { form.setView(&view); }

    void store(const std::string& key, const std::string& value) {
        SaveSetting(settings, kSettingsApplication, kSettingsSection, key, value);
    }
    std::optional<std::string> stored(const std::string& key) const {
        return settings.read(kSettingsApplication, kSettingsSection, key);
    }
};

}  // namespace orrindale::test
