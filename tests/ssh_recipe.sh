#!/usr/bin/env bash
# The recipe of docs/batch.md for archives larger than one machine, run for real:
# GNU parallel sends the files over ssh to two hosts, each runs
# atloconv-batch over its share, and the BMPs and the reports come back. The
# two hosts are two sshd on loopback ports, started here with keys made
# here; every BMP must be the single program's, byte for byte, and the
# merged report must hold one line per file.
#
# Usage: tests/ssh_recipe.sh ATLOCONV_BATCH ATLOCONV EXAMPLES_DIR
# Exits 77 (skipped), naming the reason, where a tool is missing.
set -euo pipefail

batch=$(realpath "$1")
single=$(realpath "$2")
examples=$(realpath "$3")

skip() {
  echo "skipped: $*"
  exit 77
}
sshd=$(command -v sshd || true)
[ -n "$sshd" ] || sshd=/usr/sbin/sshd
[ -x "$sshd" ] || skip "no sshd (Debian package openssh-server)"
for tool in ssh ssh-keygen parallel rsync; do
  command -v "$tool" > /dev/null || skip "no $tool"
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# sshd run by root wants its privilege separation folder, /run/sshd; where
# the system has none it gets one in a mount namespace of its own.
start_sshd() {  # start_sshd CONFIG LOG
  if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
    unshare -m sh -c 'mount -t tmpfs -o mode=0755 tmpfs /run && mkdir -m 0755 /run/sshd && exec "$0" -D -e -f "$1"' \
      "$sshd" "$1" > "$2" 2>&1 &
  else
    "$sshd" -D -e -f "$1" > "$2" 2>&1 &
  fi
  pids+=($!)
}

ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
mkdir -p "$work/userhome/.parallel"
touch "$work/userhome/.parallel/will-cite"
hosts=()
: > "$work/ssh_config"
for name in atlo-a atlo-b; do
  started=""
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    cat > "$work/sshd_$name" << CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd_$name.pid
SetEnv HOME=$work/userhome
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
CONFIG
    start_sshd "$work/sshd_$name" "$work/log_$name"
    for wait in $(seq 50); do
      grep -q "Server listening" "$work/log_$name" 2> /dev/null && started=yes && break
      kill -0 "${pids[-1]}" 2> /dev/null || break
      sleep 0.1
    done
    [ -n "$started" ] && break
  done
  [ -n "$started" ] || skip "sshd did not start: $(tail -n 3 "$work/log_$name")"
  printf 'Host %s\n  Port %s\n' "$name" "$port" >> "$work/ssh_config"
  hosts+=("$name")
done
# After the hosts' own blocks, since the first value found for each option wins.
{
  echo "Host *"
  echo "  HostName 127.0.0.1"
  echo "  IdentityFile $work/user_key"
  echo "  UserKnownHostsFile $work/known_hosts"
  echo "  StrictHostKeyChecking accept-new"
  echo "  BatchMode yes"
  echo "  LogLevel ERROR"
} >> "$work/ssh_config"
ssh -F "$work/ssh_config" atlo-a true 2> "$work/ssh_error" || skip "cannot log in to the local sshd: $(cat "$work/ssh_error")"

# The archive: the examples in nested folders, under names with spaces.
archive="$work/archive"
mkdir -p "$archive/sub/deeper"
count=0
for example in "$examples"/*.at; do
  base=$(basename "$example" .at)
  for copy in 1 2 3; do
    cp "$example" "$archive/$base $copy.at"
    cp "$example" "$archive/sub/deeper/$base-$copy.at"
    count=$((count + 2))
  done
done

# The recipe (docs/batch.md, "More than one machine"), with the hosts and the
# program's path of this test.
(
  export HOME="$work/userhome"
  export RSYNC_OLD_ARGS=1
  cd "$archive"
  find . -name '*.at' -printf '%P\0' |
    parallel -0 --ssh "ssh -F $work/ssh_config" -S "1/${hosts[0]},1/${hosts[1]}" -N 4 --wd ... \
      --transferfile {} --return {}.BMP --return report-{#}.jsonl --cleanup \
      "$batch" -q --report report-{#}.jsonl {}
  cat report-*.jsonl > report.jsonl && rm report-*.jsonl
)

status=0
lines=$(wc -l < "$archive/report.jsonl")
if [ "$lines" -ne "$count" ]; then
  echo "the merged report has $lines lines for $count files"
  status=1
fi
while IFS= read -r -d '' input; do
  "$single" "$input" "$work/single.bmp" > /dev/null
  if ! cmp -s "$work/single.bmp" "$input.BMP"; then
    echo "not the single program's BMP: $input.BMP"
    status=1
  fi
  grep -qF "\"input\":\"${input#"$archive/"}\"" "$archive/report.jsonl" || {
    echo "no report line for $input"
    status=1
  }
done < <(find "$archive" -name '*.at' -print0)
if find "$work/userhome" -path '*/.parallel/tmp*/*' -name '*.at' | grep -q .; then
  echo "files left on a host"
  status=1
fi
[ "$status" -eq 0 ] && echo "$count files converted on ${hosts[*]}, every BMP exact"
exit "$status"
