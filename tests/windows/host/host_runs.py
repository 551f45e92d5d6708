"""How the host tests run ./animux under Wine, each run bounded as a test's
is (a user's is not), and read what it made.
    TEST.py SOURCE_DIR BUILD_DIR WINEARCH"""
import collections
import os
import signal
import subprocess
import sys

ROOT, BUILD, ARCH = sys.argv[1:4]
del sys.argv[1:4]
LAUNCHER = os.path.join(ROOT, "animux")


def environment(build=BUILD, **extra):
    return dict(os.environ, ANIMUX_BUILD=build, ANIMUX_WINEARCH=ARCH, ANIMUX_WINE_TIMEOUT="300", **extra)


def animux(*args, build=BUILD, env=None, launcher=LAUNCHER, **kwargs):
    return subprocess.run([launcher, *args], env=env or environment(build), capture_output=True, timeout=600,
                          **kwargs)


def start(*args):
    """The command in a process group of its own, as a terminal's job, with
    the stop signals a terminal's job has (a test started in the background
    by a shell would pass on SIGINT ignored)."""
    def as_a_terminals_job():
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, signal.SIG_DFL)
    return subprocess.Popen([LAUNCHER, *args], env=environment(), stderr=subprocess.PIPE, start_new_session=True,
                            preexec_fn=as_a_terminals_job)


def decoded_frames(path):
    run = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames",
                          "-of", "csv=p=0", path], capture_output=True, text=True)
    return int(run.stdout) if run.returncode == 0 and run.stdout.strip().isdigit() else 0


def make_avi(path, seconds, size="320x240"):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25", "-t",
                    str(seconds), "-c:v", "rawvideo", "-pix_fmt", "bgra", path], check=True)


def make_gif_frames(folder, count):
    """Single-image GIF files f1.gif... made by ffmpeg; their paths."""
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=48x32:rate=25", "-frames:v",
                    str(count), "-c:v", "gif", "-gifimage", "1", "-f", "image2", os.path.join(folder, "f%d.gif")],
                   check=True)
    return [os.path.join(folder, f"f{i}.gif") for i in range(1, count + 1)]


Process = collections.namedtuple("Process", "pid group state command")


def session_processes(session):
    """The processes of a session still running (zombies have ended)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:  # ended in between
            continue
        if int(fields[3]) == session and fields[0] != "Z":
            found.append(Process(int(pid), int(fields[2]), fields[0], command))
    return found


def job_processes(session):
    """The session's processes but Wine's own services, which the first
    program of a prefix starts and which leave the session in their own
    time."""
    return [process for process in session_processes(session) if not process.command.startswith("C:\\windows\\")]


def signal_session(session, number):
    """Signals every process group of the session: the launcher keeps Wine
    in a group of its own, which a signal to the job's group never reaches."""
    for group in {process.group for process in session_processes(session)}:
        try:
            os.killpg(group, number)
        except ProcessLookupError:  # ended in between
            pass
