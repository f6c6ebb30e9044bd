#!/usr/bin/env bash
# Installs the Debian packages that the project's build, tests (among them a session bus
# and AT-SPI, for what screen readers read, and Qt's GTK 3 theme, for a dark desktop),
# benchmarks and packages need (only those missing), then configures and builds everything
# into build/ (programs in build/bin/) with the release preset (warnings as errors, as
# every preset), or with the preset named.
#   scripts/setup.sh [preset, default release]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh $(scripts/program-packages.sh) \
  libgtest-dev libbenchmark-dev \
  xvfb xauth xdotool x11-utils \
  dbus-daemon at-spi2-core python3-pyatspi qt6-gtk-platformtheme \
  dosfstools fusefat \
  imagemagick help2man dpkg-dev  # icons, manual pages, the package's dependencies

# The preset names the tests and benchmarks: a build/ that ./scripts/run.sh made holds
# the programs alone.
preset="${1:-release}"
cmake --preset "$preset"
cmake --build --preset "$preset"
