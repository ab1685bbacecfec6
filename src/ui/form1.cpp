#include "ui/form1.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/automation.h"
#include "conversion/batch_run.h"
#include "conversion/batch_targets.h"
#include "conversion/is_installed.h"
#include "conversion/result_files.h"
#include "filelist/add_files.h"
#include "filelist/add_folder.h"
#include "filelist/drop.h"
#include "support/contact.h"
#include "support/error_report.h"
#include "support/paths.h"

namespace orrindale {

namespace {

constexpr char kSeparator = Separator(kNativePathStyle);

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && path.back() == kSeparator;
}

}  // namespace

Form1::Form1(Form1Services services) : s_(std::move(services)), listHandlers_(ListView1, s_.ui) {
    UserInterface& ui = s_.ui;
    hooks_.checkPublisherInstalled = [&ui] { CheckPublisherInstalled(ui); };
    hooks_.checkExcelInstalled = [&ui] { CheckExcelInstalled(ui); };
}

void Form1::changed(Form1Control control) {
    if (view_ != nullptr) {
        view_->controlChanged(control);
    }
}

std::string Form1::setting(const char* key, const std::string& defaultValue) const {
    return GetSetting(s_.settings, kSettingsApplication, kSettingsSection, key, defaultValue);
}

void Form1::saveTruth(const char* key, bool value) {
    SaveSetting(s_.settings, kSettingsApplication, kSettingsSection, key, TruthToText(value));
}

// ---- Controls

void Form1::setOption1(bool selected) {
    option1_ = selected;
    if (selected) {
        option2_ = false;
    }
    changed(Form1Control::Option1);
    changed(Form1Control::Option2);
}

void Form1::setOption2(bool selected) {
    option2_ = selected;
    if (selected) {
        option1_ = false;
    }
    changed(Form1Control::Option1);
    changed(Form1Control::Option2);
}

void Form1::setOption5(bool selected) {
    option5_ = selected;
    if (selected) {
        option6_ = false;
    }
    changed(Form1Control::Option5);
    changed(Form1Control::Option6);
}

void Form1::setOption6(bool selected) {
    option6_ = selected;
    if (selected) {
        option5_ = false;
    }
    changed(Form1Control::Option5);
    changed(Form1Control::Option6);
}

void Form1::setText1(const std::string& text) {
    if (text == text1_) {
        return;  // like the text box, no change event when nothing changed
    }
    text1_ = text;
    changed(Form1Control::Text1);
    Text1_Change();
}

void Form1::setProgress(double value, const std::string& text) {
    progressValue_ = value;
    progressText_ = text;
    changed(Form1Control::ProgressBar1);
}

// ---- Start-up and shut-down

void Form1::Form_Load() {
    Trap t(s_.ui, kLoadPath);

    t.run(100, [&] {
        if (hooks_.applyWindowSkin) {
            hooks_.applyWindowSkin();
        }
    });
    t.run(102, [&] {
        caption_ = kProductName;
        changed(Form1Control::Caption);  // the window shows the caption and the icon
        if (hooks_.setAppTitle) {
            hooks_.setAppTitle();
        }
    });
    const std::string cursorFile = s_.programFolder + kSeparator + kCursorFileName;
    if (t.test(104, [&] { return FileExists(cursorFile); })) {
        t.run(106, [&] {
            if (hooks_.loadCustomPointerImage) {
                hooks_.loadCustomPointerImage(cursorFile);
            }
            customPointerImage_ = cursorFile;
            changed(Form1Control::CustomPointerImage);
        });
    }
    t.run(108, [&] {
        if (hooks_.maybeOpenHomePage) {
            hooks_.maybeOpenHomePage();
        }
    });
    // The second test repeats the recording only when the first one left the value empty.
    for (int line : {110, 130}) {
        if (t.test(line, [&] { return setting("Snapshot", "").empty(); })) {
            t.run(line, [&] {
                if (hooks_.recordSampleList) {
                    hooks_.recordSampleList();
                }
            });
        }
    }
    t.run(132, [&] {
        columnHeader_ = kColumnHeader;
        changed(Form1Control::ListColumn);
    });
    t.run(134, [&] {
        columnWidthTwips_ = kColumnWidthTwips;
        changed(Form1Control::ListColumn);
    });
    t.run(136, [&] { setText1(setting("Output Folder", GetDesktopFolder())); });
    // One group: a true value applied later wins. An unreadable value leaves the button as it was.
    t.run(138, [&] { setOption1(TextToTruth(setting("Option1", "1"))); });
    t.run(140, [&] { setOption2(TextToTruth(setting("Option2", "0"))); });
    if (t.test(142, [&] { return option1_; })) {
        t.run(144, [&] {
            frame1Enabled_ = true;
            changed(Form1Control::Frame1);
        });
    } else {
        t.run(146, [&] {
            frame1Enabled_ = false;
            changed(Form1Control::Frame1);
        });
    }
    t.run(148, [&] { setOption5(TextToTruth(setting("Option5", "1"))); });
    t.run(150, [&] { setOption6(TextToTruth(setting("Option6", "0"))); });
    t.run(152, [&] {
        if (hooks_.checkPublisherInstalled) {
            hooks_.checkPublisherInstalled();
        }
    });
    t.run(154, [&] {
        if (hooks_.checkExcelInstalled) {
            hooks_.checkExcelInstalled();
        }
    });
}

void Form1::Form_Unload() {
    // Closing the window ends the program at once, also in the middle of a run; every setting
    // was stored when it changed, so nothing is left to save.
    s_.ui.endProgram();
}

// ---- Pointer feedback

void Form1::hover(PointerMode mode) {
    if (s_.ui.pointer() != PointerMode::Hourglass) {
        s_.ui.setPointer(mode);
    }
}

void Form1::Form_MouseMove() {
    hover(PointerMode::Default);
}
void Form1::Frame1_MouseMove() {
    hover(PointerMode::Default);
}
void Form1::Frame2_MouseMove() {
    hover(PointerMode::Default);
}
void Form1::Frame5_MouseMove() {
    hover(PointerMode::Default);
}
void Form1::Text1_MouseMove() {
    hover(PointerMode::Default);
}
void Form1::PushButton_MouseMove(int buttonNumber) {
    (void)buttonNumber;  // the seven buttons behave alike
    hover(PointerMode::Custom);
}

// ---- Output and layout options

void Form1::Option1_Click() {
    saveTruth("Option1", option1_);
    saveTruth("Option2", option2_);
    frame1Enabled_ = option1_;  // the field keeps its text while disabled
    changed(Form1Control::Frame1);
}

void Form1::Option2_Click() {
    Option1_Click();
}

void Form1::Option5_Click() {
    saveTruth("Option5", option5_);
    saveTruth("Option6", option6_);
}

void Form1::Option6_Click() {
    Option5_Click();
}

void Form1::Text1_Change() {
    SaveSetting(s_.settings, kSettingsApplication, kSettingsSection, "Output Folder", text1_);
}

void Form1::PushButton7_Click() {
    Trap t(s_.ui, kBrowsePath);
    std::string folder;

    t.run(100, [&] {
        folder = BrowseForFolder(s_.dialogs, kSelectFolderTitle, setting("LastFolderDot", ""));
    });
    if (t.test(102, [&] { return folder.empty(); })) {
        return;
    }
    t.run(104, [&] {
        SaveSetting(s_.settings, kSettingsApplication, kSettingsSection, "LastFolderDot", folder);
    });
    // A root ("/" here, a drive root on Windows) already ends in its separator.
    if (t.test(106, [&] { return !EndsWithSeparator(folder); })) {
        t.run(108, [&] { setText1(folder + kSeparator); });
    } else {
        t.run(110, [&] { setText1(folder); });
    }
}

// ---- The conversion run

std::string Form1::PublisherFailedMessage() {
    std::string text = "Error #2042: Could not run Publisher VBA.\r\n\r\nPlease email ";
    text += contact::kSupportEmail;
    text += " with a screenshot of this message if you have any questions.";
    return text;
}

std::string Form1::FailureBlock(const std::vector<std::string>& failedFiles) {
    std::string block = "\r\n\r\nError #083620:\r\nFollowing files: \r\n";
    for (const std::string& path : failedFiles) {
        block += "\r\n";
        block += path;
    }
    block +=
        "\r\ncould not be open. \r\nPlease email screenshot of this message and some of files to ";
    block += contact::kSupportEmail;
    return block;
}

std::string Form1::ReportBlock(const std::vector<std::string>& lines) {
    std::string block;
    for (const std::string& line : lines) {
        block += (block.empty() ? "\r\n\r\n" : "\r\n") + line;
    }
    return block;
}

void Form1::PushButton2_Click() {
    Trap t(s_.ui, kConvertPath);
    auto say = [&](const std::string& text) {
        s_.ui.showMessage(text, MessageButtons::Ok, MessageIcon::None);
    };
    std::string source;
    std::string target;
    bool newWorkbook = false;
    bool save = false;
    bool documentFailed = false;
    automation::Object publisherTest;  // released when the run ends, never quit

    // A second click while a run is going (events are processed during the run) does nothing.
    if (t.test(100, [&] { return IsConverting; })) {
        return;
    }
    t.run(102, [&] { IsConverting = true; });
    auto finish = [&] { t.run(208, [&] { IsConverting = false; }); };

    if (!t.test(104, [&] { return ListView1.Count() > 0; })) {
        t.run(206, [&] { say("No files added."); });
        finish();
        return;
    }
    // The options are read for every document; without a selection in each group there would
    // be no target to write to, so the run refuses before anything is converted.
    if (!t.test(104, [&] { return (option1_ || option2_) && (option5_ || option6_); })) {
        t.run(104, [&] { say(kNoOptionMessage); });
        finish();
        return;
    }
    if (!t.test(106, [&] { return IsFolder(text1_) || option2_; })) {
        t.run(204, [&] { say("Folder does not exist. Please select another folder."); });
        finish();
        return;
    }
    if (!t.test(108, [&] { return s_.publisher.ExcelAvailable(); })) {
        t.run(202, [&] {
            say("Excel is not installed on this computer. You need to have it installed to use "
                "this feature.");
        });
        finish();
        return;
    }
    t.run(110, [&] { failedFiles_.clear(); });
    t.run(112, [&] { publisherTest = automation::CreateObject("Publisher.Application"); });
    if (!t.test(114, [&] { return !publisherTest.empty(); })) {
        t.run(194, [&] { s_.ui.setPointer(PointerMode::Default); });
        t.run(196, [&] { setProgress(0, progressText_); });
        t.run(198, [&] { setProgress(progressValue_, kIdleProgressText); });
        t.run(200, [&] { say(PublisherFailedMessage()); });
        finish();
        return;
    }

    // Keeps the documents and any older workbook safe while the run writes its results.
    BatchRun batch(s_.publisher);
#ifndef _WIN32
    // Here Excel is always the program's own server, whose save renames over the old file.
    batch.SavesReplaceAtomically(true);
#endif
    std::set<std::string> savedInto;  // where leftovers of killed runs are looked for
    auto listedDocumentsAreSources = [&] {
        for (const std::string& text : ListView1.Texts()) {
            batch.AddSource(text);
        }
    };
    const int n = t.value<int>(
        116, [&] { return ListView1.Count(); }, 0);
    for (int i = 1; i <= n; ++i) {
        // Entries can only vanish when a removal slipped in while events were processed; there
        // is then nothing left to convert (the previous document must not be converted again).
        if (i > ListView1.Count()) {
            break;
        }
        t.run(118, [&] { s_.ui.setPointer(PointerMode::Hourglass); });
        t.run(120, [&] {
            setProgress(static_cast<double>(i) / ListView1.Count() * 100, progressText_);
        });
        t.run(122, [&] { source = ListView1.Text(i); });
        t.run(124, [&] { setProgress(progressValue_, "Processing: " + GetFileName(source)); });
        t.run(126, [&] { s_.ui.processEvents(); });

        // The import option is tested first, then the save option.
        auto name = [&](ImportOption import, SaveOption saveTo) {
            target = BuildTargetPath(import, saveTo, text1_, source);
        };
        if (t.test(128, [&] { return option5_; })) {
            if (t.test(130, [&] { return option1_; })) {
                t.run(132, [&] { name(ImportOption::SingleWorkbook, SaveOption::ChosenFolder); });
            } else if (t.test(134, [&] { return option2_; })) {
                t.run(136, [&] { name(ImportOption::SingleWorkbook, SaveOption::BesideSource); });
            }
        } else if (t.test(138, [&] { return option6_; })) {
            if (t.test(140, [&] { return option1_; })) {
                t.run(142,
                      [&] { name(ImportOption::WorkbookPerDocument, SaveOption::ChosenFolder); });
            } else if (t.test(144, [&] { return option2_; })) {
                t.run(146,
                      [&] { name(ImportOption::WorkbookPerDocument, SaveOption::BesideSource); });
            }
        }
        t.run(148, [&] {
            target = FixDoubleBackslashes(target);
            // A workbook saved earlier in this run is never replaced: "Report (2).xls".
            const bool saves = option6_ || i == std::min(n, ListView1.Count());
            target = batch.DistinctTarget(target, saves);
        });
        // The old target is not deleted here: it is moved aside just before the call that saves
        // under its name, and comes back when no new workbook with converted pages replaces it.
        // A target that is one of the listed documents is refused.
        t.run(150, [&] {
            listedDocumentsAreSources();
            const bool saves = option6_ || i == std::min(n, ListView1.Count());
            if (saves) {
                batch.PrepareSave(target);
                savedInto.insert(GetParentFolder(target));
            }
        });
        t.run(152, [&] { documentFailed = false; });

        if (t.test(154, [&] { return option5_; })) {
            if (t.test(156, [&] { return i == 1; })) {
                t.run(158, [&] { newWorkbook = true; });
            } else {
                t.run(160, [&] { newWorkbook = false; });
            }
            // The last document of this run saves the workbook. Entries added meanwhile are not
            // converted (the loop's end is fixed), so they must not keep the workbook unsaved.
            if (t.test(162, [&] { return i == std::min(n, ListView1.Count()); })) {
                t.run(164, [&] { save = true; });
            } else {
                t.run(166, [&] { save = false; });
            }
        } else if (t.test(168, [&] { return option6_; })) {
            t.run(170, [&] { newWorkbook = true; });
            t.run(172, [&] { save = true; });
        }
        t.run(174, [&] {
            batch.Transfer(source, target, newWorkbook, save);
            // A document whose transfer reported any failure did not go through as a whole.
            documentFailed = batch.Results().back().outcome == BatchRun::Outcome::Failed;
        });
        if (t.test(176, [&] { return documentFailed; })) {
            t.run(178, [&] { failedFiles_.push_back(source); });
        }
    }
    // Entries removed while the run went on can leave the single workbook without the call
    // that saves it: it is saved under the last document's target.
    t.run(180, [&] { batch.Finish(); });

    t.run(182, [&] { s_.ui.setPointer(PointerMode::Default); });
    t.run(184, [&] { setProgress(0, progressText_); });
    t.run(186, [&] { setProgress(progressValue_, kIdleProgressText); });
    std::string failureBlock;
    const bool anyFailed = t.test(188, [&] {
        return std::any_of(failedFiles_.begin(), failedFiles_.end(), [](const std::string& p) {
            return p.find_first_not_of(' ') != std::string::npos;
        });
    });
    if (anyFailed) {
        t.run(190, [&] { failureBlock = FailureBlock(failedFiles_); });
    }
    t.run(190, [&] {
        std::vector<std::string> lines = batch.ReportLines();
        // What a killed run left where this one saved: put back, or named here.
        for (const Leftover& left : TidyLeftovers(savedInto)) {
            lines.push_back(left.path + ": " + LeftoverText(left) + ".");
        }
        failureBlock += ReportBlock(lines);
    });
    t.run(192, [&] { say("Done." + failureBlock); });
    finish();
}

// ---- The file list's handlers

void Form1::PushButton1_Click() {
    AddFilesByDialog(ListView1, s_.dialogs, s_.ui);
}
void Form1::PushButton3_Click() {
    AddFolderByPrompt(ListView1, s_.ui, s_.dialogs, s_.settings);
}
void Form1::PushButton4_Click() {
    if (buttonHooks_.pushButton4Click) {
        buttonHooks_.pushButton4Click();
    }
}
void Form1::PushButton6_Click() {
    if (buttonHooks_.pushButton6Click) {
        buttonHooks_.pushButton6Click();
    }
}
void Form1::PushButton5_Click() {
    listHandlers_.PushButton5_Click();
}
void Form1::ListView1_KeyDown(int keyCode, int shift) {
    listHandlers_.ListView1_KeyDown(keyCode, shift);
}
void Form1::ListView1_DblClick() {
    listHandlers_.ListView1_DblClick();
}
void Form1::ListView1_MouseDown(int button) {
    listHandlers_.ListView1_MouseDown(button);
}
void Form1::ListView1_ItemClick() {
    listHandlers_.ListView1_ItemClick();
}
void Form1::ListView1_MouseMove(int x, int y) {
    listHandlers_.ListView1_MouseMove(x, y);
}
void Form1::ListView1_MouseUp(int button) {
    listHandlers_.ListView1_MouseUp(button);
}
bool Form1::ListView1_OLEDragOver(bool hasFileList) {
    return DropAccepted(hasFileList);
}
void Form1::ListView1_OLEDragDrop(const std::vector<std::string>& paths) {
    DropPaths(ListView1, paths, s_.ui);
}

}  // namespace orrindale
