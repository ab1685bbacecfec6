// The server's side of the reader worker, the same on every system: each calling thread keeps a
// worker of its own (reader_process.h starts it), sends it document after document, checks each
// framed answer and replaces the worker after anything that leaves it in doubt.
#include "office/publisher/document_loader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "office/publisher/reader_answer.h"
#include "office/publisher/reader_process.h"
#include "office/publisher/reader_protocol.h"

namespace orrindale::office {

namespace {

using Clock = std::chrono::steady_clock;

using reader_answer::Fail;
using reader_answer::Megabytes;
using reader_answer::Quoted;
using reader_answer::Seconds;

struct WorkerRun {
    std::string output;  // the answer: a status byte, then its payload
    bool timedOut = false;
    bool tooLarge = false;
    bool garbled = false;  // the answer broke the batch protocol
    bool ended = false;    // the worker is gone; `ending` says how it ended
    ReaderEnding ending;
    std::chrono::milliseconds heldUp{0};  // of its time, as ReaderProcess::heldUp says
};

}  // namespace

// A worker in batch mode and the options it was started with. Each thread reads through a worker
// of its own, so no channel is ever shared.
struct ThreadWorker {
    std::unique_ptr<ReaderProcess> process;
    std::string workerPath;
    std::size_t memoryLimitBytes = 0;
    long long cpuSeconds = 0;
    std::uint64_t requests = 0;
    bool framed = false;  // it has answered in batch mode
};

void DestroyThreadWorker(ThreadWorker* worker) {
    delete worker;
}

namespace {

// An answer's buffer is sized for it before it comes, up to this much more than has come.
constexpr std::size_t kAnswerReservedAhead = std::size_t{16} << 20;

long long cpuSecondsFor(const PublisherOptions& options) {
    return std::chrono::ceil<std::chrono::seconds>(options.timeLimit).count() + 1;
}

std::unique_ptr<ThreadWorker> startWorker(const std::string& path,
                                          const PublisherOptions& options) {
    auto worker = std::make_unique<ThreadWorker>();
    worker->workerPath = options.workerPath;
    worker->memoryLimitBytes = options.memoryLimitBytes;
    worker->cpuSeconds = cpuSecondsFor(options);
    worker->process = StartReaderProcess(path, options, worker->cpuSeconds);
    return worker;
}

// Ends the thread's worker, if any.
void retireWorker() {
    SetCurrentThreadWorker(nullptr);
}

bool sendRequest(ReaderProcess& process, const std::string& path, Clock::time_point deadline) {
    std::string request(reader_protocol::kNumberBytes, '\0');
    reader_protocol::PutNumber(request.data(), path.size());
    request += path;
    return process.send(request, deadline);
}

void awaitExit(ThreadWorker& worker, Clock::time_point deadline, WorkerRun& run) {
    run.ended = true;
    run.ending = worker.process->awaitExit(deadline);
    run.timedOut = run.ending.outOfTime;
}

// Reads the answer to the request just sent. Any outcome but a framed answer leaves the thread
// without a worker (a worker that overran is killed first).
WorkerRun readAnswer(ThreadWorker& worker, Clock::time_point deadline, std::size_t cap) {
    namespace protocol = reader_protocol;
    ReaderProcess& process = *worker.process;
    WorkerRun run;
    std::string in;
    const auto fail = [&](bool WorkerRun::*what) {
        (run.*what) = true;
        retireWorker();
        return run;
    };
    // Reads up to `size` bytes in all; false when the run ended instead (its outcome is in `run`).
    const auto await = [&](std::size_t size, std::size_t most) {
        switch (process.receive(in, size, deadline, most)) {
            case Received::Enough:
                return true;
            case Received::Ended:
                awaitExit(worker, deadline, run);
                retireWorker();
                return false;
            case Received::Late:
                run.heldUp = process.heldUp();
                fail(&WorkerRun::timedOut);
                return false;
            case Received::TooMuch:
                fail(&WorkerRun::tooLarge);
                return false;
        }
        return false;
    };
    if (!await(1, cap)) {
        return run;
    }
    if (in.front() != protocol::kFrame && worker.framed) {
        return fail(&WorkerRun::garbled);
    }
    if (in.front() != protocol::kFrame) {
        // A worker that answers once and ends (the one-shot protocol): its whole output is the
        // answer, and how it exited counts as well.
        switch (process.receive(in, std::string::npos, deadline, cap)) {
            case Received::Late:
                run.heldUp = process.heldUp();
                return fail(&WorkerRun::timedOut);
            case Received::TooMuch:
                return fail(&WorkerRun::tooLarge);
            case Received::Enough:
            case Received::Ended:
                break;
        }
        run.output = std::move(in);
        awaitExit(worker, deadline, run);
        retireWorker();
        return run;
    }
    if (!await(protocol::kFrameHeaderBytes, cap)) {
        return run;
    }
    const std::uint64_t number = protocol::NumberAt(in.data() + 1);
    const std::uint64_t length = protocol::NumberAt(in.data() + 1 + protocol::kNumberBytes);
    // An answer to another request (a stale one) or of no length cannot be trusted.
    if (number != worker.requests || length == 0) {
        return fail(&WorkerRun::garbled);
    }
    if (length > cap) {
        return fail(&WorkerRun::tooLarge);
    }
    const std::size_t whole = protocol::kFrameHeaderBytes + static_cast<std::size_t>(length);
    // Room for the answer at once rather than as it comes (each larger buffer is a copy and
    // fresh pages), within reason until its bytes have actually come.
    in.reserve(std::min(whole, in.size() + kAnswerReservedAhead));
    if (!await(whole, cap + protocol::kFrameHeaderBytes)) {
        return run;
    }
    // Nothing may follow an answer before the next request.
    if (in.size() != whole) {
        return fail(&WorkerRun::garbled);
    }
    worker.framed = true;
    in.erase(0, protocol::kFrameHeaderBytes);
    run.output = std::move(in);
    return run;
}

WorkerRun runWorker(const std::string& path, const PublisherOptions& options) {
    const Clock::time_point deadline = Clock::now() + options.timeLimit;
    ThreadWorker* worker = CurrentThreadWorker();
    if (worker != nullptr &&
        (worker->workerPath != options.workerPath ||
         worker->memoryLimitBytes != options.memoryLimitBytes ||
         worker->cpuSeconds != cpuSecondsFor(options) ||
         worker->requests >= kDocumentsPerReaderWorker || worker->process->hasEnded())) {
        retireWorker();
        worker = nullptr;
    }
    for (;;) {
        const bool fresh = worker == nullptr;
        if (fresh) {
            worker = startWorker(path, options).release();
            SetCurrentThreadWorker(worker);
        }
        ++worker->requests;
        worker->process->prepareRequest();
        // A fresh worker that takes no request has ended or answers regardless: what it says
        // or how it ended is read below. One that waited and has gone since is replaced.
        if (sendRequest(*worker->process, path, deadline) || fresh) {
            break;
        }
        retireWorker();
        worker = nullptr;
    }
    const std::size_t cap =
        options.memoryLimitBytes > 0 ? options.memoryLimitBytes : std::size_t{1} << 30;
    return readAnswer(*worker, deadline, cap);
}

// Whether the worker that gave this answer can read the next document: it read this one to the
// end. After memory ran out, groups nested too deeply or anything unexpected, a fresh one does.
bool leavesWorkerSound(char status) {
    namespace protocol = reader_protocol;
    switch (status) {
        case protocol::kDocument:
        case protocol::kNotedDocument:
        case protocol::kMissing:
        case protocol::kUnreadable:
        case protocol::kFolder:
        case protocol::kEmpty:
        case protocol::kNotPublisher:
        case protocol::kOldVersion:
            return true;
        default:
            return false;
    }
}

}  // namespace

ShapeDocument LoadPublisherDocument(const std::string& path, const PublisherOptions& options) {
    const std::string file = Quoted(path);
    const bool reused = CurrentThreadWorker() != nullptr;
    WorkerRun run = runWorker(path, options);
    // Memory a worker has used for earlier documents may be what ran out: a fresh worker has the
    // document to itself, as if it were the first. A waiting worker that ended normally without a
    // word was ending as the request came (it never reads one and then leaves unanswered): the
    // document goes to a fresh worker too.
    const bool outOfMemory =
        !run.ended && !run.output.empty() && run.output.front() == reader_protocol::kOutOfMemory;
    const bool leftUnread = run.ended && !run.timedOut && run.output.empty() &&
                            run.ending.crash.empty() && run.ending.exitCode == 0;
    if (reused && (outOfMemory || leftUnread)) {
        retireWorker();
        run = runWorker(path, options);
    }
    // A worker killed from outside says nothing about the document, and neither does one that
    // ran out of time while it was held up (stopped or suspended, or this program was, or the
    // machine slept): a fresh one reads it once more before anything is said about it.
    const auto killedFromOutside = [](const WorkerRun& r) {
        return r.ended && !r.timedOut && r.ending.endedFromOutside;
    };
    const auto heldUp = [](const WorkerRun& r) { return r.timedOut && r.heldUp.count() > 0; };
    if (killedFromOutside(run) || heldUp(run)) {
        retireWorker();
        run = runWorker(path, options);
        if (killedFromOutside(run)) {
            Fail("Reading " + file + " was stopped twice by something outside this program (" +
                 run.ending.crash + "); the file itself need not be damaged.");
        }
        if (heldUp(run)) {
            Fail("Reading " + file + " ran past its " + Seconds(options.timeLimit) +
                 " twice while the document reader was held up from outside (stopped or "
                 "suspended, on its own or with this program); the file itself need not be "
                 "damaged.");
        }
    }
    const std::string probablyDamaged = "; the file is probably damaged.";
    if (run.timedOut) {
        Fail("Reading " + file + " took longer than " + Seconds(options.timeLimit) +
             " and was stopped" + probablyDamaged);
    }
    if (run.tooLarge) {
        Fail("Reading " + file + " produced more than " + Megabytes(options.memoryLimitBytes) +
             " and was stopped" + probablyDamaged);
    }
    if (run.garbled) {
        Fail("Reading " + file + " failed: the document reader's answer was garbled.");
    }
    if (run.ended) {
        if (!run.ending.crash.empty()) {
            Fail("Reading " + file + " made the document reader fail (" + run.ending.crash + ")" +
                 probablyDamaged);
        }
        if (run.ending.exitCode != 0 || run.output.empty()) {
            Fail("Reading " + file +
                 " failed: the document reader gave no usable answer (exit status " +
                 std::to_string(run.ending.exitCode) + ").");
        }
    }
    if (!leavesWorkerSound(run.output.front())) {
        retireWorker();
    }
    try {
        return reader_answer::Interpret(path, run.output, options.memoryLimitBytes);
    } catch (...) {
        if (run.output.front() == reader_protocol::kDocument ||
            run.output.front() == reader_protocol::kNotedDocument) {
            retireWorker();  // its model did not decode
        }
        throw;
    }
}

}  // namespace orrindale::office
