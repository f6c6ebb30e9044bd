#!/usr/bin/env bash
# Sets up and builds the project, then runs every test (each case a ctest test, spread
# over the cores). CI names the ci preset: warnings as errors.
#   scripts/test.sh [release|ci]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/setup.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
