"""A tmux server of the benchmarks' own, on a socket in a scratch folder,
so that no user's sessions are touched."""
import os, subprocess


class Tmux:
    def __init__(self, work):
        self.sock = os.path.join(work, "tmux.sock")

    def __call__(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.sock] + list(args), check=check,
                              capture_output=True, text=True).stdout

    def pane_pid(self, session):
        return int(self("display-message", "-p", "-t", session, "#{pane_pid}").strip())
