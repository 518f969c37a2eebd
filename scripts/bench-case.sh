#!/usr/bin/env bash
# Runs one named benchmark case, each run in a process of its own, and
# optionally the same case of a second build in alternation with it, so that
# both see the same machine load. Prints every run's wall time per case
# (Google Benchmark's real_time, in the case's unit) and the process's CPU
# seconds (user + system), then the median of each side and, with a second
# build, the ratio second / first of the medians (above 1: this build is
# faster).
#
#   bash scripts/bench-case.sh PROGRAM FILTER [REPEATS] [OTHER_BENCH_DIR]
#
# PROGRAM is a program of bench/ (for example monte_carlo_bench), FILTER a
# --benchmark_filter regular expression naming the case, for example
#   'BM_MonteCarlo/1000/10000/0/'           1,000 trades x 10,000 runs, all cores
#   'BM_MonteCarlo/1000/10000/1/'           the same on one worker
#   'BM_Recalculation/trades:10000/method:2$'  recalculation, Fixed Risk
#   'BM_RecalculationWithRules'             recalculation with every rule
#   'ReadFromMemory' / 'ReadFromDisk'       100,000-trade trade list
#   'BM_PortfolioMonteCarlo/threads:0/'     portfolio Monte Carlo, all cores
# (list a program's cases with --benchmark_list_tests). The CPU seconds are
# the whole process's, set-up included, so they belong to a case only when
# the filter names one case. This build's
# programs are taken from build/bench/bench (KEQ_BENCH_DIR overrides);
# OTHER_BENCH_DIR is the bench/ folder of another build, for example one of
# an older commit in a worktree of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  sed -n '2,26p' "$0" >&2
  exit 2
fi
program="$1"
filter="$2"
repeats="${3:-5}"
other="${4:-}"
here="${KEQ_BENCH_DIR:-build/bench/bench}"

# One run: "<real time> <unit> <cpu seconds>" per case the filter selects.
run_once() {
  local exe="$1" out times cpu
  out=$(mktemp)
  times=$(mktemp)
  /usr/bin/time -o "$times" -f '%U %S' "$exe" --benchmark_filter="$filter" \
    --benchmark_format=csv >"$out" 2>/dev/null
  cpu=$(tail -n 1 "$times" | awk '{ print $1 + $2 }')
  awk -F, -v cpu="$cpu" 'found { gsub(/"/, "", $1); print $1, $3, $5, cpu }
                         /^name,/ { found = 1 }' "$out"
  rm -f "$out" "$times"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((r = 1; r <= repeats; ++r)); do
  if [ -n "$other" ]; then
    run_once "$other/$program" | sed 's/^/other /' | tee -a "$results"
  fi
  run_once "$here/$program" | sed 's/^/this /' | tee -a "$results"
done

echo "-- medians (wall time, process CPU seconds)"
for name in $(awk '{ print $2 }' "$results" | sort -u); do
  this=$(awk -v n="$name" '$1 == "this" && $2 == n { print $3 }' "$results" | median)
  thisCpu=$(awk -v n="$name" '$1 == "this" && $2 == n { print $5 }' "$results" | median)
  unit=$(awk -v n="$name" '$2 == n { print $4; exit }' "$results")
  if [ -n "$other" ]; then
    that=$(awk -v n="$name" '$1 == "other" && $2 == n { print $3 }' "$results" | median)
    thatCpu=$(awk -v n="$name" '$1 == "other" && $2 == n { print $5 }' "$results" | median)
    awk -v n="$name" -v a="$that" -v b="$this" -v ca="$thatCpu" -v cb="$thisCpu" -v u="$unit" \
      'BEGIN { printf "%s  other %.4g %s (cpu %.3g s)  this %.4g %s (cpu %.3g s)  ratio %.2f\n", n, a, u, ca, b, u, cb, a / b }'
  else
    echo "$name  $this $unit (cpu $thisCpu s)"
  fi
done
