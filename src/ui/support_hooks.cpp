/*
 * Wires the form's startup and button hooks to the support routines, giving each routine the
 * services it needs. The lambdas hold references to the user interface, shell, settings and form,
 * so those objects must outlive the form's hooks. The program folder is copied into each lambda
 * that uses it, and the skin hook is installed only when a skin target is supplied.
 */
#include "ui/support_hooks.h"

#include "filelist/sample_files.h"
#include "support/online_help.h"

namespace orrindale {

void InstallSupportHooks(Form1& form, const SupportHookServices& services) {
    UserInterface& ui = services.ui;
    Shell& shell = services.shell;
    SettingsStore& settings = services.settings;
    const std::string folder = services.programFolder;
    SkinTarget* skin = services.skin;

    StartupHooks& hooks = form.startupHooks();
    if (skin != nullptr) {
        hooks.applyWindowSkin = [skin, folder] { ApplyWindowSkin(*skin, folder); };
    }
    hooks.setAppTitle = [&ui] { SetAppTitle(ui, Form1::kProductName); };
    hooks.maybeOpenHomePage = [&shell] { MaybeOpenHomePage(shell); };
    hooks.recordSampleList = [&ui, &settings, folder] { RecordSampleList(ui, settings, folder); };

    ButtonHooks& buttons = form.buttonHooks();
    buttons.pushButton4Click = [&ui, &shell] { PushButton4_Click(ui, shell); };
    buttons.pushButton6Click = [&form, &ui, &shell, &settings, folder] {
        PushButton6_Click(form.ListView1, ui, shell, settings, folder);
    };
}

}  // namespace orrindale
