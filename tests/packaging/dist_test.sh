#!/usr/bin/env bash
# Checks what scripts/package.sh leaves in dist/: the Debian package, the Windows
# installer and the ZIP of the project's version (CMakeLists.txt) and SHA256SUMS, nothing
# else; SHA256SUMS names each package once, and sha256sum -c finds each one intact.
#   tests/packaging/dist_test.sh [dist folder, default dist]
set -euo pipefail
cd "$(dirname "$0")/../.."
dist="${1:-dist}"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
version=$(sed -n 's/^project(kqv3to4 VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
packages=$(printf '%s\n' "kqv3to4-$version-windows-x86_64.exe" \
    "kqv3to4-$version-windows-x86_64.zip" "kqv3to4_${version}_amd64.deb")

(cd "$dist" && LC_ALL=C ls) | diff - <(printf '%s\nSHA256SUMS\n' "$packages" | LC_ALL=C sort) ||
    fail "$dist/ does not hold the packages and SHA256SUMS alone"
awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort | diff - <(echo "$packages") ||
    fail "SHA256SUMS does not name each package once"
(cd "$dist" && sha256sum --strict -c SHA256SUMS) || fail "a package is not the one SHA256SUMS names"
echo "dist test passed"
