#!/usr/bin/python3
"""./animux never loses the file that was there: the filters write a
temporary file beside the output, which replaces it only when the job made
something, written only through its handle. A full disk keeps the old file
and says so, naming it; a killed program leaves no temporary; SIGINT,
SIGTERM and SIGHUP, to the launcher or to the whole job as a terminal sends
them, finish a shorter file and leave no process; a replaced file keeps its
mode; "-" (standard output) and a pipe get the file in place; any name the file
system takes works; two exports to one
name leave one whole file; a user's run has no time limit.
    host_output_test.py SOURCE_DIR BUILD_DIR WINEARCH"""
import os
import re
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from host_runs import (animux, decoded_frames, environment, job_processes, make_avi, make_gif_frames, signal_session,
                       start)

FRAMES_PER_LONG_CLIP = 2500
# A video job's progress line in a log: what a job of frames shows, with the
# percentage and time left its length gives.
VIDEO_PROGRESS = rb"^animux: \d+ frames?, \d+\.\d s, \d+%, \d+ s left, \d+\.\d frames/s\n$"
# The stops a job is given, and the exit status each makes.
STOPS = (("SIGINT", signal.SIGINT, 130), ("SIGTERM", signal.SIGTERM, 143), ("SIGHUP", signal.SIGHUP, 129))


class HostOutput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="animux-host-output-")
        cls.dir = cls.tmp.name
        cls.frames = make_gif_frames(cls.dir, 4)
        cls.clip = os.path.join(cls.dir, "clip.avi")
        make_avi(cls.clip, 4, "160x120")
        # Long enough that a job is still running a second after it starts.
        cls.long = os.path.join(cls.dir, "long.avi")
        make_avi(cls.long, FRAMES_PER_LONG_CLIP // 25)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def folder(self, name):
        path = os.path.join(self.dir, name)
        os.makedirs(path, exist_ok=True)
        return path

    def assertNoTemporaries(self, folder):
        self.assertEqual([name for name in os.listdir(folder) if name.startswith(".animux-")], [])

    def writing(self, folder):
        for name in os.listdir(folder):
            try:
                if name.startswith(".animux-") and os.path.getsize(os.path.join(folder, name)) > 0:
                    return True
            except FileNotFoundError:  # renamed in between
                pass
        return False

    def hold_once_writing(self, job, folder):
        """Lets the job run in steps of a few milliseconds until its temporary
        file has bytes, and leaves it stopped there: a fast machine makes the
        whole clip in well under a second, faster than any poll could catch
        it running."""
        deadline = time.monotonic() + 120
        signal_session(job.pid, signal.SIGSTOP)
        while not self.writing(folder):
            self.assertIsNone(job.poll(), "the job ended before it wrote")
            self.assertLess(time.monotonic(), deadline, "the job wrote nothing")
            signal_session(job.pid, signal.SIGCONT)
            time.sleep(0.003)
            signal_session(job.pid, signal.SIGSTOP)

    def resume_with_a_progress_line(self, job):
        """Resumes a held job a log's progress interval (a second) after it
        was held, so that its next poll writes a progress line; that line."""
        time.sleep(1.5)
        signal_session(job.pid, signal.SIGCONT)
        return job.stderr.readline()

    def test_a_full_disk_keeps_the_old_file(self):
        small = self.folder("small")
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=128k", "tmpfs", small]).returncode != 0:
            self.skipTest("cannot mount a small file system here")
        try:
            for command, inputs in (("gif", [self.long]), ("flc", [self.clip])):
                with self.subTest(command=command):
                    out = os.path.join(small, "old." + command)
                    with open(out, "wb") as f:
                        f.write(b"the old file")
                    run = animux(command, "--quiet", "-o", out, *inputs)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertIn(f"cannot write {out}: the disk is full\n".encode(), run.stderr)
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), b"the old file")
                    self.assertNoTemporaries(small)
        finally:
            subprocess.run(["umount", small], check=True)

    def stop_finishes_a_shorter_file(self, cases, send):
        for name, number, code in cases:
            for command in ("flc", "gif"):
                with self.subTest(signal=name, command=command):
                    # A folder of its own: a temporary left by one case is
                    # that case's fault alone.
                    folder = tempfile.mkdtemp(prefix=f"stopped-{send.__name__}-{name}-{command}-", dir=self.dir)
                    out = os.path.join(folder, "stopped." + command)
                    job = start(command, "-o", out, self.long)
                    # Once it runs steadily (a signal to a Wine process whose
                    # threads are still starting may crash Wine), held again
                    # so that it cannot end first, and resumed at once: a
                    # SIGINT just after a resumption (fg) crashed Wine in one
                    # stop in two when the system picked the thread for it.
                    self.hold_once_writing(job, folder)
                    self.resume_with_a_progress_line(job)
                    signal_session(job.pid, signal.SIGSTOP)
                    send(job.pid, number)
                    signal_session(job.pid, signal.SIGCONT)
                    rest = job.communicate(timeout=300)[1]
                    self.assertEqual(job.returncode, code, rest)
                    self.assertIn(b"interrupted", rest)
                    frames = decoded_frames(out)
                    self.assertGreater(frames, 0, rest)
                    self.assertLess(frames, FRAMES_PER_LONG_CLIP, "the job was not stopped early")
                    self.assertNoTemporaries(folder)
                    self.assertEqual(job_processes(job.pid), [])

    def test_a_stop_to_the_launcher_finishes_a_shorter_file(self):
        self.stop_finishes_a_shorter_file(STOPS[:2], os.kill)

    def test_a_stop_to_the_whole_job_finishes_a_shorter_file(self):
        # As a terminal's Ctrl-C, its closing or a kill of the job sends it:
        # to every process of the job at once. 64-bit Wine, given several
        # SIGINTs at once, now and then crashed (exit 139) before the host
        # saw any; SIGTERM and SIGHUP end Wine at once, the file unfinished.
        self.stop_finishes_a_shorter_file(STOPS, os.killpg)

    def held_job_over_an_old_file(self, name, command):
        """A job of the long clip replacing "the old file" in a folder of its
        own, held once writing; the folder, the output and the job."""
        folder = self.folder(name)
        out = os.path.join(folder, "out." + command)
        with open(out, "wb") as f:
            f.write(b"the old file")
        job = start(command, "--quiet", "-o", out, self.long)
        self.hold_once_writing(job, folder)
        return folder, out, job

    def test_a_temporary_moved_away_lets_no_other_file_in(self):
        # The filters write the temporary through its handle, and the commit
        # puts in place only a file that is still that one: one who may write
        # the folder, moving the temporary away and planting another under
        # its name, gets neither the output nor the planted file in place.
        for command, frames in (("flc", FRAMES_PER_LONG_CLIP + 1), ("gif", FRAMES_PER_LONG_CLIP)):
            with self.subTest(command=command):
                folder, out, job = self.held_job_over_an_old_file(f"moved-{command}", command)
                [temporary] = [name for name in os.listdir(folder) if name.startswith(".animux-")]
                planted = os.path.join(folder, temporary)
                os.rename(planted, os.path.join(folder, "moved-away"))
                with open(planted, "wb") as f:
                    f.write(b"planted")
                signal_session(job.pid, signal.SIGCONT)
                rest = job.communicate(timeout=300)[1]
                self.assertEqual(job.returncode, 0, rest)
                self.assertEqual(decoded_frames(out), frames, rest)
                with open(planted, "rb") as f:
                    self.assertEqual(f.read(), b"planted")

    def host_program(self, job):
        """The Windows program's own process in the job's session, under the
        launcher and its wrappers."""
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    session = int(f.read().rsplit(")", 1)[1].split()[3])
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    program = f.read().split(b"\0")[0]
            except (FileNotFoundError, ProcessLookupError, IndexError):
                continue
            if session == job.pid and program.endswith(b"animux-host.exe"):
                return int(pid)
        self.fail("no animux-host.exe in the job")

    def test_a_killed_job_leaves_the_old_file_no_temporary_and_no_process(self):
        # The temporary goes with the program's last handle, however it
        # ends: a SIGKILL to the program itself, past the launcher and any
        # handler, included. A SIGKILL to the running job (kill -9 %1) ends
        # the program too, though it runs in a group of its own. (Killed while
        # held, the program's group would be orphaned with stopped members,
        # which the system ends with a SIGHUP anyway.)
        kills = (("program", lambda job: os.kill(self.host_program(job), signal.SIGKILL)),
                 ("job", lambda job: os.killpg(job.pid, signal.SIGKILL)))
        for command in ("flc", "gif"):
            for whom, kill in kills:
                with self.subTest(command=command, killed=whom):
                    folder, out, job = self.held_job_over_an_old_file(f"killed-{whom}-{command}", command)
                    signal_session(job.pid, signal.SIGCONT)
                    kill(job)
                    rest = job.communicate(timeout=300)[1]
                    self.assertNotEqual(job.returncode, 0, rest)
                    # The system closes a killed program's files once it sees
                    # it gone, which may be after the launcher has ended.
                    deadline = time.monotonic() + 60
                    while job_processes(job.pid) or any(n.startswith(".animux-") for n in os.listdir(folder)):
                        self.assertLess(time.monotonic(), deadline, (job_processes(job.pid), os.listdir(folder)))
                        time.sleep(0.05)
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), b"the old file")

    def test_a_replaced_file_keeps_its_mode(self):
        for mode in (0o600, 0o640, 0o755):
            with self.subTest(mode=oct(mode)):
                out = os.path.join(self.dir, f"mode-{mode:o}.gif")
                with open(out, "wb") as f:
                    f.write(b"old")
                os.chmod(out, mode)
                run = animux("gif", "--quiet", "-o", out, *self.frames)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), mode)
                self.assertEqual(decoded_frames(out), 4)

    def test_standard_output_and_a_pipe_are_written_in_place(self):
        folder = self.folder("in-place")
        pipe = os.path.join(folder, "pipe")
        os.mkfifo(pipe)
        for command, inputs, frames in (("gif", self.frames, 4), ("flc", [self.clip], 101)):
            for target in ("-", pipe):
                with self.subTest(command=command, target=target):
                    written = os.path.join(self.dir, f"in-place.{command}")
                    if target == "-":
                        run = animux(command, "--quiet", "-o", "-", *inputs, cwd=folder)
                        self.assertIn(b"wrote standard output", run.stderr)
                        with open(written, "wb") as f:
                            f.write(run.stdout)
                    else:
                        with open(written, "wb") as f:
                            reader = subprocess.Popen(["cat", pipe], stdout=f)
                            try:
                                run = animux(command, "--quiet", "-o", pipe, *inputs)
                                self.assertTrue(stat.S_ISFIFO(os.stat(pipe).st_mode), "the pipe was replaced")
                                reader.wait(timeout=60)
                            finally:
                                reader.kill()
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(decoded_frames(written), frames)  # ffmpeg adds the FLC's ring frame
                    self.assertEqual(os.listdir(folder), ["pipe"])

    def test_any_name_the_file_system_takes(self):
        # Outside the code page, in the name and in the folder's.
        for name, inputs in (("out 日本.flc", [self.clip]), ("日本/out.flc", [self.clip]),
                             ("日本/out 日本.gif", self.frames)):
            with self.subTest(name=name):
                out = os.path.join(self.dir, name)
                os.makedirs(os.path.dirname(out), exist_ok=True)
                run = animux(name[-3:], "--quiet", "-o", out, *inputs)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertGreater(decoded_frames(out), 0)
                self.assertNoTemporaries(os.path.dirname(out))

    def test_a_missing_directory_is_named(self):
        for command, inputs in (("gif", self.frames), ("flc", [self.clip])):
            with self.subTest(command=command):
                out = os.path.join(self.dir, "missing", "out." + command)
                run = animux(command, "--quiet", "-o", out, *inputs)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stderr, f"animux: cannot write {out}: the directory does not exist\n".encode())

    def test_two_exports_to_one_name_leave_one_whole_file(self):
        folder = self.folder("two")
        out = os.path.join(folder, "shared.flc")
        first = start("flc", "-o", out, self.long)
        # The first is held, writing, while the second runs, so that they
        # overlap.
        self.hold_once_writing(first, folder)
        try:
            second = animux("flc", "--quiet", "-o", out, self.clip)
        finally:
            line = self.resume_with_a_progress_line(first)
        rest = first.communicate(timeout=300)[1]
        # Into a log, progress is whole lines, with the percentage the
        # duration gives.
        self.assertRegex(line, VIDEO_PROGRESS)
        self.assertNotIn(b"\r", line + rest)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(first.returncode, 0, rest)
        # The last to finish replaced the other's file with its own, whole.
        self.assertEqual(decoded_frames(out), FRAMES_PER_LONG_CLIP + 1)
        self.assertNoTemporaries(folder)

    def test_a_gif_of_a_video_shows_its_progress_and_frames(self):
        folder = self.folder("progress")
        out = os.path.join(folder, "progress.gif")
        first = start("gif", "-o", out, self.long)
        self.hold_once_writing(first, folder)
        line = self.resume_with_a_progress_line(first)
        os.killpg(first.pid, signal.SIGINT)
        rest = first.communicate(timeout=300)[1]
        self.assertRegex(line, VIDEO_PROGRESS)
        self.assertEqual(first.returncode, 130, rest)
        written = int(re.search(rb"wrote .* \((\d+) frames\)\n$", rest).group(1))
        self.assertEqual(written, decoded_frames(out))

    def test_a_users_run_has_no_time_limit(self):
        # A `timeout` that notes each run it bounds: a run is bounded only
        # when the caller asks for it.
        shims = self.folder("shims")
        calls = os.path.join(shims, "calls")
        with open(os.path.join(shims, "timeout"), "w") as f:
            f.write(f"#!/bin/sh\necho \"$*\" >> '{calls}'\nexec /usr/bin/timeout \"$@\"\n")
        os.chmod(os.path.join(shims, "timeout"), 0o755)
        path = shims + os.pathsep + os.environ["PATH"]
        user = {key: value for key, value in environment(PATH=path).items() if key != "ANIMUX_WINE_TIMEOUT"}
        out = os.path.join(self.dir, "unbounded.gif")
        for bound, bounded in ((None, False), ("300", True)):
            with self.subTest(bound=bound):
                if os.path.exists(calls):
                    os.remove(calls)
                run = animux("gif", "--quiet", "-o", out, *self.frames,
                             env=dict(user, ANIMUX_WINE_TIMEOUT=bound) if bound else user)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(decoded_frames(out), 4)
                self.assertEqual(os.path.exists(calls), bounded)

if __name__ == "__main__":
    unittest.main()
