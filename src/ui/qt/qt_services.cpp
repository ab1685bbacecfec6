/*
 * Implements the program's dialog, shell, clipboard and settings services on Qt. File-open choices
 * are reshaped by CommonDialogText into the common dialog's single NUL-separated text, and
 * NameFilters turns the dialog's bar-separated filter into Qt name filters. The shell either runs
 * an opener process that RunOpener watches for a bounded wait, or hands the target to Qt's desktop
 * services; commands are started detached. Shapes go to the clipboard as encoded bytes under a
 * private mime type with plain text beside them. Settings live in one INI file per application
 * name, and each file is checked to be a regular file before QSettings opens it.
 */
#include "ui/qt/qt_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>
#include <stdexcept>

#include "office/shape_codec.h"
#include "ui/qt/qt_user_interface.h"

namespace orrindale::qt {

namespace {

// Bit tested in OpenFilesRequest::flags to choose between picking one existing file and picking
// several.
constexpr long kAllowMultiSelect = 0x200;  // OFN_ALLOWMULTISELECT

// Short conversions between std::string and QString; fromStdString and toStdString both treat the
// bytes as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

}  // namespace

// ---- Dialogs

std::string CommonDialogText(const std::vector<std::string>& chosenPaths, std::size_t bufferSize) {
    std::string text;
    // A single path is returned as given; openFiles has already made its separators native.
    if (chosenPaths.size() == 1) {
        text = chosenPaths.front();
    } else if (chosenPaths.size() > 1) {
        // A multiple choice comes from one folder: the folder once, then every name.
        text = S(QDir::toNativeSeparators(QFileInfo(Q(chosenPaths.front())).absolutePath()));
        for (const std::string& path : chosenPaths) {
            text += '\0';
            text += S(QFileInfo(Q(path)).fileName());
        }
    }
    // The dialog's buffer counts characters (with the closing NUL), not UTF-8 bytes.
    if (static_cast<std::size_t>(Q(text).size()) + 1 > bufferSize) {
        throw FileDialogBufferTooSmall();
    }
    return text;
}

QStringList NameFilters(const std::string& commonDialogFilter) {
    // Pieces are read in pairs. A trailing bar leaves one empty piece that the loop bound skips,
    // and a last description with no pattern after it is dropped: "A|*.a|B" yields only the A
    // filter.
    const QStringList parts = Q(commonDialogFilter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Example: "Workbooks" with "*.xls" becomes "Workbooks (*.xls)", while "Workbooks (*.xls)"
        // is kept as it is.
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        // Qt separates patterns by spaces, so "*.xls;*.xlsx" becomes "*.xls *.xlsx".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A pair with a blank pattern is skipped rather than giving Qt a filter with nothing to
        // match.
        if (patterns.isEmpty()) {
            continue;
        }
        // Qt reads the patterns from the last parentheses; a description that already shows
        // them is used as it is.
        filters << (description.endsWith(QLatin1Char(')')) &&
                            description.contains(QLatin1Char('(') + patterns + QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

std::string QtDialogs::openFiles(const OpenFilesRequest& request) {
    // The dialog is modal over parent_, which is null when no window was set or the window has
    // since been destroyed.
    QFileDialog dialog(parent_, Q(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((request.flags & kAllowMultiSelect) != 0 ? QFileDialog::ExistingFiles
                                                                : QFileDialog::ExistingFile);
    const QStringList filters = NameFilters(request.filter);
    // With no usable filters, Qt's default of showing all files stays in place.
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    // Cancel returns the empty text, the same as no selection, and skips the buffer-size check.
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    std::vector<std::string> paths;
    // Paths are made native before CommonDialogText takes the folder from the first one.
    for (const QString& f : dialog.selectedFiles()) {
        paths.push_back(S(QDir::toNativeSeparators(f)));
    }
    return CommonDialogText(paths, request.bufferSize);
}

std::string QtDialogs::browseForFolder(const std::string& title, const std::string& initialFolder) {
    // A cancelled folder dialog gives an empty QString, so the result is then an empty string.
    const QString folder = QFileDialog::getExistingDirectory(parent_, Q(title), Q(initialFolder),
                                                             QFileDialog::ShowDirsOnly);
    return S(QDir::toNativeSeparators(folder));
}

std::string QtDialogs::inputBox(const std::string& prompt, const std::string& title,
                                const std::string& defaultAnswer) {
    bool ok = false;
    // An empty title falls back to the user interface's application title, and DisplayText turns
    // CR line breaks in the prompt into Qt's.
    const QString answer =
        QInputDialog::getText(parent_, Q(title.empty() ? ui_.applicationTitle() : title),
                              DisplayText(prompt), QLineEdit::Normal, Q(defaultAnswer), &ok);
    // Cancel yields an empty string, indistinguishable from an accepted empty answer.
    return ok ? S(answer) : std::string();
}

// ---- Shell

namespace {

// xdg-open answers within moments when it finds nothing to open with; when it runs the program
// itself (no desktop environment) it stays until that program ends.
constexpr std::chrono::milliseconds kOpenerFailureWait{3000};

QStringList DesktopOpener() {
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // An empty list, when xdg-open is not on the PATH, makes the default QtShell use Qt's desktop
    // services.
    return xdgOpen.isEmpty() ? QStringList() : QStringList{xdgOpen};
}

// Runs the opener and waits a moment for its answer, keeping the window painted but taking no
// input meanwhile. True unless it could not start or ended with a failure.
bool RunOpener(const QStringList& opener, const QString& target, std::chrono::milliseconds wait) {
    // Parented to the application: an opener still running after the wait lives on.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener.front());
    // The first entry is the program; any further entries come before the target as arguments.
    process->setArguments(opener.mid(1) << target);
    // The opener writes to this program's own stdout and stderr, and the null device as stdin
    // keeps it from waiting for input.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool ended = false;
    bool failed = false;
    // Only FailedToStart ends the wait here; a crash also emits finished with a non-normal exit
    // status and is judged there.
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            ended = failed = true;
            loop.quit();
        }
    });
    // Any exit within the wait decides the result: exit code 0 with a normal exit is success,
    // anything else is failure.
    QObject::connect(process, &QProcess::finished, &loop,
                     [&](int exitCode, QProcess::ExitStatus status) {
                         ended = true;
                         failed = status != QProcess::NormalExit || exitCode != 0;
                         loop.quit();
                     });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The timer is started before the process so the wait also covers start-up. If ended is
    // already true after start, the loop is never entered.
    timer.start(wait);
    process->start();
    if (!ended) {
        // Paint and timer events still run during the wait, but clicks and keys are held back.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Cuts the process's links to the loop, because those lambdas refer to locals of this frame.
    QObject::disconnect(process, nullptr, &loop, nullptr);
    // A process that has ended is deleted on a later event-loop turn. One still running is deleted
    // when it finishes and until then stays alive under the application object.
    if (ended) {
        process->deleteLater();
    } else {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
    // A wait that runs out with the opener still running counts as success.
    return !failed;
}

}  // namespace

// Defaults to xdg-open when it is found, with three seconds for it to report a failure.
QtShell::QtShell() : QtShell(DesktopOpener(), kOpenerFailureWait) {}

QtShell::QtShell(QStringList opener, std::chrono::milliseconds wait)
    : opener_(std::move(opener)), wait_(wait) {}

void QtShell::open(const std::string& target) {
    // Example: a target of two spaces then "/tmp/a b.xls" in quotes is trimmed and unquoted to
    // /tmp/a b.xls. A lone quote character is left alone.
    QString t = Q(target).trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) {
        t = t.mid(1, t.size() - 2);
    }
    // StrictMode makes a malformed address invalid instead of repairing it.
    const QUrl url(t, QUrl::StrictMode);
    // Only a scheme of two or more characters counts, so C:\x with its one-letter scheme is a
    // file. A path that exists on disk is always taken as a file, even if it also parses as a URL.
    const bool webAddress = url.isValid() && url.scheme().size() > 1 && !QFileInfo::exists(t);
    // Desktop services get the URL or a file URL built from the path; an opener gets the URL text
    // or the plain path.
    const bool opened = opener_.isEmpty()
                            ? QDesktopServices::openUrl(webAddress ? url : QUrl::fromLocalFile(t))
                            : RunOpener(opener_, webAddress ? url.toString() : t, wait_);
    if (!opened) {
        throw ShellOpenError(S(t));
    }
}

void QtShell::start(const std::string& commandLine) {
    // splitCommand honours quotes, so a quoted "my app" followed by -x gives the program my app
    // and the single argument -x.
    QStringList words = QProcess::splitCommand(Q(commandLine));
    if (words.isEmpty()) {
        throw std::runtime_error("File not found");
    }
    const QString program = words.takeFirst();
    // A program that cannot be started is reported with the same message as an empty command line.
    if (!QProcess::startDetached(program, words)) {
        throw std::runtime_error("File not found");
    }
}

// ---- Clipboard

void QtClipboard::clear() {
    QGuiApplication::clipboard()->clear();
}

void QtClipboard::setShapes(const office::ShapeClip& clip) {
    auto* data = new QMimeData;
    // Both formats travel in one QMimeData: the private type carries the encoded shapes for this
    // program, and the text is for other programs.
    const std::string encoded = office::EncodeShapeClip(clip);
    data->setData(QString::fromLatin1(kShapesMimeType),
                  QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size())));
    data->setText(Q(office::plainText(clip)));
    QGuiApplication::clipboard()->setMimeData(data);  // the clipboard owns it
}

std::optional<office::ShapeClip> QtClipboard::shapes() const {
    // Whatever another program put on the clipboard since then is no shapes of ours.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // No data, or no private format, means another program set the clipboard last.
    if (data == nullptr || !data->hasFormat(QString::fromLatin1(kShapesMimeType))) {
        return std::nullopt;
    }
    const QByteArray bytes = data->data(QString::fromLatin1(kShapesMimeType));
    // The view is sized by Qt's byte count, so embedded NULs in the encoding reach
    // DecodeShapeClip, whose result is returned as it is.
    return office::DecodeShapeClip(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// ---- Settings

QtSettingsStore::QtSettingsStore()
    : QtSettingsStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) {}

QtSettingsStore::QtSettingsStore(QString rootFolder) : root_(std::move(rootFolder)) {}

QString QtSettingsStore::fileFor(const std::string& application) const {
    // Example: root ~/.config and application Foo give ~/.config/Foo/Orrindale.ini; the
    // application name is inserted as it stands.
    return root_ + QLatin1Char('/') + Q(application) + QStringLiteral("/Orrindale.ini");
}

bool QtSettingsStore::usableFile(const QString& file) const {
    // Looked at without opening it: opening a FIFO blocks until someone writes to it.
    const QFileInfo info(file);
    // A missing file counts as usable so the first write can create it.
    return !info.exists() || info.isFile();
}

std::optional<std::string> QtSettingsStore::read(const std::string& application,
                                                 const std::string& section,
                                                 const std::string& key) const {
    const QString file = fileFor(application);
    if (!usableFile(file)) {
        return std::nullopt;
    }
    // With IniFormat, each section is a group and each key an entry inside it.
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(Q(section));
    // Checked first so an absent key reads as nullopt, not as an empty string.
    if (!settings.contains(Q(key))) {
        return std::nullopt;
    }
    const QVariant value = settings.value(Q(key));
    // A hand-edited value with commas reads back as a list; it is one text to this program.
    if (value.typeId() == QMetaType::QStringList) {
        // The parts are joined back with plain commas into the single text the caller expects.
        return S(value.toStringList().join(QLatin1Char(',')));
    }
    return S(value.toString());
}

void QtSettingsStore::write(const std::string& application, const std::string& section,
                            const std::string& key, const std::string& value) {
    const QString file = fileFor(application);
    if (!usableFile(file)) {
        throw SettingsWriteError("The settings file \"" + S(file) +
                                 "\" is not a regular file, so the setting \"" + key +
                                 "\" cannot be kept.");
    }
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(Q(section));
    settings.setValue(Q(key), Q(value));
    settings.endGroup();
    settings.sync();  // stored at the moment it changes: the program may end at any time
    // A failure to write the file shows up in status after sync and becomes SettingsWriteError for
    // the caller.
    if (settings.status() != QSettings::NoError) {
        throw SettingsWriteError("The settings file \"" + S(file) +
                                 "\" cannot be written, so the setting \"" + key +
                                 "\" cannot be kept.");
    }
}

}  // namespace orrindale::qt
