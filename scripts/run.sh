#!/usr/bin/env bash
# Builds the two programs (installing the Debian packages they need, if missing, and
# configuring build/ the first time) and starts the windowed program. Tests, benchmarks
# and their tools are ./scripts/test.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh $(scripts/program-packages.sh)
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset programs
fi
cmake --build --preset programs
exec build/bin/kqv3to4
