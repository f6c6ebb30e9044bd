#!/usr/bin/env bash
# Draws the program's icon, a scorecard with a flag, at 32x32 and 16x16 pixels in at most
# 16 colours, into kqv3to4-32.png and kqv3to4-16.png beside this script. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
im=convert-im6.q16  # another "convert" may come first in PATH

"$im" -size 32x32 xc:none +antialias \
  -fill '#FFFFF0' -stroke '#000080' -draw 'rectangle 2,2 25,29' \
  -fill '#008000' -stroke '#000080' -draw 'rectangle 2,2 25,8' \
  -stroke '#808080' -draw 'line 3,14 24,14' -draw 'line 3,19 24,19' -draw 'line 3,24 24,24' \
  -draw 'line 10,9 10,28' -draw 'line 17,9 17,28' \
  -stroke "#000000" -draw "line 27,5 27,29" \
  -stroke none -fill '#FF0000' -draw 'polygon 28,5 31,9 28,13' \
  -fill '#008000' -draw 'ellipse 27,30 4,1 0,360' \
  -colors 16 PNG8:kqv3to4-32.png

"$im" -size 16x16 xc:none +antialias \
  -fill '#FFFFF0' -stroke '#000080' -draw 'rectangle 1,1 12,14' \
  -fill '#008000' -stroke '#000080' -draw 'rectangle 1,1 12,4' \
  -stroke '#808080' -draw 'line 2,8 11,8' -draw 'line 2,11 11,11' -draw 'line 6,5 6,13' \
  -stroke '#000000' -draw 'line 14,3 14,15' \
  -stroke none -fill '#FF0000' -draw 'polygon 15,3 15,8 13,5' \
  -colors 16 PNG8:kqv3to4-16.png
