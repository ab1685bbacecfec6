// orrindale-sample-module.so, loaded by the lazy-module tests.
#include "lazy_module_sample.h"

namespace {

int add(int a, int b) {
    return a + b;
}

const SampleModule kSample{add};

}  // namespace

extern "C" __attribute__((visibility("default"))) const SampleModule* orrindale_sample_module() {
    return &kSample;
}
