// Parts of the program kept in modules of their own in the program's folder and loaded the first
// time they are needed: the libraries such a part needs (giflib, gdk-pixbuf and all it pulls in)
// are then not loaded by every start of the program and of the document reader worker, where
// loading them cost more than reading a small document.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace orrindale::office {

// A module that could not be loaded; the text says which and why.
class ModuleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class LazyModule {
  public:
    // `file`: the module's file name in the program's folder; `entry`: the function it exports
    // that returns its table of functions.
    LazyModule(std::string file, std::string entry);
    LazyModule(const LazyModule&) = delete;
    LazyModule& operator=(const LazyModule&) = delete;

    // The module's table, loaded by the first call from any thread (the others wait for it).
    // Throws ModuleError when it cannot be loaded; the next call tries again (a worker that ran
    // short of memory on one document can load it for the next).
    template <typename Table>
    const Table& table() {
        return *static_cast<const Table*>(load(*state_));
    }

    // Starts loading it on a thread of its own, so that a later table() finds it ready.
    void loadInBackground();

  private:
    // Shared with a background load, which may outlive the object. A loaded module stays loaded.
    struct State {
        std::string file, entry;
        std::mutex mutex;
        const void* table = nullptr;
    };
    static const void* load(State& state);

    std::shared_ptr<State> state_;
};

}  // namespace orrindale::office
