#include "office/publisher/large_stack.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <exception>

namespace orrindale::office {

namespace {

// Below the stack: a frame larger than a page can jump a small guard, so it is generous.
constexpr std::size_t kGuardBytes = std::size_t{1} << 20;
// The signal handler's own stack: a fault in the guard area leaves the thread's stack unusable.
constexpr std::size_t kSignalStackBytes = 64 * 1024;

// What the handler compares a fault address with. Written before the thread starts.
std::uintptr_t guardLow = 0, guardHigh = 0;
StackOverflowHandler overflowHandler = nullptr;
struct sigaction previousAction {};

void onSegmentationFault(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (overflowHandler != nullptr && address >= guardLow && address < guardHigh) {
        overflowHandler();
    }
    // Any other fault is what it was before: the previous handler, else the default action,
    // which the return re-raises by faulting again.
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
        previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN &&
        previousAction.sa_handler != nullptr) {
        previousAction.sa_handler(signal);
        return;
    }
    ::signal(SIGSEGV, SIG_DFL);
}

struct Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
    void* signalStack;
};

void* runJob(void* argument) {
    auto* job = static_cast<Job*>(argument);
    if (job->signalStack != nullptr) {
        stack_t alternate{};
        alternate.ss_sp = job->signalStack;
        alternate.ss_size = kSignalStackBytes;
        ::sigaltstack(&alternate, nullptr);
    }
    try {
        (*job->work)();
    } catch (...) {
        job->failure = std::current_exception();
    }
    if (job->signalStack != nullptr) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    return nullptr;
}

}  // namespace

bool RunOnLargeStack(std::size_t stackBytes, const std::function<void()>& work,
                     StackOverflowHandler onOverflow) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    stackBytes = (stackBytes + page - 1) / page * page;
    const std::size_t total = kGuardBytes + stackBytes + kSignalStackBytes;
    void* memory = ::mmap(nullptr, total, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    auto* low = static_cast<char*>(memory);
    // Layout, low to high: guard, stack (grows down towards the guard), signal stack.
    ::mprotect(low, kGuardBytes, PROT_NONE);
    char* stack = low + kGuardBytes;
    Job job{&work, nullptr, onOverflow != nullptr ? stack + stackBytes : nullptr};

    struct sigaction action {};
    if (onOverflow != nullptr) {
        guardLow = reinterpret_cast<std::uintptr_t>(low);
        guardHigh = guardLow + kGuardBytes;
        overflowHandler = onOverflow;
        action.sa_sigaction = onSegmentationFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, &previousAction);
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    bool ran = pthread_attr_setstack(&attributes, stack, stackBytes) == 0;
    pthread_t thread{};
    ran = ran && pthread_create(&thread, &attributes, runJob, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (ran) {
        pthread_join(thread, nullptr);
    }
    if (onOverflow != nullptr) {
        ::sigaction(SIGSEGV, &previousAction, nullptr);
        overflowHandler = nullptr;
    }
    ::munmap(memory, total);
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
    return ran;
}

}  // namespace orrindale::office
