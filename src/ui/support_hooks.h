// Connects the main window's start-up steps and its "Help" and "Load Sample/Example Files"
// buttons to the skin, title, home page, sample and help modules.
#pragma once

#include <string>

#include "support/appearance.h"
#include "support/settings.h"
#include "support/user_interface.h"
#include "ui/form1.h"

namespace orrindale {

struct SupportHookServices {
    UserInterface& ui;
    Shell& shell;
    SettingsStore& settings;
    std::string programFolder;   // without a trailing separator
    SkinTarget* skin = nullptr;  // the window to dress; none skips the skin
};

// Sets the form's hooks for ApplyWindowSkin, SetAppTitle, MaybeOpenHomePage and
// RecordSampleList, and its PushButton4_Click and PushButton6_Click.
void InstallSupportHooks(Form1& form, const SupportHookServices& services);

}  // namespace orrindale
