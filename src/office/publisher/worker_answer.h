// The reader worker's work on one document, the same on every system: read it with libmspub,
// convert the pictures a workbook cannot store as they are (within the worker's limits), encode
// the shape model and answer. Each system's worker writes the answer in its own way.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "office/publisher/reader_protocol.h"

namespace orrindale::office {

// Writes one answer of the reader protocol (reader_protocol.h), a status and what follows it;
// returns the worker's exit code. Called when memory may have run out: it must not allocate.
using WorkerAnswer = std::function<int(char status, std::string_view payload)>;

// Installs the handler that remembers a failed allocation: libmspub swallows std::bad_alloc
// and reports a plain failure, so the answer could not otherwise say that memory ran out.
void WatchWorkerAllocations();
bool WorkerAllocationFailed();

// Reads the document at `path` (UTF-8) and answers through `answer`; pictures left out are
// noted in the answer. Everything that recurses over nested groups happens in here.
int ReadAndAnswer(const std::string& path, const WorkerAnswer& answer);

// Batch mode: reads and answers the documents `next` names until the requests end (exit code
// 0) or one is malformed (the usage exit), running `beforeEach` before each document. After an
// answer that leaves the process in doubt (memory ran out) it ends with that answer's exit
// code, and the server starts a fresh worker for the next document.
int ServeRequests(const std::function<reader_protocol::Request(std::string& path)>& next,
                  const std::function<void()>& beforeEach, const WorkerAnswer& answer);

}  // namespace orrindale::office
