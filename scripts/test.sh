#!/usr/bin/env bash
# Builds KEQ and runs every test:
#  - everything, the program included, under AddressSanitizer and UBSan,
#    where every test runs, the GUI tests included (each test runs once, in
#    the build that sees most; one build, as a two-core machine has no time
#    to compile the sources twice);
#  - each fuzz target for a short run.
# scripts/run.sh builds the Release program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# One house style: every C++ source as clang-format writes it.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake --preset sanitize-gui
cmake --build --preset sanitize-gui
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" ctest --preset sanitize-gui || status=$?
if [ "$status" -ne 0 ]; then
  # A shard's whole output scrolls far above the summary; a reader of the
  # last lines alone still sees what failed, where and why.
  log=build/sanitize-gui/Testing/Temporary/LastTest.log
  echo "---- the failures (the whole output is in $log) ----"
  grep -E -A8 ': Failure$|^==[0-9]+==|runtime error: |^SUMMARY: ' "$log" | grep -v '^This plugin does not support' | head -n 60 || true
  grep -E '^\[  FAILED  \] [^ ]+ \(' "$log" || true
  exit "$status"
fi

if [ -d fuzz ]; then
  bash scripts/fuzz.sh "${KEQ_FUZZ_SECONDS:-30}"
fi
