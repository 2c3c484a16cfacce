#!/usr/bin/env bash
# Runs the test programs of a build as an ordinary user, from copies that the
# user can reach wherever the checkout is (a clone inside a folder made by
# mktemp -d, or in root's home, is closed to other users). The permission
# cases skip as root, so this is where they run.
#
# Usage (as root): tools/run_tests_as.sh USER BUILD_DIR
#
# Copies the test programs (the batch program's too, where the build has
# them), what they start (the two programs and the last resort's stand-in),
# the gallery's browser test and the examples they read into a fresh folder
# that every user may pass through, with any shared library of the build
# tree they load; points the tests at the copies (see tests/support/TestFiles.h);
# runs each program as USER, with a temporary folder of USER's own; removes
# the folder. Exits 0 with the reason when it cannot run as USER here.
set -euo pipefail
[ $# = 2 ] || { echo "usage: $0 USER BUILD_DIR" >&2; exit 2; }
user=$1
build=$(realpath "$2")
source=$(realpath "$(dirname "$0")/..")

[ "$(id -u)" = 0 ] || { echo "skipped: running as $user needs root"; exit 0; }
command -v setpriv >/dev/null || { echo "skipped: no setpriv"; exit 0; }
id "$user" >/dev/null 2>&1 || { echo "skipped: no user $user"; exit 0; }
as_user() { setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups "$@"; }

copies=$(mktemp -d)
trap 'rm -rf "$copies"' EXIT
chmod 0711 "$copies"
as_user test -x "$copies" || { echo "$user cannot enter $copies: set TMPDIR to a folder every user can pass" >&2; exit 1; }

tests=(atlo_tests atlo_end_to_end_tests)
# The batch program's, where the build has them (they need the JSON library).
[ -x "$build/tests/atlo_batch_tests" ] && tests+=(atlo_batch_tests)
# The packs', where the build has libarchive too.
[ -x "$build/tests/atlo_pack_tests" ] && tests+=(atlo_pack_tests)
programs=("${tests[@]/#/tests/}" atloconv atloconv-batch tests/atlo_last_resort_probe)
for program in "${programs[@]}"; do
  install -m 0755 "$build/$program" "$copies/"
  # The build's own shared libraries (none in a release build), so that
  # they load from where the user can read them.
  { ldd "$build/$program" || true; } | awk '$2 == "=>" && $3 ~ /^\// {print $3}' | while read -r library; do
    case $library in "$build"/*) install -m 0644 "$library" "$copies/" ;; esac
  done
done
cp -R "$source/examples" "$copies/examples"
chmod -R a+rX "$copies/examples"
mkdir -m 0700 "$copies/tmp"
chown "$user" "$copies/tmp"

status=0
for test in "${tests[@]}"; do
  (cd "$copies/tmp" && as_user env TMPDIR="$copies/tmp" LD_LIBRARY_PATH="$copies${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    ATLOCONV_PROGRAM="$copies/atloconv" ATLOCONV_BATCH_PROGRAM="$copies/atloconv-batch" \
    ATLOCONV_LAST_RESORT_PROBE="$copies/atlo_last_resort_probe" \
    ATLOCONV_EXAMPLES="$copies/examples" "$copies/$test" --gtest_brief=1 --gtest_output="xml:$copies/tmp/$test.xml") ||
    status=1
done
# What skipped, and why: the brief output shows the reasons, not the names.
python=$(command -v python3 || true)
results=()
for test in "${tests[@]}"; do results+=("$copies/tmp/$test.xml"); done
[ -z "$python" ] || "$python" "$source/tools/skip_reasons.py" "${results[@]}" || true

# The gallery in a browser (chromium's profile and home in the user's own
# temporary folder), from copies laid out as in the checkout; it skips, with
# its reason, without chromium.
if [ -x "$build/atloconv-batch" ]; then
  install -D -m 0644 "$source/tests/gallery_browser.py" "$copies/tests/gallery_browser.py"
  install -D -m 0644 "$source/tools/gallery_screenshot.py" "$copies/tools/gallery_screenshot.py"
  browser_status=0
  (cd "$copies/tmp" && as_user env TMPDIR="$copies/tmp" python3 "$copies/tests/gallery_browser.py" \
    "$copies/atloconv-batch") || browser_status=$?
  [ "$browser_status" = 0 ] || [ "$browser_status" = 77 ] || status=1
fi
exit $status
