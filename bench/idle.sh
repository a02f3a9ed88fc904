#!/usr/bin/env bash
# What the terminal costs while it waits: runs it on the simulated line in a
# detached tmux window of 80x25, takes it past the title to the main screen,
# leaves it idle and reports its share of one core and its peak memory.
#
#   bench/idle.sh [BINARY]     (default build/veltanorisk)
#   IDLE_SECONDS=10 IDLE_WIDTH=80|40
#
# Targets: well under 1% of a core, under 8 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/veltanorisk}")
seconds=${IDLE_SECONDS:-10}
width=${IDLE_WIDTH:-80}
command -v tmux >/dev/null || { echo "idle.sh: needs tmux" >&2; exit 1; }
[ -x "$bin" ] || { echo "idle.sh: no program at $bin (build it first)" >&2; exit 1; }

folder=$(mktemp -d)
session=veltanorisk-idle-$$
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT

printf 'TIME=UTC\r\n' >"$folder/PARMS.RTY"
tmux new-session -d -s "$session" -x 80 -y 25 \
  "cd '$folder' && LANG=C.UTF-8 exec '$bin' --com1 sim --width $width"
pid=$(tmux display-message -p -t "$session" '#{pane_pid}')

# Past the title and the parameter-file pause, then let it settle.
sleep 1
tmux send-keys -t "$session" x
sleep 6

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
start=$(ticks)
t0=$(date +%s.%N)
sleep "$seconds"
end=$(ticks)
t1=$(date +%s.%N)
peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")

echo "screen after ${seconds} s idle:"
tmux capture-pane -p -t "$session" | sed 's/^/  | /'
awk -v a="$start" -v b="$end" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v kb="$peak" -v w="$width" 'BEGIN {
  cpu = (b - a) / hz / (t1 - t0) * 100
  printf "idle at %d columns: %.2f%% of a core over %.1f s, peak memory %.1f MiB (targets: < 1%%, < 8 MiB)\n",
         w, cpu, t1 - t0, kb / 1024
}'
