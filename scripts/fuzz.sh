#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang++-14 with ASan and
# UBSan, no Qt) and runs each for SECONDS seconds (default 30) on a corpus
# seeded from samples/ and tests/data. Everything the fuzzers write goes to
# a temporary folder, never into the repository; it is removed afterwards
# unless a target failed, in which case its path is printed so that the
# crashing inputs can be looked at. Exits non-zero when a target fails.
#
#   bash scripts/fuzz.sh [SECONDS]      (KEQ_BUILD_JOBS=n limits the build)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

# Every fuzz/<name>_fuzz.cpp is a target.
targets=()
for src in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
cmake --preset fuzz
cmake --build --preset fuzz --target "${targets[@]}" ${KEQ_BUILD_JOBS:+-j "$KEQ_BUILD_JOBS"}

work="$(mktemp -d "${TMPDIR:-/tmp}/keq-fuzz.XXXXXX")"
failed=0
cleanup() {
  if [ "$failed" -eq 0 ]; then rm -rf "$work"; else echo "fuzz: inputs and logs kept in $work" >&2; fi
}
trap cleanup EXIT

seed_files() {
  find samples tests/data -type f 2>/dev/null | sort
}

# The text reader's inputs start with a four-byte header that picks the
# layout and locale (fuzz/trade_text_reader_fuzz.cpp). Every file gets a
# header for "comma, every column once, 1033"; the samples also get the
# header of the layout they are written in.
text_corpus="$work/trade_text_reader_fuzz/corpus"
mkdir -p "$text_corpus"
n=0
while IFS= read -r f; do
  case "$f" in
    *.csv|*.txt|*.xml) n=$((n + 1)); { printf '\002\000\000\003'; cat "$f"; } > "$text_corpus/seed$n" ;;
  esac
done < <(seed_files)
add_seed() { # name header-bytes file
  if [ -f "$3" ]; then { printf "$2"; cat "$3"; } > "$text_corpus/$1"; fi
}
add_seed tradestation '\062\004\000\000' samples/es_tradestation_1033.csv
add_seed tab '\041\001\000\022\013\001\017\002\003\020\004\005\006\011\007\010\016' samples/futures_tab.txt
add_seed german '\050\001\001\017\013\001\017\002\003\020\004\006\011\007' tests/data/tradefiles/german_1031.csv

xml_corpus="$work/xml_trade_reader_fuzz/corpus"
mkdir -p "$xml_corpus"
while IFS= read -r f; do
  case "$f" in *.xml) cp "$f" "$xml_corpus/" ;; esac
done < <(seed_files)

# The document loader's inputs start with a form byte
# (fuzz/market_system_document_fuzz.cpp): even bytes put a sound settings
# record before the rest; these seeds go on with an empty trade list, a
# link and the locales, with and without a Monte Carlo curve length.
doc_corpus="$work/market_system_document_fuzz/corpus"
mkdir -p "$doc_corpus"
list='\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\377\377\377\377\000\000\000\000\000\000\000\000\000\000\000\000'
link='\001\000\000\000\377\376\377\006e\000s\000.\000c\000s\000v\000\000\000\000\000\000\000\000\000\000\000\000\000'
layout='\000\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000\006\000\000\000'
locales='\011\004\000\000\007\004\000\000'
printf "\000$list$link$layout$locales" > "$doc_corpus/linked"
# A list header claiming two million trades that no byte stores.
huge='\200\204\036\000\200\204\036\000\200\204\036\000\000\000\000\000\000\000\000\000\377\377\377\377\000\000\000\000\000\000\000\000\000\000\000\000'
unlinked='\000\000\000\000\377\376\377\001x\000\000\000\000\000\000\000\000\000\000\000\000\000'
printf "\000$huge$unlinked$layout$locales" > "$doc_corpus/huge-count"
printf "\004\007\004\000\000" > "$doc_corpus/combined"
printf "\001\100\234\000\000\000\000\000\000\377\376\377\002N\000A\000" > "$doc_corpus/raw40000"

# Inputs that once failed a target stay in its corpus.
for kept in fuzz/corpus/*/; do
  target="$(basename "$kept")"
  mkdir -p "$work/$target/corpus"
  cp "$kept"* "$work/$target/corpus/"
done

# Any other target starts from every file of samples/ and tests/data.
for target in "${targets[@]}"; do
  dir="$work/$target/corpus"
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    n=0
    while IFS= read -r f; do n=$((n + 1)); cp "$f" "$dir/seed$n"; done < <(seed_files)
  fi
done

# The portfolio loader's inputs with bit 4 of the form byte carry two member
# documents (fuzz/portfolio_file_fuzz.cpp): a 16-bit length of the first,
# then both, each after a sound start of its record. This seed's members
# claim two million trades each behind a sound chart format.
chart='\011\000\000\000\014\000\000\000\377\376\377\000\377\376\377\000\377\376\377\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000'
member="$work/member.bin"
printf "$huge$unlinked$layout$locales$chart" > "$member"
length=$(stat -c %s "$member")
{
  printf '\020'
  printf "\\$(printf %03o $((length & 255)))\\$(printf %03o $((length >> 8)))"
  cat "$member" "$member"
} > "$work/portfolio_file_fuzz/corpus/huge-members"

# The targets run side by side, one per core (KEQ_FUZZ_JOBS sets how many).
run_target() { # target
  local target="$1" bin="$PWD/build/fuzz/fuzz/$1" dir="$work/$1"
  if (cd "$dir" && "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/" corpus > "$dir/log.txt" 2>&1); then
    echo "fuzz: $target for ${seconds}s: $(grep -E '^stat::number_of_executed_units' "$dir/log.txt" || echo done)"
  else
    echo "fuzz: $target FAILED" >&2
    tail -n 40 "$dir/log.txt" >&2
    touch "$dir/FAILED"
  fi
}
jobs_max="${KEQ_FUZZ_JOBS:-$(nproc)}"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_target "$target" &
done
wait
for target in "${targets[@]}"; do
  if [ -e "$work/$target/FAILED" ]; then failed=1; fi
done

exit "$failed"
