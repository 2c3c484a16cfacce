#!/usr/bin/env bash
# Races a save against a link swap, as root, and counts the saves that wrote
# through the link.
#
# Usage: tools/link_swap_race.sh PATH/TO/atloconv [runs]
#
# In a sticky, world-writable folder, user B keeps swapping out.bmp between a
# file of B's that anyone may write and a link to a file of user A's, while A
# runs `atloconv in.at sticky/out.bmp` again and again. The kernel's own
# protected-symlinks setting is turned off meanwhile (as on many machines)
# and restored afterwards. Prints how many of the runs changed A's file.
set -euo pipefail
[ "$(id -u)" = 0 ] || { echo "needs root, to run as two users" >&2; exit 2; }
program=$(realpath "$1")
runs=${2:-1000}
user_a=65534
user_b=65533

work=$(mktemp -d)
setting=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null || echo "")
cleanup() {
  [ -n "${swapper:-}" ] && kill "$swapper" 2>/dev/null && wait "$swapper" 2>/dev/null
  [ -n "$setting" ] && echo "$setting" >/proc/sys/fs/protected_symlinks
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "$setting" ] && echo 0 >/proc/sys/fs/protected_symlinks

chmod 755 "$work"
cp "$program" "$work/atloconv"  # where A can reach it
printf 'ATLO\x1a\x04\x00\x02\x00\x10\x08' >"$work/in.at"
head -c 16 /dev/zero | tr '\0' '\037' >>"$work/in.at"
mkdir -m 755 "$work/own" && mkdir -m 1777 "$work/sticky"
printf 'the file of A that no save may touch\n' >"$work/own/victim"
cp "$work/own/victim" "$work/original"
chown -R "$user_a:$user_a" "$work/own"

setpriv --reuid=$user_b --regid=$user_b --clear-groups /usr/bin/python3 -c '
import os, sys
os.chdir(sys.argv[1])
while True:
    try:
        fd = os.open("file", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
        os.fchmod(fd, 0o666)
        os.close(fd)
        os.rename("file", "out.bmp")
        if not os.path.lexists("link"):
            os.symlink(sys.argv[2], "link")
        os.rename("link", "out.bmp")
    except OSError:
        pass  # out.bmp is then a file of A, which B may not replace
' "$work/sticky" "$work/own/victim" &
swapper=$!

written=0
cd "$work"
for ((i = 0; i < runs; i++)); do
  setpriv --reuid=$user_a --regid=$user_a --clear-groups ./atloconv in.at sticky/out.bmp >/dev/null 2>&1 || true
  if ! cmp -s own/victim original; then
    written=$((written + 1))
    cp original own/victim
  fi
  # A save that replaced B's link leaves a file of A's there, which B
  # cannot swap: start the race again.
  [ "$(stat -c %u sticky/out.bmp 2>/dev/null)" = "$user_a" ] && rm -f sticky/out.bmp
done
echo "A's file written through the link in $written of $runs runs"
