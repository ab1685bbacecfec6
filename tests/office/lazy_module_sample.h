// The table of the sample module the lazy-module tests load.
#pragma once

struct SampleModule {
    int (*add)(int, int);
};

extern "C" const SampleModule* orrindale_sample_module();
