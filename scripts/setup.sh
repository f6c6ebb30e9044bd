#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures
# and builds everything into build/ (programs in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev nlohmann-json3-dev
  qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic fonts-liberation
  xvfb xauth xdotool imagemagick x11-utils
  dosfstools fusefat  # FAT images mounted by the failure-path tests
)

scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -G Ninja
cmake --build build
