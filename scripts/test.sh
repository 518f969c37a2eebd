#!/usr/bin/env bash
# Builds KEQ and runs every test: the Release build (assertions on) under
# CTest, then the Qt-free libraries and their tests under ASan and UBSan,
# then each fuzz target for a short run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# One house style: every C++ source as clang-format writes it.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake --preset release
cmake --build --preset release
ctest --preset release

cmake --preset sanitize
cmake --build --preset sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize

if [ -d fuzz ]; then
  bash scripts/fuzz.sh "${KEQ_FUZZ_SECONDS:-30}"
fi
