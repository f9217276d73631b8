#!/usr/bin/env bash
# Speaks the game's voiced words into each language's audio folder with espeak-ng (Debian's
# espeak-ng; needed only to make the clips again, the clips themselves are committed):
#   content/Language/Audio/<Language>/<clip>.wav  for every clip below and every language.
# A clip is the word of its key in that language's word file, said by that language's voice.
# Usage: scripts/make-voice-clips.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v espeak-ng >/dev/null || { echo "make-voice-clips: install espeak-ng (apt-get install espeak-ng)" >&2; exit 1; }

# clip name = word key
declare -A CLIPS=([win]=win.title)
# language (word file and folder name) = espeak-ng voice
declare -A VOICES=([English]=en-us [Spanish]=es [French]=fr-fr [German]=de [Portuguese]=pt-br [Russian]=ru
                   [Turkish]=tr [Arabic]=ar [Hindi]=hi [Thai]=th)

for language in "${!VOICES[@]}"; do
  words="$root/content/Language/Text/$language.txt"
  out="$root/content/Language/Audio/$language"
  mkdir -p "$out"
  for clip in "${!CLIPS[@]}"; do
    key=${CLIPS[$clip]}
    # The word as a sentence, not in capitals (a voice spells some words out in capitals);
    # Turkish has its own dotted and dotless i.
    word=$(grep -m1 "^$key=" "$words" | cut -d= -f2- | LANGUAGE_NAME=$language python3 -c '
import os, sys
word = sys.stdin.read().strip()
if os.environ["LANGUAGE_NAME"] == "Turkish": word = word.replace("İ", "i").replace("I", "ı")
print(word.lower())')
    [[ -n "$word" ]] || { echo "make-voice-clips: $language has no word for $key" >&2; exit 1; }
    espeak-ng -v "${VOICES[$language]}" -s 150 -p 60 -a 180 -w "$out/$clip.wav" "$word"
    echo "$language/$clip.wav: $word"
  done
done
