#include "office/lazy_module.h"

#include <dlfcn.h>

#include <system_error>
#include <thread>
#include <utility>

#include "support/program_folder.h"

namespace orrindale::office {

LazyModule::LazyModule(std::string file, std::string entry) : state_(std::make_shared<State>()) {
    state_->file = std::move(file);
    state_->entry = std::move(entry);
}

namespace {

// Why the last dlopen or dlsym of this thread failed. Asked a second time, glibc lets go of the
// message it keeps for the thread, which a background thread that then ends would leave behind.
std::string takeLoaderError() {
    const char* why = ::dlerror();
    std::string text = why != nullptr ? why : "no reason given";
    ::dlerror();
    return text;
}

}  // namespace

const void* LazyModule::load(State& state) {
    std::lock_guard lock(state.mutex);
    if (state.table != nullptr) {
        return state.table;
    }
    const std::string path = (ProgramFolder() / state.file).string();
    // Kept loaded for the rest of the run: its functions may be called at any time.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw ModuleError("the program's part \"" + path + "\" could not be loaded (" +
                          takeLoaderError() + ")");
    }
    using Entry = const void* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, state.entry.c_str()));
    state.table = entry != nullptr ? entry() : nullptr;
    if (state.table == nullptr) {
        takeLoaderError();  // a missing entry is told in the program's own words
        throw ModuleError("the program's part \"" + path + "\" is not the one this program needs");
    }
    return state.table;
}

void LazyModule::loadInBackground() {
    try {
        std::thread([state = state_] {
            try {
                load(*state);
            } catch (const ModuleError&) {
                // Tried again, and told, when the module is needed.
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the module is loaded when it is needed.
    }
}

}  // namespace orrindale::office
