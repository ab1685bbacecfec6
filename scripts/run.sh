#!/usr/bin/env bash
# Installs what is missing, builds Orrindale and starts it. Only the program, the command-line
# converter pub2xls and what they find beside them are built (the document reader, the samples,
# pointer images and skin); the tests and benchmarks wait for scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Configured once; later starts only build what changed (the build re-runs CMake itself when a
# CMakeLists.txt changes). Without the tests, which need what scripts/test.sh installs.
[ -f build/CMakeCache.txt ] ||
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINDALE_BUILD_TESTS=OFF
cmake --build build --target orrindale pub2xls pub_samples
exec build/bin/orrindale "$@"
