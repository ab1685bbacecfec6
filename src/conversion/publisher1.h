// The page transfer: one Publisher document into the current target Excel workbook, every page
// on a worksheet of its own, the shapes carried through the clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/automation.h"
#include "support/clipboard.h"
#include "support/user_interface.h"

namespace orrindale {

class Trap;

// The local clock as seconds since midnight (fractional; falls back to 0 at midnight).
using SecondsClock = std::function<double()>;
double LocalSecondsSinceMidnight();

// Returns once `seconds` have passed on `clock`, letting the window handle its events meanwhile.
// Survives midnight: an earlier reading than the start means a day has rolled over.
void WaitSeconds(UserInterface& ui, double seconds, const SecondsClock& clock);

class Publisher1 {
  public:
    static constexpr const char* kProcedurePath = "in Tessaly2021/08/31.Publisher1.AppendTargetXL ";
    static constexpr int kMaxAttempts = 1000;
    static constexpr int kMaxSheets = 35;

    Publisher1(UserInterface& ui, Clipboard& clipboard,
               SecondsClock clock = LocalSecondsSinceMidnight);

    // The settling pause around Copy and Paste (0.1 s in the window; the command line, whose
    // clipboard is in memory, needs none).
    void setSettlePause(double seconds) { settlePause_ = seconds; }

    // Transfers the document at `sourcePath`; starts a new workbook first when `newWorkbook`,
    // saves it under `targetPath` and ends Excel afterwards when `save`. Failures are reported
    // in the error report and never reach the caller.
    void AppendTargetXL(const std::string& sourcePath, const std::string& targetPath,
                        bool newWorkbook, bool save);

    // The run's Excel check: creates Excel and drops it; shows a message when it cannot.
    bool ExcelAvailable();

    // Clipboard routines, each tried at most 1000 times and silent.
    void ClearClipboardRetry();
    void CopyRetry(const automation::Object& shapeRange);
    void PasteRetry(const automation::Object& worksheet);

    // What the last AppendTargetXL (or SaveTargetXL) did.
    struct TransferOutcome {
        int failures = 0;      // reports of the whole call (0: it went through cleanly)
        int saveFailures = 0;  // of those, reports of the saving steps
        bool opened = false;   // the document was opened
        int pages = 0;         // pages the opened document has
        int sheets = 0;        // worksheets its pages went onto (at most 35 to a workbook)
        std::optional<std::string> saveError;  // why SaveAs failed, when the call saved
    };
    const TransferOutcome& LastTransfer() const { return last_; }
    int LastTransferFailures() const { return last_.failures; }

    // Whether a target workbook is open (started and neither saved nor discarded).
    bool TargetXLOpen() const { return !TargetXLApp.empty(); }
    // The saving steps of AppendTargetXL on their own, for a workbook whose last document
    // did not get the call that saves: SaveAs under `targetPath`, then Excel ends.
    void SaveTargetXL(const std::string& targetPath);
    // Closes the target workbook without saving it and ends Excel.
    void DiscardTargetXL();

    // Module state, kept between calls for the life of the program.
    automation::Object TargetXLApp;
    automation::Object TargetXLBook;
    std::int16_t TargetSheetCount = 0;

  private:
    void busy();
    void saveSteps(Trap& t, const std::string& targetPath);
    UserInterface& ui_;
    Clipboard& clipboard_;
    SecondsClock clock_;
    double settlePause_ = 0.1;
    TransferOutcome last_;
};

}  // namespace orrindale
