#!/usr/bin/env bash
# Whole-process instructions per BMP byte under callgrind (repeatable on a
# noisy machine), the BMP written to /dev/null, for these pictures:
#   h16-500x500      500 x 500 cells, the built-in 16-line font, plain rows
#   compressed       80 x 2,000 cells, the built-in font, compressed rows
#   512-160x50       160 x 50 cells, a 16-line font of 512 glyphs
#   512-1000x1000    1,000 x 1,000 cells, the same font
#   hN-1000x1000     1,000 x 1,000 cells, a font of N lines, for N = 1 to 32
#   80x25            the typical file of an archive: 80 x 25 cells, whole
#                    process (instructions, not per byte)
# With a second program (the baseline, say a build of an older commit) each
# picture runs through both, side by side.
# Usage: bench/instructions_per_byte.sh PATH/TO/atloconv [PATH/TO/baseline]
set -euo pipefail
programs=("$(realpath "$1")")
[ $# -ge 2 ] && programs+=("$(realpath "$2")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import os
import struct
import sys

folder = sys.argv[1]
FONT, COMPRESSED, NO_BLINK, WIDE = 0x02, 0x04, 0x08, 0x10


def write(name, w, h, fh, flags, body):
    with open(os.path.join(folder, name + ".at"), "wb") as f:
        f.write(b"ATLO\x1a" + struct.pack("<HHBB", w, h, fh, flags))
        if flags & FONT:
            glyphs = 512 if flags & WIDE else 256
            f.write(bytes((i * 97 + (i >> 5)) & 0xFF for i in range(glyphs * fh)))
        f.write(body)


def plain(w, h):
    return bytes((i * 7 + (i >> 3)) & 0xFF for i in range(w * h * 2))


write("h16-500x500", 500, 500, 16, NO_BLINK, plain(500, 500))
write("compressed", 80, 2000, 16, COMPRESSED | NO_BLINK,
      b"".join(bytes([0xFF, r & 0xFF, 0x1E, 0xCF, 0xB1, 0x9F]) for r in range(2000)))
write("512-160x50", 160, 50, 16, FONT | WIDE | NO_BLINK, plain(160, 50))
big = plain(1000, 1000)
write("512-1000x1000", 1000, 1000, 16, FONT | WIDE | NO_BLINK, big)
for fh in range(1, 33):
    write(f"h{fh}-1000x1000", 1000, 1000, fh, FONT | NO_BLINK, big)
write("80x25", 80, 25, 16, NO_BLINK, plain(80, 25))
PY

# Instructions of one whole run of program $1 on picture $2.
instructions() {
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/run.out" "$1" "$2.at" /dev/null \
    >/dev/null 2>"$work/run.log") || { cat "$work/run.log" >&2; exit 1; }
  grep -E '^summary:|^totals:' "$work/run.out" | head -n 1 | awk '{print $2}'
}

# BMP bytes of a w x h picture with font height fh.
bmp_bytes() { echo $((118 + 4 * $1 * $2 * $3)); }

echo "instructions per BMP byte: ${programs[0]}${programs[1]:+ | baseline ${programs[1]}}"
row() {  # row NAME W H FH
  local line
  line=$(printf '%-15s' "$1")
  for p in "${programs[@]}"; do
    line+=$(awk -v i="$(instructions "$p" "$1")" -v b="$(bmp_bytes "$2" "$3" "$4")" 'BEGIN { printf " %8.3f", i / b }')
  done
  echo "$line"
}
row h16-500x500 500 500 16
row compressed 80 2000 16
row 512-160x50 160 50 16
row 512-1000x1000 1000 1000 16
for fh in $(seq 1 32); do row "h$fh-1000x1000" 1000 1000 "$fh"; done
line=$(printf '%-15s' 80x25)
for p in "${programs[@]}"; do line+=$(printf ' %8s' "$(instructions "$p" 80x25)"); done
echo "$line (instructions, whole process)"
