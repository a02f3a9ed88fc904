#!/usr/bin/env bash
# The whole program receiving ASCII at 19200 baud from a pseudo-terminal
# for 10 seconds: every byte must reach the receive file, and the program
# should use well under 5% of a core doing it.
#
# A far end (python3) owns the pseudo-terminal and sends numbered lines
# paced at 1920 characters a second. The program runs in tmux on the other
# end with a station folder whose PARMS.RTY selects ASCII at 19200; F3
# opens the receive file, F3 closes it, F5 Y quits.
#
# Usage: bench/receive_19200.sh [build-dir]     (default: build)
# Needs: tmux, python3. Exit status 0 when nothing was lost.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
bin=$build/veltanorisk
seconds=${SECONDS_TO_SEND:-10}
[ -x "$bin" ] || { echo "no program at $bin (build the veltanorisk target)"; exit 2; }
command -v tmux >/dev/null || { echo "tmux is needed"; exit 2; }

work=$(mktemp -d)
session=rx19200_$$
far_pid=
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  [ -n "$far_pid" ] && kill "$far_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

station=$work/station
mkdir -p "$station"
printf 'MODE=A\r\nASCI1=19200\r\nTIME=UTC\r\n' >"$station/PARMS.RTY"
printf 'N0CALL\r\n' >"$station/TTYID.RTY"

# The far end: make the pseudo-terminal, say its name, wait for "go",
# send for the given time, keep the line open until "done".
cat >"$work/far_end.py" <<'PY'
import os, pty, sys, time
work, seconds = sys.argv[1], float(sys.argv[2])
master, slave = pty.openpty()
with open(os.path.join(work, "slave"), "w") as f:
    f.write(os.ttyname(slave))
os.close(slave)
while not os.path.exists(os.path.join(work, "go")):
    time.sleep(0.05)
rate = 1920.0  # characters a second: 19200 baud, 10 bits a character
text = bytearray()
n = 0
while len(text) < rate * seconds + 100:
    n += 1
    text += b"%05d THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\r\n" % n
text = bytes(text[: int(rate * seconds)])
start = time.monotonic()
sent = 0
while sent < len(text):
    due = min(len(text), int((time.monotonic() - start) * rate))
    if due > sent:
        sent += os.write(master, text[sent:due])
    else:
        time.sleep(0.005)
with open(os.path.join(work, "sent"), "wb") as f:
    f.write(text)
while not os.path.exists(os.path.join(work, "done")):
    try:
        os.read(master, 4096)  # anything the terminal sends is ignored
    except BlockingIOError:
        pass
    except OSError:
        break
    time.sleep(0.05)
PY
python3 -u "$work/far_end.py" "$work" "$seconds" &
far_pid=$!
for _ in $(seq 100); do [ -s "$work/slave" ] && break; sleep 0.05; done
slave=$(cat "$work/slave")

tmux new-session -d -s "$session" -x 80 -y 25 -c "$station" "exec '$bin' --com1 '$slave'"
pid=$(tmux display-message -p -t "$session" '#{pane_pid}')
keys() { tmux send-keys -t "$session" "$@"; sleep 0.5; }
# Title screen and parameter file echo: a key moves each wait on.
sleep 2; keys Enter; sleep 1; keys Enter; sleep 2

keys F3
keys RX19200.TXT Enter
keys N Enter

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
cpu0=$(cpu); t0=$(date +%s.%N)
touch "$work/go"
while [ ! -e "$work/sent" ]; do sleep 0.2; done
cpu1=$(cpu); t1=$(date +%s.%N)
sleep 2  # let the terminal empty its queue
keys F3
sleep 1
keys F5
keys Y
touch "$work/done"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done

# Line ends and the closing byte 26 are the file's own; the text must match.
strip() { tr -d '\r\n\032' <"$1"; }
sent=$(strip "$work/sent" | wc -c)
got=$(if [ -f "$station/RX19200.TXT" ]; then strip "$station/RX19200.TXT" | wc -c; else echo 0; fi)
share=$(awk -v c0="$cpu0" -v c1="$cpu1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
  'BEGIN { printf "%.1f", 100 * (c1 - c0) / hz / (t1 - t0) }')
echo "sent $sent characters in $seconds s; receive file holds $got; CPU $share% of a core (target < 5%)"
if [ -f "$station/RX19200.TXT" ] && cmp -s <(strip "$work/sent") <(strip "$station/RX19200.TXT"); then
  echo "no byte lost"
else
  echo "LOST OR CHANGED BYTES"
  exit 1
fi
