#!/usr/bin/env bash
# Installs what is missing, builds Orrindale and starts it. Only the program, the command-line
# converter pub2xls and what they find beside them are built (the document reader, the samples,
# pointer images and skin); the tests and benchmarks wait for scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target orrindale pub2xls pub_samples
exec build/bin/orrindale "$@"
