#!/usr/bin/env python3
"""What the program costs to start and to hold, side by side with a plain
serial terminal program (picocom), in one run on one machine:

  - start-up: the wall time of `--version` against picocom's `--help`,
    started in turn (A B A B ...) RUNS times each (default 200), median and
    the ratio;
  - idle on the simulated line: the resident set of the program waiting at
    80x25 in tmux past its title, against picocom waiting on a
    pseudo-terminal in the same tmux server; the resident set is split into
    its anonymous part and the file pages mapped, and the shared libraries
    mapped are counted (from /proc/PID/smaps_rollup and /proc/PID/maps);
  - idle on a sound line with CAT: `--com1 wav:FILE` (a recording of
    noise, long enough to play through the measure) with `--ptt rig:1:DEV`
    (hamlib's dummy rig, on a device path of its own), its resident set and
    libraries.

Given several binaries (the one before a change and the one after), each is
measured beside the others and beside picocom.

Usage: bench/footprint.py [BINARY...]   (default build/veltanorisk)
       RUNS=200 SETTLE_SECONDS=5 VERBOSE=1 (lists the libraries mapped)
Needs: tmux, picocom (apt-get install tmux picocom).
"""
import os, pty, random, shutil, statistics, struct, subprocess, sys, tempfile, time, tty, wave
import tmux_server

HERE = os.path.dirname(os.path.abspath(__file__))
RUNS = int(os.environ.get("RUNS", "200"))
SETTLE = float(os.environ.get("SETTLE_SECONDS", "5"))
ENV = "LANG=C.UTF-8 TERM=xterm-256color"


def spawn_wall(argv):
    """Seconds from spawning argv to reaping it, its output thrown away."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    os.waitpid(pid, 0)
    t1 = time.perf_counter()
    os.close(devnull)
    return t1 - t0


def memory(pid):
    """Resident set, its anonymous part and its file part (KiB), and the
    shared libraries mapped."""
    rollup = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                rollup[parts[0][:-1]] = int(parts[1])
    libs = set()
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and ".so" in os.path.basename(parts[5]):
                libs.add(os.path.basename(parts[5]))
    rss = rollup.get("Rss", 0)
    anon = rollup.get("Anonymous", 0)
    return rss, anon, rss - anon, sorted(libs)


class Tmux(tmux_server.Tmux):
    def start(self, name, command, cwd=None):
        extra = ["-c", cwd] if cwd else []
        self("new-session", "-d", "-s", name, "-x", "80", "-y", "25", *extra, f"{ENV} exec {command}")
        return self.pane_pid(name)


def noise_wav(path, seconds):
    """Quiet white noise, 8000 Hz mono 16-bit: the modem works on it all along."""
    rng = random.Random(1)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"".join(struct.pack("<h", rng.randint(-300, 300)) for _ in range(8000 * seconds)))


def main():
    bins = [os.path.abspath(b) for b in (sys.argv[1:] or [os.path.join(HERE, "..", "build", "veltanorisk")])]
    for b in bins:
        if not os.access(b, os.X_OK):
            sys.exit(f"no program at {b} (build it first)")
    for tool in ("tmux", "picocom"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed (apt-get install {tool})")
    picocom = shutil.which("picocom")

    # Start-up, in turn.
    walls = {b: [] for b in bins}
    walls[picocom] = []
    for _ in range(3):
        for b in bins:
            spawn_wall([b, "--version"])
        spawn_wall([picocom, "--help"])
    for _ in range(RUNS):
        for b in bins:
            walls[b].append(spawn_wall([b, "--version"]))
        walls[picocom].append(spawn_wall([picocom, "--help"]))
    base = statistics.median(walls[picocom])

    work = tempfile.mkdtemp()
    tm = Tmux(work)
    master, slave = pty.openpty()
    tty.setraw(slave)
    wav = os.path.join(work, "noise.wav")
    noise_wav(wav, int(SETTLE) + 30)
    try:
        pids = {}
        for i, b in enumerate(bins):
            # The dummy rig on a device path of each program's own: one
            # terminal refuses a PTT another keys already.
            rig = os.path.join(work, f"rig{i}")
            for kind, line in (("sim", "--com1 sim"), ("wav+rig", f"--com1 'wav:{wav}' --ptt 'rig:1:{rig}'")):
                station = os.path.join(work, f"{kind}{i}")
                os.makedirs(station)
                with open(os.path.join(station, "PARMS.RTY"), "wb") as f:
                    f.write(b"TIME=UTC\r\n")
                pids[(b, kind)] = tm.start(f"{kind}{i}".replace("+", "_"), f"'{b}' {line}", station)
        pids[(picocom, "sim")] = tm.start("picocom", f"'{picocom}' -q '{os.ttyname(slave)}'")
        # Past the title and the parameter-file pause, then let it settle.
        time.sleep(1.5)
        for i, b in enumerate(bins):
            for kind in ("sim", "wav_rig"):
                tm("send-keys", "-t", f"{kind}{i}", "x")
        time.sleep(SETTLE)
        mem = {k: memory(p) for k, p in pids.items()}
    finally:
        tm("kill-server", check=False)
        os.close(master)
        os.close(slave)
        shutil.rmtree(work, ignore_errors=True)

    pico = mem[(picocom, "sim")]
    print(f"start-up, median wall of {RUNS} runs each, started in turn:")
    print(f"  {'ms':>8} {'ratio':>7}  command")
    print(f"  {base * 1000:8.2f} {1:7.2f}  picocom --help")
    for b in bins:
        m = statistics.median(walls[b])
        print(f"  {m * 1000:8.2f} {m / base:7.2f}  {b} --version")
    print(f"resident set after {SETTLE:.0f} s idle at 80x25 in tmux (KiB; ratio of the whole to picocom's):")
    print(f"  {'RSS':>7} {'anon':>7} {'file':>7} {'libs':>5} {'ratio':>7}  what")
    rows = [(pico, "picocom on a pseudo-terminal")]
    for b in bins:
        rows.append((mem[(b, "sim")], f"{b} --com1 sim"))
    for b in bins:
        rows.append((mem[(b, "wav+rig")], f"{b} --com1 wav: --ptt rig:1:DEV"))
    for (rss, anon, file, libs), what in rows:
        print(f"  {rss:7d} {anon:7d} {file:7d} {len(libs):5d} {rss / pico[0]:7.2f}  {what}")
        if os.environ.get("VERBOSE"):
            print("           " + " ".join(libs))


if __name__ == "__main__":
    main()
