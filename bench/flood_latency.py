#!/usr/bin/env python3
"""The terminal under a flood: a far end on tcp: sends at 10 MB/s (as fast
as TCP lets it, up to that rate; FLOOD_RATE bytes a second, 0 for no
limit) while keys are typed.

The program runs on a pseudo-terminal of 80x25 with its line a raw TCP
connection to a server written here. Once on the main screen the server
floods digits and line ends for FLOOD_SECONDS (default 20) and a key is typed
every 300 ms (letters the flood, the key labels and the status row never
show). Printed:

  - the key latency: from a key written to the program's terminal to the
    key drawn in its output; median, 99th percentile and the worst,
  - the status clock: how many times it turned while flooded, and the
    longest time between two turns (1 s when it keeps time),
  - the flood: bytes sent (all of which the program took, since TCP holds
    the sender back) and the rate that is.

Usage: bench/flood_latency.py [build-dir]   (default: build; VELTANORISK=path
runs another binary)
"""
import os, pty, re, select, socket, statistics, struct, sys, tempfile, termios, threading, time, fcntl

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
BIN = os.path.join(BUILD, "veltanorisk")
SECONDS = float(os.environ.get("FLOOD_SECONDS", "20"))
BIN = os.path.abspath(os.environ.get("VELTANORISK", BIN))
RATE = float(os.environ.get("FLOOD_RATE", "10e6"))  # bytes a second; 0: as fast as TCP takes them
KEYS = b"BGHJMQZ"


class Screen:
    """The screen as the output draws it: cursor moves (CSI r;c H) and
    text; the times at which the status clock's cells changed."""

    def __init__(self):
        self.rows = [[" "] * 80 for _ in range(25)]
        self.row = self.col = 1
        self.status = 0
        self.turns = []
        self.pending = b""

    def feed(self, data, now):
        data = self.pending + data
        self.pending = b""
        i = 0
        while i < len(data):
            c = data[i]
            if c == 0x1B:
                if i + 1 >= len(data):
                    self.pending = data[i:]
                    return
                if data[i + 1] == ord("["):
                    j = i + 2
                    while j < len(data) and not 0x40 <= data[j] <= 0x7E:
                        j += 1
                    if j >= len(data):
                        self.pending = data[i:]
                        return
                    if data[j] == ord("H"):
                        m = re.match(rb"(\d*);?(\d*)", data[i + 2:j])
                        self.row = int(m.group(1) or 1)
                        self.col = int(m.group(2) or 1)
                    i = j + 1
                    continue
                i += 3 if data[i + 1] in b"()" else 2
                continue
            if c == 0x0D:
                self.col = 1
            elif c == 0x0A:
                self.row += 1
            elif c >= 0x20 and not 0x80 <= c < 0xC0:
                if 1 <= self.row <= 25 and 1 <= self.col <= 80:
                    self.rows[self.row - 1][self.col - 1] = chr(c) if c < 0x80 else "?"
                    if self.row == self.status and self.col <= 8:
                        self.turns.append(now)
                self.col += 1
            i += 1

    def find_status(self):
        for r in range(25):
            if re.match(r"[ \d]\d:[ \d]\d:[ \d]\d UTC", "".join(self.rows[r])):
                self.status = r + 1
                return True
        return False


def main():
    if not os.path.exists(BIN):
        sys.exit(f"no program at {BIN}: build it first")
    folder = tempfile.mkdtemp(prefix="flood-")
    with open(os.path.join(folder, "PARMS.RTY"), "w") as f:
        f.write("TIME=UTC\r\nMODE=A\r\nASCI1=300\r\n")
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    port = server.getsockname()[1]

    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ.update(TERM="xterm", LANG="C.UTF-8")
        os.execv(BIN, [BIN, "--com1", f"tcp:127.0.0.1:{port}"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    conn, _ = server.accept()
    screen = Screen()
    out = bytearray()

    def read(seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            r, _, _ = select.select([fd], [], [], left)
            if r:
                data = os.read(fd, 65536)
                now = time.monotonic()
                out.extend(data)
                screen.feed(data, now)
                yield data, now

    def wait_for(text, seconds=20):
        for _ in read(seconds):
            if text in out:
                return True
        return text in out

    assert wait_for(b"Press any key to start"), "no title"
    os.write(fd, b" ")
    assert wait_for(b"RX FLE"), "no main screen"
    for _ in read(1.5):
        pass
    assert screen.find_status(), "no status row"
    screen.turns.clear()

    sent = [0]
    stop = threading.Event()

    def flood():
        block = b"".join(b"%07d 0123456789 .. 0123456789 .. 0123456789\r\n" % n for n in range(2000))
        start = time.monotonic()
        offset = 0
        conn.setblocking(False)
        while not stop.is_set():
            due = (time.monotonic() - start) * RATE
            if RATE > 0 and sent[0] >= due:
                time.sleep(0.001)
                continue
            select.select([], [conn], [], 0.05)
            try:
                n = conn.send(block[offset:offset + 65536])
            except BlockingIOError:
                continue
            sent[0] += n
            offset = (offset + n) % (len(block) - 65536)

    thread = threading.Thread(target=flood)
    flood_start = time.monotonic()
    thread.start()
    latencies = []
    typed = 0
    next_key = time.monotonic() + 0.3
    pending = None  # (key, written at, output length then)
    for _ in read(SECONDS):
        now = time.monotonic()
        if pending and out.find(pending[0], pending[2]) >= 0:
            latencies.append(now - pending[1])
            pending = None
        if pending is None and now >= next_key:
            key = KEYS[typed % len(KEYS):typed % len(KEYS) + 1]
            pending = (key, time.monotonic(), len(out))
            os.write(fd, key)
            typed += 1
            next_key = now + 0.3
    stop.set()
    thread.join()
    flooded = time.monotonic() - flood_start
    turns = [t for t in screen.turns if t >= flood_start]
    seconds = sorted({round(t, 2) for t in turns})
    # Changes within one redraw are one turn.
    ticks = [t for i, t in enumerate(seconds) if i == 0 or t - seconds[i - 1] > 0.2]
    gaps = [b - a for a, b in zip(ticks, ticks[1:])]
    os.kill(pid, 15)
    os.waitpid(pid, 0)

    asked = f"{RATE / 1e6:g} MB/s" if RATE > 0 else "as fast as TCP takes it"
    rate = sent[0] / flooded / 1e6
    print(f"flood: {sent[0]} bytes in {flooded:.1f} s, {rate:.2f} MB/s taken (asked {asked})")
    if latencies:
        q = statistics.quantiles(latencies, n=100, method="inclusive") if len(latencies) >= 2 else latencies * 99
        median = statistics.median(latencies)
        print(f"keys: {typed} typed, {len(latencies)} drawn; latency median {median * 1000:.1f} ms,"
              f" p99 {q[98] * 1000:.1f} ms, worst {max(latencies) * 1000:.1f} ms")
    else:
        print(f"keys: {typed} typed, none drawn")
    if gaps:
        print(f"status clock: {len(ticks)} turns in {flooded:.1f} s, longest gap {max(gaps):.2f} s")
    else:
        print(f"status clock: {len(ticks)} turns in {flooded:.1f} s")


if __name__ == "__main__":
    main()
