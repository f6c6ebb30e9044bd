#!/usr/bin/env bash
# Sets up and builds the project, then runs every test (each case a ctest test, spread
# over the cores).
#   scripts/test.sh [preset, default release]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/setup.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
