#!/bin/sh
# Renders the fixed-size PNG icons from the scalable one. The PNGs are
# committed so that building needs no SVG renderer; run this after editing
# the SVG (needs rsvg-convert from librsvg2-bin).
set -eu
cd "$(dirname "$0")"
# Each icon, every size.
for icon in com.tolumbra.Sms com.tolumbra.Campaigns; do
for size in 16 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "scalable/$icon.svg" \
    -o "${size}x${size}/$icon.png"
done
done
