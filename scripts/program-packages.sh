#!/usr/bin/env bash
# Prints the Debian packages that building and running the two programs needs: the
# compiler and build tools, Qt 6 and its Japanese translations, nlohmann-json (the batch
# tool's --dump), and the fonts the windows draw their Japanese and Latin texts with.
echo cmake ninja-build g++ pkg-config nlohmann-json3-dev \
  qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic fonts-liberation
