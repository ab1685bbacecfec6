// Runs work on a thread with a large stack of its own. libmspub walks nested groups
// recursively, so the depth a document can reach is bounded by the stack it is read on.
#pragma once

#include <cstddef>
#include <functional>

namespace orrindale::office {

// Called from the signal handler when the large stack overflows into its guard area; it must
// be async-signal-safe and not return (write an answer, _exit).
using StackOverflowHandler = void (*)();

// Runs `work` on a new thread whose stack reserves `stackBytes` (plus a guard area below it)
// and waits for it; an exception thrown by `work` is rethrown here. When `onOverflow` is given,
// a fault in the guard area calls it instead of killing the process with SIGSEGV. Returns false,
// without running `work`, when the stack cannot be reserved (the address space is too small).
bool RunOnLargeStack(std::size_t stackBytes, const std::function<void()>& work,
                     StackOverflowHandler onOverflow = nullptr);

}  // namespace orrindale::office
