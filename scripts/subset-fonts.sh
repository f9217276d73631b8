#!/usr/bin/env bash
# Makes the game's language fonts (content/Language/Fonts/<Language>/) from Debian's font
# packages: each face cut down to the blocks its languages write in, hints dropped, shaping
# tables kept (hb-subset keeps every GSUB/GPOS rule the kept characters can reach).
# Needs fonts-dejavu-core, fonts-noto-core and libharfbuzz-bin (scripts/packages.txt).
# Usage: scripts/subset-fonts.sh        (rewrites the committed files; commit what changed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/content/Language/Fonts
dejavu=/usr/share/fonts/truetype/dejavu
noto=/usr/share/fonts/truetype/noto
# What every face keeps besides its script: spaces, digits, punctuation, joiners, dashes,
# quotes, the dotted circle the shaper puts under a lone mark.
common="20-40,5B-60,7B-7E,A0,AB,BB,200B-200F,2010-2027,25CC"

subset() {  # source, unicodes, destination
  mkdir -p "$(dirname "$2")"
  hb-subset --no-hinting --unicodes="$3" --output-file="$2" "$1"
  echo "$(stat -c %s "$2") bytes  ${2#$root/}"
}

# Latin (with Latin-1 and Extended-A for Spanish, French, German, Portuguese, Turkish) and
# Cyrillic; also the default language's folder, which languages without a folder fall back to.
latin="20-7E,A0-17F,400-45F,2010-2027,20AC,20B9,2116,2190-2193,2605,2713,2715"
subset $dejavu/DejaVuSans.ttf "$out/English/default.ttf" "$latin"
subset $dejavu/DejaVuSans-Bold.ttf "$out/English/bold.ttf" "$latin"
arabic="$common,600-6FF"
subset $noto/NotoSansArabic-Regular.ttf "$out/Arabic/default.ttf" "$arabic"
subset $noto/NotoSansArabic-Bold.ttf "$out/Arabic/bold.ttf" "$arabic"
devanagari="$common,900-97F,20B9"
subset $noto/NotoSansDevanagari-Regular.ttf "$out/Hindi/default.ttf" "$devanagari"
subset $noto/NotoSansDevanagari-Bold.ttf "$out/Hindi/bold.ttf" "$devanagari"
thai="$common,E00-E7F"
subset $noto/NotoSansThai-Regular.ttf "$out/Thai/default.ttf" "$thai"
subset $noto/NotoSansThai-Bold.ttf "$out/Thai/bold.ttf" "$thai"

mkdir -p "$out/licences"
cp /usr/share/doc/fonts-dejavu-core/copyright "$out/licences/DejaVu.txt"
cp /usr/share/doc/fonts-noto-core/copyright "$out/licences/Noto.txt"
