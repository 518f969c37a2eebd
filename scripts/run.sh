#!/usr/bin/env bash
# Builds KEQ (Release, the program only) and starts it. Arguments are
# passed on: documents (.keq, .keqport) or trade files to open.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target keq
exec ./build/release/keq "$@"
