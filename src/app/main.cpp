// Orrindale: the main window is the program. Start-up creates the window's services, lets the
// window load (which may end the program when Excel cannot be started) and shows it centred.
#include <QApplication>
#include <QDir>

#include "conversion/publisher1.h"
#include "office/servers.h"
#include "ui/form1.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/qt_skin_target.h"
#include "ui/qt/qt_user_interface.h"
#include "ui/support_hooks.h"

int main(int argc, char** argv) {
    using namespace orrindale;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(Form1::kProductName));
    QApplication::setOrganizationName(QString::fromLatin1(kSettingsApplication));

    // The program folder holds what the program finds beside itself (pointer images, samples).
    const std::string programFolder =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();

    qt::QtUserInterface ui(Form1::kProductName);
    qt::QtDialogs dialogs(ui);
    qt::QtShell shell;
    qt::QtClipboard clipboard;
    qt::QtSettingsStore settings;
    office::RegisterOfficeServers(clipboard);  // Publisher and Excel are the program's own
    Publisher1 publisher(ui, clipboard);

    Form1 form(Form1Services{ui, dialogs, shell, settings, clipboard, publisher, programFolder});
    form.startupHooks().loadCustomPointerImage = [&ui](const std::string& cursorFile) {
        ui.loadCustomPointerImage(cursorFile);
    };

    qt::MainWindow window(form, ui, programFolder);
    ui.setWindow(&window);
    dialogs.setParentWindow(&window);
    qt::QtSkinTarget skin(&window);
    InstallSupportHooks(form, {ui, shell, settings, programFolder, &skin});

    form.Form_Load();  // ends the program here when Excel cannot be started
    window.showCentred();
    return QApplication::exec();
}
