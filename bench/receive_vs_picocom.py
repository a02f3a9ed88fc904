#!/usr/bin/env python3
"""Receiving side by side with a plain serial terminal program (picocom).

Both programs run in one tmux server at 80x25, each on a pseudo-terminal of
its own, and a far end written here feeds both the same ASCII text one byte
at a time at 19200 baud (1920 characters a second, as a UART without FIFO
delivers them). Printed, for each program and as ratios:

  - CPU per received byte while receiving (from /proc/PID/schedstat),
  - system calls per received byte (strace -c over a second window),
  - while idle (IDLE_SECONDS, default 60): wake-ups a second (voluntary
    context switches), preemptions a second (involuntary ones) and CPU in
    microseconds a second and as a share of one core, and the same for
    idle_floor.c beside them, a program that only keeps a clock on its
    terminal (what one wake-up and one write a second cost on this machine),
  - latency from a byte written on the line to the program's output
    reaching tmux (tmux control mode), median and 99th percentile, for
    single bytes after a quiet spell and for bytes of a running stream.

Usage: bench/receive_vs_picocom.py [build-dir]   (default: build)
Needs: tmux, picocom, strace (installed with apt-get if missing, as root), cc.
"""
import os, pty, select, shutil, statistics, subprocess, sys, tempfile, threading, time, tty
from tmux_server import Tmux

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
BIN = os.path.join(BUILD, "veltanorisk")
RATE = 1920.0  # characters a second
SECONDS = float(os.environ.get("SECONDS_TO_SEND", "10"))


def need(cmd, package):
    if shutil.which(cmd):
        return
    if os.geteuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "-qq", package], check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    if not shutil.which(cmd):
        sys.exit(f"{cmd} is needed (apt-get install {package})")


def cpu_seconds(pid):
    """CPU time of the process so far, to the nanosecond (scheduler stats)."""
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def switches(pid):
    """Context switches so far: (voluntary, involuntary). A wake-up from a
    wait is one voluntary switch; an involuntary one is the scheduler
    taking the CPU away (another task woke), not a wake-up."""
    counts = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                key, value = line.split(":")
                counts[key] = int(value)
    return counts["voluntary_ctxt_switches"], counts["nonvoluntary_ctxt_switches"]


class Line:
    """The far end of one program's serial line."""

    def __init__(self):
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        self.path = os.ttyname(slave)
        self.slave = slave  # kept open so the line never hangs up
        os.set_blocking(self.master, False)

    def drain(self):
        try:
            while os.read(self.master, 4096):
                pass
        except (BlockingIOError, OSError):
            pass


def text_of(n):
    out = bytearray()
    i = 0
    while len(out) < n:
        i += 1
        out += b"%05d THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\r\n" % i
    return bytes(out[:n])


def feed(lines, data, rate):
    """Write data to every line one byte at a time at rate bytes a second."""
    start = time.monotonic()
    sent = 0
    while sent < len(data):
        due = min(len(data), int((time.monotonic() - start) * rate) + 1)
        while sent < due:
            for l in lines:
                os.write(l.master, data[sent:sent + 1])
            sent += 1
        time.sleep(0.0003)
    for l in lines:
        l.drain()


def latency(tm, session, line, samples, gap, stream=False):
    """Byte written -> first %output of the pane after it, in ms."""
    proc = subprocess.Popen(["tmux", "-S", tm.sock, "-C", "attach", "-t", session, "-r"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    fd = proc.stdout.fileno()
    os.set_blocking(fd, False)
    pane = tm("display-message", "-p", "-t", session, "#{pane_id}").strip()
    buf = b""

    def pump(timeout):
        nonlocal buf
        r, _, _ = select.select([fd], [], [], timeout)
        if r:
            try:
                buf += os.read(fd, 65536)
            except BlockingIOError:
                pass

    pump(0.5)
    results = []
    payload = text_of(samples * 2)
    for i in range(samples):
        pump(0.0)
        buf = b""
        if not stream:
            time.sleep(gap)
            pump(0.0)
            buf = b""
        t0 = time.monotonic()
        # A blank or a line end may change nothing on the screen: send a
        # letter in their place, so that every byte has something to show.
        byte = payload[i:i + 1]
        os.write(line.master, byte if byte not in (b"\r", b"\n", b" ") else b"X")
        marker = b"%output " + pane.encode()
        while marker not in buf:
            if time.monotonic() - t0 > 1.0:
                break
            pump(0.05)
        else:
            results.append((time.monotonic() - t0) * 1000)
        if stream:
            time.sleep(max(0.0, 1 / RATE - (time.monotonic() - t0)))
    proc.terminate()
    proc.wait()
    return results


def pct(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def strace_count(pid, seconds, during):
    out = tempfile.mktemp()
    proc = subprocess.Popen(["strace", "-c", "-f", "-o", out, "-p", str(pid)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    during()
    proc.terminate()
    proc.wait()
    total = 0
    if os.environ.get("SHOW_STRACE"):
        print(open(out).read())
    with open(out) as f:
        for line in f:
            parts = line.split()
            if parts and parts[-1] == "total":
                total = int(parts[3]) if len(parts) >= 5 else int(parts[2])
    os.unlink(out)
    return total


def main():
    if not os.access(BIN, os.X_OK):
        sys.exit(f"no program at {BIN} (build the veltanorisk target)")
    for cmd, pkg in (("tmux", "tmux"), ("picocom", "picocom"), ("strace", "strace")):
        need(cmd, pkg)
    work = tempfile.mkdtemp()
    station = os.path.join(work, "station")
    os.makedirs(station)
    with open(os.path.join(station, "PARMS.RTY"), "wb") as f:
        f.write(b"MODE=A\r\nASCI1=19200\r\nTIME=UTC\r\n")
    with open(os.path.join(station, "TTYID.RTY"), "wb") as f:
        f.write(b"N0CALL\r\n")
    ours, theirs = Line(), Line()
    tm = Tmux(work)
    env = "LANG=C.UTF-8 TERM=xterm-256color"
    tm("new-session", "-d", "-s", "ours", "-x", "80", "-y", "25", "-c", station,
       f"{env} exec '{BIN}' --com1 '{ours.path}'")
    tm("new-session", "-d", "-s", "picocom", "-x", "80", "-y", "25",
       f"{env} exec picocom -q -b 19200 '{theirs.path}'")
    pids = {"ours": tm.pane_pid("ours"), "picocom": tm.pane_pid("picocom")}
    # The floor for the idle figures: a program that only keeps a clock on
    # its terminal, idle beside the two.
    floor = os.path.join(work, "idle_floor")
    subprocess.run(["cc", "-O2", "-o", floor, os.path.join(HERE, "idle_floor.c")], check=True)
    tm("new-session", "-d", "-s", "floor", "-x", "80", "-y", "25", f"{env} exec '{floor}'")
    floor_pid = tm.pane_pid("floor")
    try:
        time.sleep(2)
        tm("send-keys", "-t", "ours", "Enter")
        time.sleep(1)
        tm("send-keys", "-t", "ours", "Enter")
        time.sleep(3)
        for l in (ours, theirs):
            l.drain()
        n = int(RATE * SECONDS)

        # CPU while receiving.
        t0 = {k: cpu_seconds(p) for k, p in pids.items()}
        w0 = time.monotonic()
        feed([ours, theirs], text_of(n), RATE)
        wall = time.monotonic() - w0
        time.sleep(1)
        cpu = {k: cpu_seconds(p) - t0[k] for k, p in pids.items()}

        # System calls per byte over a shorter window, one program at a time.
        calls = {}
        m = int(RATE * 4)
        for k, l in (("ours", ours), ("picocom", theirs)):
            calls[k] = strace_count(pids[k], 4, lambda l=l: feed([l], text_of(m), RATE)) / m

        # Idle: CPU to the nanosecond from the scheduler, over a window long
        # enough that a few hundred microseconds a second show.
        time.sleep(2)
        idle_s = float(os.environ.get("IDLE_SECONDS", "60"))
        idle_pids = dict(pids, floor=floor_pid)
        i0 = {k: (cpu_seconds(p), switches(p), time.monotonic()) for k, p in idle_pids.items()}
        time.sleep(idle_s)
        idle = {}
        for k, p in idle_pids.items():
            c, (wakes, preempts), t = cpu_seconds(p), switches(p), time.monotonic()
            span = t - i0[k][2]
            idle[k] = ((c - i0[k][0]) / span * 1e6, (wakes - i0[k][1][0]) / span, (preempts - i0[k][1][1]) / span)

        # Latency.
        lat_quiet = {"ours": latency(tm, "ours", ours, 200, 0.03),
                     "picocom": latency(tm, "picocom", theirs, 200, 0.03)}
        lat_stream = {"ours": latency(tm, "ours", ours, 400, 0, stream=True),
                      "picocom": latency(tm, "picocom", theirs, 400, 0, stream=True)}
        for l in (ours, theirs):
            l.drain()
    finally:
        tm("kill-server", check=False)
        shutil.rmtree(work, ignore_errors=True)

    us = {k: cpu[k] / n * 1e6 for k in cpu}
    print(f"receiving {n} bytes at 19200 baud one byte at a time over {wall:.1f} s, 80x25 in tmux")
    print(f"{'':28}{'ours':>12}{'picocom':>12}{'ratio':>10}")
    def row(name, a, b, fmt="{:.2f}"):
        r = a / b if b else float("inf")
        print(f"{name:28}{fmt.format(a):>12}{fmt.format(b):>12}{r:>10.2f}")
    row("CPU us per byte", us["ours"], us["picocom"], "{:.1f}")
    row("CPU % of a core", cpu["ours"] / wall * 100, cpu["picocom"] / wall * 100)
    row("system calls per byte", calls["ours"], calls["picocom"])
    print(f"idle for {idle_s:.0f} s:")
    row("idle wake-ups per second", idle["ours"][1], idle["picocom"][1], "{:.2f}")
    row("idle preemptions per second", idle["ours"][2], idle["picocom"][2], "{:.2f}")
    row("idle CPU us per second", idle["ours"][0], idle["picocom"][0], "{:.0f}")
    row("idle CPU % of a core", idle["ours"][0] / 1e4, idle["picocom"][0] / 1e4, "{:.4f}")
    f = idle["floor"]
    print(f"  a program that only keeps a clock (idle_floor.c), beside them: {f[1]:.2f} wake-ups/s,"
          f" {f[0]:.0f} us/s = {f[0] / 1e4:.4f}% of a core")
    for name, lat in (("latency, quiet (ms)", lat_quiet), ("latency, streaming (ms)", lat_stream)):
        a, b = lat["ours"], lat["picocom"]
        row(name + " median", pct(a, 50), pct(b, 50), "{:.2f}")
        row(name + " p99", pct(a, 99), pct(b, 99), "{:.2f}")
        print(f"{'  samples':28}{len(a):>12}{len(b):>12}")


if __name__ == "__main__":
    main()
