#!/bin/sh
# Renders the placeholder photo (resources/person.png, 108 x 108, transparent)
# from its source resources/person.svg. Run from anywhere after editing the SVG;
# needs ImageMagick. The PNG is committed, so the build itself never runs this.
set -eu
dir=$(cd "$(dirname "$0")/../resources" && pwd)
# Rendered at four times the size and scaled down, for smooth anti-aliased edges.
convert -background none -density 288 "$dir/person.svg" \
    -resize 108x108 -define png:color-type=6 "$dir/person.png"
