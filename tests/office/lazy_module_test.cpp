/*
 * Tests LazyModule, which loads a shared module by file name and hands out the table returned by
 * its named entry function. Success cases use the sample module. Failure cases check that every
 * request throws ModuleError naming the file and the cause, and that a failed load is tried again
 * on the next request.
 */
#include "office/lazy_module.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "lazy_module_sample.h"
#include "support/program_folder.h"

namespace orrindale::office {
namespace {

TEST(LazyModule, LoadsTheModuleBesideTheProgramOnceAndGivesItsTable) {
    LazyModule module("orrindale-sample-module.so", "orrindale_sample_module");
    const auto& first = module.table<SampleModule>();
    EXPECT_EQ(first.add(2, 3), 5);
    // The same address on the second call shows the table is loaded once and then kept.
    EXPECT_EQ(&module.table<SampleModule>(), &first);
}

TEST(LazyModule, ALoadStartedInTheBackgroundIsTheOneTheCallerGets) {
    LazyModule module("orrindale-sample-module.so", "orrindale_sample_module");
    // The load starts before the table is requested, and the request must get that load's result.
    module.loadInBackground();
    EXPECT_EQ(module.table<SampleModule>().add(40, 2), 42);
}

TEST(LazyModule, AModuleThatCouldNotBeLoadedIsTriedAgainWhenNextNeeded) {
    namespace fs = std::filesystem;
    // The process id in the name keeps parallel runs from sharing the copied file.
    const std::string name = "orrindale-late-module-" + std::to_string(::getpid()) + ".so";
    const fs::path late = ProgramFolder() / name;
    LazyModule module(name, "orrindale_sample_module");
    // The file does not exist yet, so this request fails; after the copy, the next request loads
    // it.
    EXPECT_THROW(module.table<SampleModule>(), ModuleError);
    fs::copy_file(ProgramFolder() / "orrindale-sample-module.so", late);
    EXPECT_EQ(module.table<SampleModule>().add(1, 1), 2);
    fs::remove(late);
}

// What cannot be loaded is said, by name, every time it is asked for; nothing crashes.
struct Unloadable {
    const char* file;
    const char* entry;
    // Text expected somewhere in the error message, besides the file name.
    const char* said;
};

class LazyModuleFailure : public ::testing::TestWithParam<Unloadable> {};

TEST_P(LazyModuleFailure, IsToldEveryTimeItIsNeededWithTheModulesName) {
    LazyModule module(GetParam().file, GetParam().entry);
    // The failed background load must still reach the caller, and the loop checks that it is
    // reported again on a second request.
    module.loadInBackground();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            module.table<SampleModule>();
            FAIL() << "loaded";
        } catch (const ModuleError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(GetParam().file), std::string::npos) << text;
            EXPECT_NE(text.find(GetParam().said), std::string::npos) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LazyModuleFailure,
    ::testing::Values(
        Unloadable{"orrindale-no-such-module.so", "orrindale_sample_module", "could not be loaded"},
        // A program of the folder, not a module.
        Unloadable{"orrindale-pubreader", "orrindale_sample_module", "could not be loaded"},
        // A module without the entry asked for: another version of the program's part.
        Unloadable{"orrindale-sample-module.so", "orrindale_other_module", "not the one"}));

}  // namespace
}  // namespace orrindale::office
