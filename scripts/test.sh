#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh             the normal build
#   scripts/test.sh --sanitize  the same tests under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
dir=build
# (scripts/run.sh may have configured the same folder without the tests.)
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINDALE_BUILD_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
    dir=build-sanitize
    flags=(-DCMAKE_BUILD_TYPE=Debug -DORRINDALE_SANITIZE=ON -DORRINDALE_BUILD_TESTS=ON)
fi
# The ssh recipe's test runs an sshd of its own, unpacked here rather than installed.
bash scripts/fetch-sshd.sh "$dir/test-tools/sshd"
cmake -S . -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir"
cd "$dir"
ctest --output-on-failure -j2
