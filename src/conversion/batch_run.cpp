#include "conversion/batch_run.h"

#include <algorithm>

#include "base/automation.h"
#include "conversion/batch_targets.h"
#include "support/deferred_saves.h"

namespace orrindale {

namespace {

// Whether `name` may be the file `stem` or one of its numbered names on any file system:
// compared without regard to case, as Windows and shared folders compare names; a name outside
// ASCII may be folded or normalised in ways not worth guessing, so it always may.
bool mayBeNumberedFrom(const std::string& name, const std::string& stem) {
    const auto ascii = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    return !ascii(name) || !ascii(stem) ||
           automation::lowerAscii(name).starts_with(automation::lowerAscii(stem));
}

}  // namespace

BatchRun::BatchRun(Publisher1& transfer, PathStyle style) : transfer_(transfer), style_(style) {}

BatchRun::~BatchRun() {
    concludeAll();
}

void BatchRun::AddSource(const std::string& path) {
    sources_.add(path);
}

std::string BatchRun::DistinctTarget(const std::string& target) {
    // A save still finishing under this name or a numbered one decides which name is free.
    const std::string stem = StripExtension(GetFileName(target, style_));
    for (const Finishing& save : finishing_) {
        if (mayBeNumberedFrom(GetFileName(save.target, style_), stem)) {
            concludeAll();
            break;
        }
    }
    if (!written_.contains(target)) {
        return target;
    }
    for (int n = 2;; ++n) {
        const std::string candidate = NumberedTargetPath(target, n, style_);
        if (!written_.contains(candidate) && !sources_.contains(candidate)) {
            return candidate;
        }
    }
}

void BatchRun::PrepareSave(const std::string& target) {
    refusal_.reset();
    old_->restore();  // a file still held back from a save that never came goes home first
    if (sources_.contains(target)) {
        refusal_ =
            "its workbook would replace " + target + ", one of the documents being converted";
        return;
    }
    std::string error;
    if (!old_->setAside(target, error)) {
        refusal_ = "the existing " + target + " could not be moved out of the way (" + error + ")";
    }
}

void BatchRun::Transfer(const std::string& source, const std::string& target, bool newWorkbook,
                        bool save) {
    if (newWorkbook) {
        workbook_.clear();
        holdsPages_ = false;
    }
    if (save && refusal_) {
        results_.push_back({source, target, Outcome::Refused, *refusal_});
        abandonWorkbook(*refusal_);
        refusal_.reset();
        return;
    }
    transfer_.AppendTargetXL(source, target, newWorkbook, save);
    const Publisher1::TransferOutcome& outcome = transfer_.LastTransfer();
    const bool failed = outcome.failures - outcome.saveFailures > 0;
    results_.push_back({source,
                        target,
                        failed ? Outcome::Failed : Outcome::Converted,
                        {},
                        outcome.opened,
                        outcome.pages,
                        outcome.sheets});
    workbook_.push_back(taken_ + results_.size() - 1);
    holdsPages_ = holdsPages_ || outcome.opened;
    lastTarget_ = target;
    if (save) {
        settle(target);
    }
}

void BatchRun::Skip(const std::string& source, const std::string& target) {
    results_.push_back({source, target, Outcome::Skipped, {}});
    written_.add(target);
}

void BatchRun::Finish() {
    if (transfer_.TargetXLOpen() && !workbook_.empty()) {
        PrepareSave(lastTarget_);
        if (refusal_) {
            abandonWorkbook(*refusal_);
            refusal_.reset();
        } else {
            transfer_.SaveTargetXL(lastTarget_);
            settle(lastTarget_);
        }
    }
    concludeAll();
}

void BatchRun::settle(const std::string& target) {
    finishing_.push_back({target, std::move(workbook_), holdsPages_,
                          transfer_.LastTransfer().saveError, std::move(old_)});
    old_ = std::make_unique<SetAsideFile>();
    workbook_.clear();
    holdsPages_ = false;
    while (finishing_.size() > (DeferredSaves::Current() ? savesAhead_ : 0)) {
        concludeOldest();
    }
}

void BatchRun::concludeAll() {
    while (!finishing_.empty()) {
        concludeOldest();
    }
}

void BatchRun::concludeOldest() {
    Finishing save = std::move(finishing_.front());
    finishing_.pop_front();
    const std::string& target = save.target;
    std::string failure = save.saveError.value_or("");
    if (DeferredSaves* deferred = DeferredSaves::Current(); deferred && failure.empty()) {
        failure = deferred->Await(target);
    }
    std::string reason;
    if (!failure.empty()) {
        reason = "its workbook " + target + " could not be saved: " + failure;
    } else if (save.holdsPages && !FileExists(target)) {
        reason = "its workbook " + target + " was not written";
    }
    if (reason.empty() && save.holdsPages) {
        save.old->drop();
        written_.add(target);
        return;
    }
    // A workbook without a single opened document is no result: the old file stays.
    const std::string kept = save.old->asideName();
    if (!save.old->restore()) {
        notes_.push_back("The earlier " + target + " could not be put back; it is kept as " + kept +
                         ".");
    }
    for (std::size_t i : save.documents) {
        if (result(i).outcome == Outcome::Converted && !reason.empty()) {
            result(i).outcome = Outcome::NotSaved;
            result(i).reason = reason;
        }
    }
}

void BatchRun::abandonWorkbook(const std::string& reason) {
    if (transfer_.TargetXLOpen()) {
        transfer_.DiscardTargetXL();
    }
    for (std::size_t i : workbook_) {
        if (result(i).outcome == Outcome::Converted) {
            result(i).outcome = Outcome::NotSaved;
            result(i).reason = reason;
        }
    }
    workbook_.clear();
    holdsPages_ = false;
}

namespace {

bool counts(const BatchRun::DocumentResult& r, BatchRun::Outcome outcome) {
    return r.outcome == outcome;
}

// What the user must hear of a document that was not converted; empty otherwise.
std::string reportLine(const BatchRun::DocumentResult& r) {
    if (r.outcome != BatchRun::Outcome::NotSaved && r.outcome != BatchRun::Outcome::Refused) {
        return {};
    }
    const bool stop = !r.reason.empty() && r.reason.back() == '.';
    return r.source + " was not converted: " + r.reason + (stop ? "" : ".");
}

}  // namespace

std::vector<BatchRun::DocumentResult> BatchRun::TakeSettledResults() {
    std::size_t open = workbook_.empty() ? taken_ + results_.size() : workbook_.front();
    for (const Finishing& save : finishing_) {
        if (!save.documents.empty()) {
            open = std::min(open, save.documents.front());
        }
    }
    std::vector<DocumentResult> settled;
    while (taken_ < open) {
        DocumentResult& r = results_.front();
        takenConverted_ += counts(r, Outcome::Converted) ? 1 : 0;
        takenSkipped_ += counts(r, Outcome::Skipped) ? 1 : 0;
        if (std::string line = reportLine(r); !line.empty()) {
            takenLines_.push_back(std::move(line));
        }
        settled.push_back(std::move(r));
        results_.pop_front();
        ++taken_;
    }
    return settled;
}

int BatchRun::ConvertedCount() const {
    return takenConverted_ +
           static_cast<int>(std::count_if(results_.begin(), results_.end(), [](const auto& r) {
               return counts(r, Outcome::Converted);
           }));
}

int BatchRun::SkippedCount() const {
    return takenSkipped_ +
           static_cast<int>(std::count_if(results_.begin(), results_.end(), [](const auto& r) {
               return counts(r, Outcome::Skipped);
           }));
}

std::vector<std::string> BatchRun::ReportLines() const {
    std::vector<std::string> lines = notes_;
    lines.insert(lines.end(), takenLines_.begin(), takenLines_.end());
    for (const DocumentResult& r : results_) {
        if (std::string line = reportLine(r); !line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace orrindale
