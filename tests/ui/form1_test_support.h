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
#include "test_doubles/temp_folder.h"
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
