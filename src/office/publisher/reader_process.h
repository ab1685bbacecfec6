// A reader worker process in batch mode, as each system starts, feeds and ends it. The loader
// (document_loader.cpp) frames, checks, reuses and replaces workers the same way on every system
// on top of this; each system's file supplies the process and says how it ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "office/publisher/publisher_server.h"

namespace orrindale::office {

enum class Received { Enough, Ended, Late, TooMuch };

// How a worker that has gone ended.
struct ReaderEnding {
    bool outOfTime = false;  // stopped at the deadline or its processor time used up
    std::string crash;       // what ended it abnormally ("signal 11, ..."); empty if it exited
    // Ended by a signal that only something outside it sends (a kill, a shutdown), not by
    // anything the document made it do.
    bool endedFromOutside = false;
    long long exitCode = 0;
};

class ReaderProcess {
  public:
    virtual ~ReaderProcess() = default;  // ends the worker if it still runs
    // Called before each request is sent (the processor-time allowance moves on here).
    virtual void prepareRequest() {}
    // Writes all of `bytes` to the worker; false when it has gone or does not take them.
    virtual bool send(std::string_view bytes, std::chrono::steady_clock::time_point deadline) = 0;
    // Reads from the worker until `buffer` holds `want` bytes, its output ends, the deadline
    // passes or more than `cap` bytes have come.
    virtual Received receive(std::string& buffer, std::size_t want,
                             std::chrono::steady_clock::time_point deadline, std::size_t cap) = 0;
    // True when the worker has ended by itself while it waited.
    virtual bool hasEnded() = 0;
    // Waits until the deadline for a worker whose output has ended to exit (stopping it then).
    virtual ReaderEnding awaitExit(std::chrono::steady_clock::time_point deadline) = 0;
    // How much of the current request's time the worker was held up by something that is not
    // the document: stopped or suspended on its own (SIGSTOP, a process tool's "Suspend"), or
    // together with this program (Ctrl-Z, a machine asleep).
    virtual std::chrono::milliseconds heldUp() const { return {}; }
};

// The loader's worker for one thread (document_loader.cpp), which ends it.
struct ThreadWorker;
void DestroyThreadWorker(ThreadWorker* worker);

// The calling thread's worker, or null. Each system keeps it in its own way so that it ends
// with the thread; setting one destroys the one held before.
ThreadWorker* CurrentThreadWorker();
void SetCurrentThreadWorker(ThreadWorker* worker);

// Starts options.workerPath with "--serve" and the given limits, or fails with an
// AutomationError that names `path`, the document it is started for.
std::unique_ptr<ReaderProcess> StartReaderProcess(const std::string& path,
                                                  const PublisherOptions& options,
                                                  long long cpuSeconds);

}  // namespace orrindale::office
