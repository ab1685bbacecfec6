// Draws the real main window, in its skin, into two pictures for the documentation: at rest with
// the sample documents listed, and in the middle of a conversion run. Not a test; run it under a
// display (xvfb-run) or the offscreen platform:  window_snapshot rest.png running.png
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "conversion/publisher1.h"
#include "office/servers.h"
#include "support/appearance.h"
#include "ui/form1.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/qt_skin_target.h"
#include "ui/qt/qt_user_interface.h"

namespace {

using namespace orrindale;

// The window's own services, except that message boxes are answered at once (nobody is there
// to close them) and the second document's pending events take the running picture.
class SnapshotUi final : public UserInterface {
  public:
    explicit SnapshotUi(qt::QtUserInterface& real) : real_(real) {}
    std::function<void()> onProcessEvents;
    MessageAnswer showMessage(const std::string& text, MessageButtons, MessageIcon,
                              const std::string&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return MessageAnswer::No;
    }
    PointerMode pointer() const override { return real_.pointer(); }
    void setPointer(PointerMode mode) override { real_.setPointer(mode); }
    void processEvents() override {
        real_.processEvents();
        if (onProcessEvents) {
            onProcessEvents();
        }
    }
    void endProgram() override { real_.endProgram(); }

  private:
    qt::QtUserInterface& real_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_snapshot rest.png running.png\n");
        return 2;
    }
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    QTemporaryDir scratch;
    qt::QtUserInterface realUi(Form1::kProductName);
    SnapshotUi ui(realUi);
    qt::QtDialogs dialogs(realUi);
    qt::QtShell shell;
    qt::QtClipboard clipboard;
    qt::QtSettingsStore settings(scratch.path());  // leaves the user's settings alone
    office::RegisterOfficeServers(clipboard);
    Publisher1 publisher(ui, clipboard);

    Form1 form(Form1Services{ui, dialogs, shell, settings, clipboard, publisher, programFolder});
    qt::MainWindow window(form, ui, programFolder);
    realUi.setWindow(&window);
    // Dressed as users see it: the skin installed beside the program.
    qt::QtSkinTarget skin(&window);
    form.startupHooks().applyWindowSkin = [&skin, &programFolder] {
        ApplyWindowSkin(skin, programFolder);
    };
    form.Form_Load();
    form.setText1(QDir::toNativeSeparators(scratch.path()).toStdString() + "/");
    // The sample documents, copied to where a user would keep documents.
    const QDir samples(QString::fromStdString(programFolder + "/Samples"));
    QDir documents(scratch.path());
    documents.mkpath(QStringLiteral("Documents"));
    documents.cd(QStringLiteral("Documents"));
    for (const QString& name : samples.entryList({QStringLiteral("*.pub")}, QDir::Files)) {
        QFile::copy(samples.filePath(name), documents.filePath(name));
        form.ListView1.Add(QDir::toNativeSeparators(documents.filePath(name)).toStdString());
    }
    window.showCentred();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    bool ok = window.grab().save(QString::fromLocal8Bit(argv[1]));

    bool taken = false;
    ui.onProcessEvents = [&] {
        if (!taken && form.ProgressValue() > 50) {
            taken = true;
            ok = window.grab().save(QString::fromLocal8Bit(argv[2])) && ok;
        }
    };
    form.setOption6(true);
    form.PushButton2_Click();
    return ok && taken ? 0 : 1;
}
