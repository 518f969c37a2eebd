#!/usr/bin/env bash
# Builds KEQ and runs every test:
#  - the Release build (assertions on): the program, the screenshot program
#    and the tests without Qt, which run here;
#  - everything again under AddressSanitizer and UBSan: every test, the GUI
#    tests included, runs there (the GUI tests run only there);
#  - each fuzz target for a short run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# One house style: every C++ source as clang-format writes it.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake --preset release
cmake --build --preset release --target keq keq_screenshots keq_tests_without_gui
# The GUI test program is registered but not built here; its placeholder is
# skipped with it.
ctest --preset release --label-exclude gui --exclude-regex '^keq_tests_gui_NOT_BUILT$'

cmake --preset sanitize-gui
cmake --build --preset sanitize-gui
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" ctest --preset sanitize-gui

if [ -d fuzz ]; then
  bash scripts/fuzz.sh "${KEQ_FUZZ_SECONDS:-30}"
fi
