#!/usr/bin/env bash
# What the terminal costs while it waits: runs it on the simulated line in a
# detached tmux window of 80x25, takes it past the title to the main screen,
# leaves it idle and reports, from the scheduler's own counts:
#   - CPU in microseconds a second and as a share of one core (schedstat,
#     to the nanosecond: at a few hundred microseconds a second a tick
#     count would read zero),
#   - wake-ups a second (voluntary context switches: each wait that ends)
#     and preemptions a second (involuntary ones),
#   - peak memory.
# Given several binaries (say the one before a change and the one after),
# it runs them side by side in one tmux server, so that both see the same
# load on a shared machine.
#
#   bench/idle.sh [BINARY...]     (default build/veltanorisk)
#   IDLE_SECONDS=60 IDLE_WIDTH=80|40
#   IDLE_FLOOR=1   also runs bench/idle_floor.c beside them: a program that
#                  only waits for each second and writes it, the floor of
#                  what one wake-up and one terminal write cost here
#
# Targets: at most 2 wake-ups a second, under 0.02% of a core, under 8 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- build/veltanorisk
seconds=${IDLE_SECONDS:-60}
width=${IDLE_WIDTH:-80}
command -v tmux >/dev/null || { echo "idle.sh: needs tmux" >&2; exit 1; }

work=$(mktemp -d)
socket="$work/tmux.sock"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ "${IDLE_FLOOR:-0}" = 1 ]; then
  cc -O2 -o "$work/idle_floor" bench/idle_floor.c
  set -- "$@" "$work/idle_floor"
fi

bins=()
pids=()
for i in $(seq 1 $#); do
  bin=$(realpath "${!i}")
  [ -x "$bin" ] || { echo "idle.sh: no program at $bin (build it first)" >&2; exit 1; }
  mkdir "$work/$i"
  printf 'TIME=UTC\r\n' >"$work/$i/PARMS.RTY"
  # A session each: every window 80x25 of its own.
  tmux -S "$socket" new-session -d -s "w$i" -x 80 -y 25 \
    "cd '$work/$i' && LANG=C.UTF-8 TERM=xterm-256color exec '$bin' --com1 sim --width $width"
  bins+=("$bin")
done

# Past the title and the parameter-file pause, then let it settle.
sleep 1
for i in $(seq 1 $#); do
  tmux -S "$socket" send-keys -t "w$i" x
  pids+=("$(tmux -S "$socket" display-message -p -t "w$i" '#{pane_pid}')")
done
sleep 6

cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
switches() { awk '/^voluntary_ctxt_switches/ {v=$2} /^nonvoluntary_ctxt_switches/ {n=$2} END {print v, n}' "/proc/$1/status"; }
declare -a c0 v0 n0
for i in "${!pids[@]}"; do
  c0[$i]=$(cpu_ns "${pids[$i]}")
  read -r v0[$i] n0[$i] < <(switches "${pids[$i]}")
done
t0=$(date +%s.%N)
sleep "$seconds"
t1=$(date +%s.%N)

echo "screen of ${bins[0]} after ${seconds} s idle:"
tmux -S "$socket" capture-pane -p -t w1 | sed 's/^/  | /'
printf '%-10s %12s %10s %10s %12s %10s  %s\n' "idle" "CPU us/s" "% core" "wakes/s" "preempts/s" "peak MiB" "binary"
for i in "${!pids[@]}"; do
  pid=${pids[$i]}
  c1=$(cpu_ns "$pid")
  read -r v1 n1 < <(switches "$pid")
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  awk -v c0="${c0[$i]}" -v c1="$c1" -v v0="${v0[$i]}" -v v1="$v1" -v n0="${n0[$i]}" -v n1="$n1" \
      -v t0="$t0" -v t1="$t1" -v kb="$peak" -v w="$width" -v bin="${bins[$i]}" 'BEGIN {
    s = t1 - t0
    us = (c1 - c0) / 1000 / s
    printf "%-10s %12.1f %10.4f %10.2f %12.2f %10.1f  %s\n", w " columns", us, us / 1e4, (v1 - v0) / s, (n1 - n0) / s, kb / 1024, bin
  }'
done
echo "(targets: at most 2 wake-ups a second, under 0.02% of a core, under 8 MiB)"
