#!/usr/bin/env bash
# Whole-process instructions per BMP byte under callgrind (repeatable on a
# noisy machine), standard output to /dev/null, for two pictures:
#   500 x 500 cells, font height 16, plain rows
#   80 x 2,000 cells, compressed rows
# Usage: bench/instructions_per_byte.sh PATH/TO/atloconv
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import struct, sys, os
folder = sys.argv[1]
def header(w, h, fh, flags):
    return b"ATLO\x1a" + struct.pack("<HHBB", w, h, fh, flags)
with open(os.path.join(folder, "plain.at"), "wb") as f:
    f.write(header(500, 500, 16, 0x08))
    f.write(bytes((i * 7 + (i >> 3)) & 0xFF for i in range(500 * 500 * 2)))
with open(os.path.join(folder, "compressed.at"), "wb") as f:
    f.write(header(80, 2000, 16, 0x04 | 0x08))
    for r in range(2000):
        f.write(bytes([0xFF, r & 0xFF, 0x1E, 0xCF, 0xB1, 0x9F]))
PY
for picture in plain compressed; do
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/$picture.out" "$program" "$picture.at" "$picture.bmp" >/dev/null 2>"$work/$picture.log")
  instructions=$(grep -E '^summary:|^totals:' "$work/$picture.out" | head -n 1 | awk '{print $2}')
  bytes=$(stat -c %s "$work/$picture.bmp")
  awk -v p="$picture" -v i="$instructions" -v b="$bytes" \
    'BEGIN { printf "%-10s %12d instructions %10d BMP bytes %6.3f per byte\n", p, i, b, i / b }'
done
