#!/usr/bin/env bash
# Remakes the hicolor PNG icons in res/icons/hicolor/ from the hand-drawn SVG. The PNGs are
# committed, so the build does not need the converter; run this after changing the SVG.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
id=io.github.vellamorix.Vellamorix
svg=res/icons/$id.svg
command -v rsvg-convert >/dev/null || { echo "make-icons.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }
for size in 16 32 48 64 128 256; do
  dir=res/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  rsvg-convert --width "$size" --height "$size" --format png --output "$dir/$id.png" "$svg"
done
