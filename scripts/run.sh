#!/usr/bin/env bash
# Builds KEQ (Release, the program only) and starts it. Arguments are
# passed on: documents (.keq, .keqport) or trade files to open.
#   bash scripts/run.sh --build-only   builds and does not start it.
# Without a display it says how to run the program before building anything
# (the build takes minutes on a fresh clone); --build-only still builds.
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi

if [ "$build_only" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
   [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'TEXT'
KEQ is a desktop program and needs a display, but none was found (DISPLAY and
WAYLAND_DISPLAY are not set). Run it from a desktop session, over ssh -X, or
under a virtual display:
    apt-get install -y xvfb
    xvfb-run -s "-screen 0 1600x1000x24" bash scripts/run.sh
To build the program without starting it:
    bash scripts/run.sh --build-only
TEXT
  exit 2
fi

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target keq
if [ "$build_only" -eq 1 ]; then
  echo "Built ./build/release/keq"
  exit 0
fi
exec ./build/release/keq "$@"
