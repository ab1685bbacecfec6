/*
 * Start-up checks that try to create each Office application through automation and warn when that
 * fails. Both go through CanCreate, which counts an empty object and any thrown exception alike as
 * failure. The Publisher check only shows a message, while the Excel check shows its numbered
 * advice and then asks the interface to end the program.
 */
#include "conversion/is_installed.h"

#include "base/automation.h"

namespace orrindale {

namespace {

// Creates the application and drops it at once (never Quit); false when that failed.
bool CanCreate(const char* progId) {
    try {
        // The object goes out of scope when the try block ends, so the application is released
        // without a Quit.
        automation::Object app = automation::CreateObject(progId);
        return !app.empty();
    } catch (...) {
        return false;
    }
}

}  // namespace

void CheckPublisherInstalled(UserInterface& ui) {
    if (!CanCreate("Publisher.Application")) {
        ui.showMessage(
            "Publisher is not installed on this computer. You need to have it installed to use "
            "this software without error.",
            MessageButtons::Ok, MessageIcon::None);
    }
}

void CheckExcelInstalled(UserInterface& ui) {
    if (!CanCreate("Excel.Application")) {
        ui.showMessage(
            "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
            "1. Please make sure Excel is installed on this computer.\r\n\r\n"
            "2. Please open Excel normally and make sure a blank spreadsheet opens immediately "
            "without any interrupting window (such as an Excel file recovery window).\r\n\r\n"
            "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens "
            "normally without any interrupting messages.\r\n\r\n"
            "4. All versions of Excel are supported by this software except for the rare Excel "
            "Starter and Student editions.",
            MessageButtons::Ok, MessageIcon::None);
        // The program is ended only after the call that shows the advice has returned.
        ui.endProgram();
    }
}

}  // namespace orrindale
