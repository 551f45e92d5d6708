#!/usr/bin/python3
"""./animux as a job of an interactive shell on a terminal: Ctrl-Z suspends
the whole job, Wine included, fg resumes it, and Ctrl-C stops it once: a
shorter file, exit 130, no temporary file and no process left.
    host_terminal_test.py SOURCE_DIR BUILD_DIR WINEARCH"""
import os
import pty
import re
import select
import signal
import tempfile
import time
import unittest

from host_runs import LAUNCHER, decoded_frames, environment, job_processes, make_avi, signal_session

FRAMES = 2500
# How long a step may take before the test gives up rather than hang.
PATIENCE = 120
PROMPT = "ready> "


class Terminal:
    """An interactive shell on a terminal of its own, and what it showed."""

    def __init__(self, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], dict(env, PS1=PROMPT))
        self.shown = b""

    def type(self, keys):
        os.write(self.fd, keys)

    def wait_for(self, pattern, since=0):
        """Reads what the terminal shows until PATTERN turns up after SINCE;
        the match."""
        deadline = time.monotonic() + PATIENCE
        while True:
            found = re.compile(pattern).search(self.shown, since)
            if found:
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"{pattern!r} never shown: {self.shown[since:]!r}")
            if select.select([self.fd], [], [], 1)[0]:
                self.shown += os.read(self.fd, 65536)

    def close(self):
        # A job left stopped by a failure would keep the shell from exiting.
        signal_session(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


class HostTerminal(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="animux-host-terminal-")
        self.dir = self.tmp.name
        self.clip = os.path.join(self.dir, "clip.avi")
        make_avi(self.clip, FRAMES // 25)
        self.terminal = Terminal(environment())

    def tearDown(self):
        self.terminal.close()
        self.tmp.cleanup()

    def job_states(self):
        """The states of the job's processes (the shell's own left out)."""
        return {process.command: process.state for process in job_processes(self.terminal.pid)
                if process.pid != self.terminal.pid}

    def wait_until_stopped(self):
        """The job's processes once each is stopped (a stop passed on may
        take a moment); what they were when the test gave up, otherwise."""
        deadline = time.monotonic() + PATIENCE
        while True:
            states = self.job_states()
            if set(states.values()) == {"T"} or time.monotonic() > deadline:
                return states
            time.sleep(0.01)

    def test_ctrl_z_suspends_the_whole_job_and_ctrl_c_stops_it_once(self):
        out = os.path.join(self.dir, "out.gif")
        terminal = self.terminal
        terminal.type(f"{LAUNCHER} gif -o {out} {self.clip}\n".encode())
        progress = rb"animux: \d+ frames, "
        since = terminal.wait_for(progress).end()
        terminal.type(b"\x1a")
        since = terminal.wait_for(rb"Stopped", since).end()
        states = self.wait_until_stopped()
        self.assertTrue([command for command in states if command.split()[0].endswith("animux-host.exe")], states)
        self.assertEqual(set(states.values()), {"T"}, states)
        terminal.type(b"fg\n")
        since = terminal.wait_for(progress, since).end()
        terminal.type(b"\x03")
        since = terminal.wait_for(PROMPT.encode(), since).end()
        terminal.type(b"echo status=$?\n")
        self.assertEqual(terminal.wait_for(rb"status=(\d+)", since).group(1), b"130", terminal.shown)
        self.assertIn(b"interrupted", terminal.shown)
        self.assertLess(0, decoded_frames(out))
        self.assertLess(decoded_frames(out), FRAMES)
        self.assertEqual([name for name in os.listdir(self.dir) if name.startswith(".animux-")], [])
        self.assertEqual(self.job_states(), {})


if __name__ == "__main__":
    unittest.main()
