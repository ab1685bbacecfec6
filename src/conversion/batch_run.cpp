#include "conversion/batch_run.h"

#include <algorithm>

#include "base/automation.h"
#include "conversion/batch_targets.h"
#include "support/deferred_saves.h"

namespace orrindale {

BatchRun::BatchRun(Publisher1& transfer, PathStyle style) : transfer_(transfer), names_(style) {}

BatchRun::~BatchRun() {
    concludeAll();
}

void BatchRun::AddSource(const std::string& path) {
    sources_.add(path);
}

void BatchRun::AddKeptFile(const std::string& path, const std::string& what) {
    kept_.emplace_back(path, what);
}

std::optional<std::string> BatchRun::runFileAt(const std::string& path) const {
    if (sources_.contains(path)) {
        return std::string("one of the documents being converted");
    }
    for (const auto& [kept, what] : kept_) {
        if (SameFile(kept, path)) {
            return what;
        }
    }
    return std::nullopt;
}

std::string BatchRun::DistinctTarget(const std::string& target, bool saves) {
    const auto isSource = [this](const std::string& path) { return runFileAt(path).has_value(); };
    return saves ? names_.Take(target, isSource) : names_.Peek(target, isSource);
}

void BatchRun::PrepareSave(const std::string& target) {
    refusal_.reset();
    old_->restore();  // a file still held back from a save that never came goes home first
    if (const std::optional<std::string> what = runFileAt(target)) {
        refusal_ = "its workbook would replace " + target + ", " + *what;
        return;
    }
    std::string error;
    if (atomicSaves_) {
        // The save's own rename replaces the old file, or leaves it: nothing to move.
        if (IsFolder(target)) {
            refusal_ = "a folder named " + target + " is in the way";
        }
        return;
    }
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
    // The saving steps come on their own below, once it is known whether the workbook holds
    // any converted page: a document that could not be read gets no workbook.
    transfer_.AppendTargetXL(source, target, newWorkbook, false);
    const Publisher1::TransferOutcome outcome = transfer_.LastTransfer();
    const bool failed = outcome.failures > 0;
    // A document without a single page adds nothing: alone, it gets no (blank) workbook.
    const bool empty = !failed && outcome.opened && outcome.pages == 0;
    results_.push_back({source, target,
                        failed  ? Outcome::Failed
                        : empty ? Outcome::Empty
                                : Outcome::Converted,
                        empty ? "it has no pages" : "", outcome.opened, outcome.pages,
                        outcome.sheets});
    workbook_.push_back(taken_ + results_.size() - 1);
    holdsPages_ = holdsPages_ || (outcome.opened && outcome.pages > 0);
    lastTarget_ = target;
    if (save) {
        saveOrDiscard(target);
    }
}

void BatchRun::saveOrDiscard(const std::string& target) {
    names_.Reserve(target);
    if (!holdsPages_) {
        if (transfer_.TargetXLOpen()) {
            transfer_.DiscardTargetXL();
        }
        workbook_.clear();
        old_->restore();  // nothing was written there: only the old file comes back
        return;
    }
    transfer_.SaveTargetXL(target);
    settle(target);
}

void BatchRun::Skip(const std::string& source, const std::string& target) {
    results_.push_back({source, target, Outcome::Skipped, {}});
    names_.Reserve(target);
}

void BatchRun::Finish() {
    if (transfer_.TargetXLOpen() && !workbook_.empty()) {
        PrepareSave(lastTarget_);
        if (refusal_) {
            abandonWorkbook(*refusal_);
            refusal_.reset();
        } else {
            saveOrDiscard(lastTarget_);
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
    if (r.outcome != BatchRun::Outcome::NotSaved && r.outcome != BatchRun::Outcome::Refused &&
        r.outcome != BatchRun::Outcome::Empty) {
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
