/*
 * Carries the pages of a Publisher document into an Excel workbook that stays open across calls,
 * one worksheet per page, by copying each page's shapes through the clipboard. Every automation
 * step of a transfer goes through a Trap under its own step number, and the change in t.reports()
 * across a step is how the code tells whether that step failed and fills last_. TargetXLApp,
 * TargetXLBook and TargetSheetCount carry the open workbook from the call that starts it to the
 * one that saves it through saveSteps, either inside AppendTargetXL or in SaveTargetXL.
 * DiscardTargetXL closes it unsaved instead.
 */
#include "conversion/publisher1.h"

#include <chrono>
#include <ctime>
#include <limits>

#include "support/error_report.h"

namespace orrindale {

using automation::CreateObject;
using automation::Object;
using automation::Value;

namespace {

constexpr double kSecondsPerDay = 86400.0;

// TargetSheetCount is a 16-bit counter: arithmetic past its range fails as the runtime does.
std::int16_t addChecked(std::int16_t a, int b) {
    // The sum is formed in int, so it cannot wrap before the check: 32767 + 1 gives 32768 and
    // throws instead of becoming -32768.
    int sum = a + b;
    if (sum > std::numeric_limits<std::int16_t>::max() ||
        sum < std::numeric_limits<std::int16_t>::min()) {
        throw automation::AutomationError(std::string(automation::errors::kOverflow), 6);
    }
    return static_cast<std::int16_t>(sum);
}

// Tries `operation` until it raises no error, at most Publisher1::kMaxAttempts times, silently.
template <class F>
void retry(F&& operation) {
    // Quietly tells whether the operation raised nothing; the loop ends at the first success or
    // after kMaxAttempts tries.
    for (std::int32_t attempts = 0; attempts < Publisher1::kMaxAttempts;) {
        bool ok = Quietly(operation);
        ++attempts;
        if (ok) {
            return;
        }
    }
}

}  // namespace

double LocalSecondsSinceMidnight() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Subtracting now truncated to whole seconds leaves the sub-second part: 13:05:07.25 gives
    // 13*3600 + 5*60 + 7 + 0.25 = 47107.25.
    const double fraction =
        duration<double>(now - system_clock::from_time_t(t)).count();  // sub-second part
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

void WaitSeconds(UserInterface& ui, double seconds, const SecondsClock& clock) {
    const double start = clock();
    if (seconds <= 0) {
        return;
    }
    for (;;) {
        const double now = clock();
        // A reading below start means midnight has passed: start 86399.9 and now 0.05 give 0.05 +
        // 86400 - 86399.9 = 0.15 s elapsed. This holds only for pauses shorter than a day.
        const double elapsed = now >= start ? now - start : now + kSecondsPerDay - start;
        if (elapsed >= seconds) {
            return;
        }
        // Handles every event that arrives and sleeps on the event queue for the rest of the
        // pause instead of spinning the processor.
        const auto remaining = std::chrono::duration<double>(seconds - elapsed);
        // Rounding up to whole milliseconds keeps the wait from ending just short of the pause, so
        // 0.0004 s left waits 1 ms.
        ui.waitForEvents(std::chrono::ceil<std::chrono::milliseconds>(remaining));
    }
}

Publisher1::Publisher1(UserInterface& ui, Clipboard& clipboard, SecondsClock clock)
    : ui_(ui), clipboard_(clipboard), clock_(std::move(clock)) {}

void Publisher1::busy() {
    ui_.setPointer(PointerMode::Hourglass);
}

void Publisher1::ClearClipboardRetry() {
    retry([&] { clipboard_.clear(); });
}

void Publisher1::CopyRetry(const Object& shapeRange) {
    retry([&] { shapeRange.call("Copy"); });
}

void Publisher1::PasteRetry(const Object& worksheet) {
    retry([&] { worksheet.call("Paste"); });
}

void Publisher1::AppendTargetXL(const std::string& sourcePath, const std::string& targetPath,
                                bool newWorkbook, bool save) {
    Trap t(ui_, kProcedurePath);
    Object publisher;
    // The hourglass is set again as a numbered step of its own between the automation calls.
    const auto busyStep = [this] { busy(); };

    t.run(100, busyStep);
    t.run(102, [&] { publisher = CreateObject("Publisher.Application"); });
    t.run(104, busyStep);
    // This step runs before Open, on whatever ActiveDocument the new Publisher instance has at
    // that moment.
    t.run(106, [&] { publisher.object("ActiveDocument").put("ViewTwoPageSpread", false); });
    // last_ is reset only after the first steps, but failures is read from t at the end, so
    // reports from steps 100 to 106 still count.
    last_ = {};
    const int beforeOpen = t.reports();
    t.run(108, [&] { publisher.call("Open", {sourcePath}); });
    last_.opened = t.reports() == beforeOpen;
    t.run(110, busyStep);
    // Without newWorkbook the pages go into the TargetXLBook left by an earlier call, and
    // TargetSheetCount continues from where that call stopped.
    if (t.test(112, [&] { return newWorkbook; })) {
        t.run(114, [&] { TargetXLApp = CreateObject("Excel.Application"); });
        t.run(116, busyStep);
        t.run(118, [&] {
            TargetXLBook =
                Object(automation::toObjectRef(TargetXLApp.object("Workbooks").call("add")));
        });
        t.run(120, busyStep);
        t.run(122, [&] { TargetSheetCount = 0; });
    }

    const int beforePages = t.reports();
    const auto pages = t.loop<Object>(
        126, [&] { return publisher.object("ActiveDocument").object("Pages").items(); });
    // The page count is recorded only when the document opened and listing its pages raised no
    // report.
    if (last_.opened && t.reports() == beforePages) {
        last_.pages = static_cast<int>(pages.size());
    }
    for (Object page : pages) {
        Object sheet;
        // Sheets are reused in order: while the workbook has at least TargetSheetCount + 1 sheets,
        // that sheet is activated and used; beyond them a sheet is added. In a workbook with 3
        // sheets, pages 1 to 3 go on those and page 4 on an added sheet.
        if (t.test(128, [&] {
                return automation::toInt32(TargetXLBook.object("sheets").get("count")) >=
                       addChecked(TargetSheetCount, 1);
            })) {
            t.run(130, [&] {
                TargetXLBook.object("sheets", {addChecked(TargetSheetCount, 1)}).call("Activate");
            });
            t.run(132, [&] { sheet = TargetXLBook.object("Activesheet"); });
        } else {
            t.run(134, [&] {
                sheet = Object(automation::toObjectRef(TargetXLBook.object("sheets").call("add")));
            });
        }
        if (t.test(136,
                   [&] { return automation::toInt32(page.object("Shapes").get("count")) > 0; })) {
            Object shape;
            // The shapes are walked once: groups that ungrouping exposes are left as they are.
            const auto shapes = t.loop<Object>(138, [&] { return page.object("Shapes").items(); });
            for (const Object& current : shapes) {
                shape = current;
                if (t.test(140, [&] { return automation::toInt32(shape.get("Type")) == 6; })) {
                    t.run(142, [&] { shape.call("Ungroup"); });
                }
            }
            // After the loop, shape still holds the last shape walked; it is released before the
            // clipboard work.
            t.run(146, [&] { shape.release(); });
            t.run(148, [&] { ClearClipboardRetry(); });
            // The pauses on both sides of Copy come from settlePause_, 0.1 s unless setSettlePause
            // changed it.
            t.run(150, [&] { WaitSeconds(ui_, settlePause_, clock_); });
            t.run(152, [&] { CopyRetry(page.object("Shapes").object("Range")); });
            t.run(154, [&] { WaitSeconds(ui_, settlePause_, clock_); });
            t.run(156, [&] { PasteRetry(sheet); });
        }
        t.run(160, [&] { sheet.release(); });
        t.run(162, [&] { page.release(); });
        const int beforeSheet = t.reports();
        // A page with no shapes still takes a sheet, and last_.sheets counts only pages whose
        // counter step raised no report.
        t.run(164, [&] { TargetSheetCount = addChecked(TargetSheetCount, 1); });
        if (t.reports() == beforeSheet) {
            ++last_.sheets;
        }
        // The count carries across every call into one workbook, so once it reaches 35 the rest of
        // this document is dropped, and each later document appended to that workbook stops after
        // its first page.
        if (t.test(166, [&] { return TargetSheetCount >= kMaxSheets; })) {
            break;
        }
    }

    t.run(170, busyStep);
    t.run(172, busyStep);
    // Without save, Excel and the workbook stay open for the next call; Publisher is closed and
    // quit either way.
    if (t.test(174, [&] { return save; })) {
        saveSteps(t, targetPath);
    }
    t.run(182, [&] { publisher.object("ActiveDocument").call("Close"); });
    t.run(184, busyStep);
    t.run(186, [&] { publisher.call("Quit"); });
    t.run(188, [&] { publisher.release(); });
    t.run(190, [&] { ClearClipboardRetry(); });
    t.run(192, busyStep);
    // This counts every report of the call, the saving steps included.
    last_.failures = t.reports();
}

void Publisher1::saveSteps(Trap& t, const std::string& targetPath) {
    // saveFailures is a difference of report counts, so it covers only these three steps.
    const int before = t.reports();
    t.run(176, [&] {
        try {
            TargetXLApp.object("Activeworkbook").call("SaveAs", {targetPath});
        } catch (...) {
            last_.saveError = DescribeFailure(std::current_exception());
            throw;
        }
    });
    t.run(178, [&] { TargetXLApp.call("Quit"); });
    // Releasing TargetXLApp is what makes TargetXLOpen read false afterwards.
    t.run(180, [&] { TargetXLApp.release(); });
    last_.saveFailures = t.reports() - before;
}

void Publisher1::SaveTargetXL(const std::string& targetPath) {
    Trap t(ui_, kProcedurePath);
    // last_ is reset so its fields describe this save alone.
    last_ = {};
    saveSteps(t, targetPath);
    last_.failures = t.reports();
}

void Publisher1::DiscardTargetXL() {
    // Excel would ask whether to save a changed workbook on Quit; closing it without saving
    // first keeps the hidden application from waiting for an answer.
    Quietly([&] { TargetXLBook.call("Close", {false}); });
    Quietly([&] { TargetXLApp.call("Quit"); });
    TargetXLApp.release();
}

bool Publisher1::ExcelAvailable() {
    bool result = true;
    bool raised = false;
    bool created = false;
    try {
        Object excel = CreateObject("Excel.Application");
        created = !excel.empty();
        excel.release();  // dropped at once, never Quit
    } catch (...) {
        raised = true;
    }
    // The result becomes false only when creation threw; an empty object with no exception still
    // shows the message but returns true.
    if (!created) {
        ui_.showMessage(
            "Excel is not installed on this computer. You need to have it installed to use this "
            "software without error.",
            MessageButtons::Ok, MessageIcon::None);
        if (raised) {
            result = false;
        }
    }
    return result;
}

}  // namespace orrindale
