#!/usr/bin/env bash
# Cross-builds the windowed program (on the Win32 API), the batch tool and the tests as
# native 64-bit Windows programs with mingw-w64 into build-windows/ (programs in
# build-windows/bin/, statically linked).
# Installs the Debian packages that are missing, and builds GoogleTest from Debian's
# sources for Windows into build-windows/googletest/ the first time; then the windows
# preset (CMakePresets.json: warnings as errors) configures and builds.
#   scripts/build-windows.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev
  wine64 wine fonts-wine locales imagemagick
  xvfb xauth xdotool x11-utils fonts-ipafont-gothic fonts-liberation
  nsis  # the installer (cmake --build build-windows --target package)
)
scripts/install-packages.sh "${packages[@]}"

build=build-windows
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
gtest_prefix="$PWD/$build/googletest/install"

if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "=== GoogleTest for Windows (from /usr/src/googletest)"
  cmake -S /usr/src/googletest -B "$build/googletest/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=OFF
  cmake --build "$build/googletest/build"
  cmake --install "$build/googletest/build" >/dev/null
fi

# nlohmann-json is headers only: Debian's copy serves, seen through a prefix of its own so
# that no Linux header folder comes into the Windows build.
json_prefix="$PWD/$build/nlohmann_json"
mkdir -p "$json_prefix/include" "$json_prefix/share/cmake"
ln -sfn /usr/include/nlohmann "$json_prefix/include/nlohmann"
cp -r /usr/share/cmake/nlohmann_json "$json_prefix/share/cmake/"

# The preset names both prefixes.
cmake --preset windows "$@"
cmake --build --preset windows
