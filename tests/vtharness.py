"""Shared helpers for the end-to-end and terminal tests: the built programs,
scratch folders (for data in TMPDIR, for programs in the build tree), runs
with a clean environment, the patterns of the run's own texts, the list a
data file becomes, how long to wait on this machine, and a tmux pane to
drive the program with real keys."""
import os
import re
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.environ.get("VORTELAN_SOURCE", ROOT)
# Absolute, so that runs in other folders find them.
VORTELAN = os.path.abspath(os.environ.get("VORTELAN", os.path.join(ROOT, "build", "vortelan")))
VTCOMMAND = os.path.abspath(os.environ.get("VTCOMMAND", os.path.join(ROOT, "build", "vtcommand")))
BUILD = os.path.dirname(VORTELAN)
# What starts the programs: nothing for the host's own, or an emulator
# such as Wine for a cross-built Windows program.
LAUNCHER = shlex.split(os.environ.get("VORTELAN_LAUNCHER", ""))
WINDOWS = VORTELAN.endswith(".exe")
# Under an emulator that sets COMSPEC itself, a run with a COMSPEC of its
# own goes through this program, which sets it (tests/set_env_win32.cpp).
VTSETENV = os.environ.get("VTSETENV")
# Windows: holds a file open as a program that shares nothing does
# (tests/hold_file_win32.cpp).
VTHOLD = os.environ.get("VTHOLD")
# Scratch data goes in TMPDIR (else /tmp); the programs a test writes or
# copies and then runs go in the build tree, as TMPDIR may be on a mount
# that runs no programs (/tmp mounted noexec).
TEMP = os.environ.get("TMPDIR") or "/tmp"
PROGRAMS = os.path.join(BUILD, "test-programs")


def _time_factor():
    """How many times longer than on an idle machine a wait may take here:
    VT_TIME_FACTOR when set, else the load per processor (at least 1), and
    three times that under an emulator, whose console falls behind the keys."""
    given = os.environ.get("VT_TIME_FACTOR")
    if given:
        return max(1.0, float(given))
    try:
        load = os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        load = 1.0
    return max(1.0, load) * (3.0 if LAUNCHER else 1.0)


TIME_FACTOR = _time_factor()


def patience(seconds):
    """`seconds` on an idle machine, as a timeout on this one."""
    return seconds * TIME_FACTOR


PROMPT = "Enter input ASCII data filename: "
HIT_ANY_KEY = "Hit any key to return to system"
# The segment and offset of a report, as four hex digits each.
PLACE = "[0-9A-F]{4}:[0-9A-F]{4}"
# The title box the run shows first, in CP437.
TITLE_BOX = [
    b"\xda" + b"\xc4" * 41 + b"\xbf",
    b"\xb3" + b" V O R T E L A N  v1.0".ljust(41) + b"\xb3",
    b"\xb3 ASCII data\xafAutoLISP list format utility \xb3",
    b"\xb3" + b" (c) 2026 The VORTELAN team".ljust(41) + b"\xb3",
    b"\xb3" + b" Keeps a .BAK copy of every file".ljust(41) + b"\xb3",
    b"\xc0" + b"\xc4" * 41 + b"\xd9",
]
TITLE = b"\r\n\r\n" + b"".join(line + b"\r\n" for line in TITLE_BOX) + b"\r\n"


def progress(count):
    """The progress messages of a run of `count` lines."""
    return b"".join(b"Line number %d processed...\r\n" % n for n in range(1, count + 1))


def summary(count):
    """The last message of a run of `count` lines."""
    return b"\r\nFINISHED -- %d lines processed\r\n" % count


def interpreter_args(command):
    """The arguments that hand an interpreter "/C command". A Windows program
    reads its command line as one text: handed as words, the command arrives
    unquoted, as an interpreter is handed it."""
    return ["/C"] + (command.split(" ") if WINDOWS else [command])


class Scratch:
    """A short-named scratch folder (absolute names are limited in length):
    for data in TEMP, or with `programs` in PROGRAMS, for programs to run."""

    def __init__(self, programs=False):
        root = PROGRAMS if programs else TEMP
        os.makedirs(root, exist_ok=True)
        self.path = tempfile.mkdtemp(prefix="vt", dir=root)

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def join(self, *parts):
        return os.path.join(self.path, *parts)

    def write(self, name, data):
        full = self.join(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return full

    def read(self, name):
        with open(self.join(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(self.join(name))

    def names(self):
        return sorted(os.listdir(self.path))


def scratch(test, programs=False):
    """A scratch folder that goes when `test` (a TestCase) ends; with
    `programs`, one for programs to run."""
    folder = Scratch(programs)
    test.addCleanup(folder.close)
    return folder


class HeldInterpreter:
    """A COMSPEC stand-in that says it has started and waits at a gate
    before it runs our interpreter: a run that uses it is held there, past
    its lock and its claim and before its copy. `before` is shell text it
    runs first (a trap, say). Its two pipes, `ready` and `gate`, are in
    `folder` (POSIX only); opened for reading and writing, each opens
    without waiting for the other side."""

    def __init__(self, test, folder, before=b""):
        self.test, self.folder = test, folder
        os.mkfifo(folder.join("ready"))
        os.mkfifo(folder.join("gate"))
        self.path = scratch(test, programs=True).write(
            "hold.sh", b"#!/bin/sh\n%secho started > %s\nread go < %s\nexec %s \"$@\"\n" % (
                before, folder.join("ready").encode(), folder.join("gate").encode(),
                VTCOMMAND.encode()))
        os.chmod(self.path, 0o755)

    def wait_started(self, run):
        """Until the interpreter of `run` (a Popen) says it started. A run
        that ends before, or never gets there, fails the test at once with
        what it wrote, rather than leave it waiting on the pipe."""
        ready = os.open(self.folder.join("ready"), os.O_RDWR)
        try:
            deadline = time.monotonic() + patience(60)
            while not select.select([ready], [], [], 0.05)[0]:
                if run.poll() is not None:
                    out, err = run.communicate()
                    self.test.fail("the run ended before its interpreter started: exit %d\n"
                                   "%r\n%r" % (run.returncode, out, err))
                if time.monotonic() > deadline:
                    self.test.fail("the run's interpreter never started")
            self.test.assertEqual(os.read(ready, 100), b"started\n")
        finally:
            os.close(ready)

    def let_go(self, run, seconds=60):
        """Lets the interpreter go on and waits for the end of `run`: its
        standard output and error."""
        gate = os.open(self.folder.join("gate"), os.O_RDWR)
        try:
            os.write(gate, b"go\n")
            return run.communicate(timeout=patience(seconds))
        finally:
            os.close(gate)


def clean_env(extra=None):
    """This environment without the two variables the program reads
    (COMSPEC, NO87), then `extra` over it."""
    env = {k: v for k, v in os.environ.items() if k not in ("COMSPEC", "NO87")}
    env.update(extra or {})
    return env


def windows_path(host_path):
    """The name of a host file as Wine's Windows programs see it (drive Z: is /)."""
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


def shown(r):
    """A finished run's exit status, standard output and standard error, for
    a failure's message: under Wine its standard error is Wine's too."""
    return "exit status %s\nstandard output: %r\nstandard error: %s" % (
        r.returncode, r.stdout, (r.stderr or b"").decode("utf-8", "replace"))


def launch(argv, env=None):
    """The one way the scripts start a built program (or, on Windows, the
    host's cmd.exe): the host command line for `argv`, with the launcher
    in front, and the environment it runs in (the clean environment, `env`
    over it). Under an emulator that sets COMSPEC itself, a COMSPEC of the
    run's own goes through VTSETENV."""
    env = dict(env or {})
    argv = list(argv)
    if WINDOWS and "COMSPEC" in env:
        argv = [VTSETENV, "COMSPEC=" + env.pop("COMSPEC"), windows_path(argv[0])] + argv[1:]
    return LAUNCHER + argv, clean_env(env)


def run(args, cwd, stdin=b"", env=None, timeout=60, program=None):
    """Runs the program with redirected standard input and output; `env`
    goes over the clean environment. `timeout` is in seconds on an idle
    machine; a run that outlasts it fails with what it wrote."""
    argv, environment = launch([program or VORTELAN] + list(args), env)
    return _finished(argv, cwd=cwd, input=stdin, env=environment, timeout=timeout)


def run_cmd(words, cwd, env=None, timeout=60):
    """Windows: `cmd.exe /C` with `words` as its command line, joined by
    blanks as typed, in `cwd`; output and errors redirected."""
    argv, environment = launch(["cmd.exe", "/C"] + list(words), env)
    return _finished(argv, cwd=cwd, stdin=subprocess.DEVNULL, env=environment, timeout=timeout)


def _finished(argv, timeout, **kwargs):
    """subprocess.run with both outputs captured; `timeout` in seconds on an
    idle machine, and a run that outlasts it fails with what it wrote."""
    try:
        return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=patience(timeout), **kwargs)
    except subprocess.TimeoutExpired as e:
        raise AssertionError("%s did not end within %.0f s\nstandard output: %r\n"
                             "standard error: %s" % (
                                 argv, e.timeout, e.stdout,
                                 (e.stderr or b"").decode("utf-8", "replace"))) from None


def report_re(message=None, after=None, segment=None, reason=None):
    """The error report that ends a run's standard output, as bytes: group
    `message` (any message when None) and group `place`, in `segment` when
    given (four hex digits), then group `reason` (without its CR LF), the
    line that says why, where the step gave one; when `reason` is given, the
    line must hold it. `after`, when given, must stand somewhere before it."""
    text = re.escape(message) if message is not None else b"[^\r\n]*"
    place = PLACE.encode() if segment is None else re.escape(segment) + b":[0-9A-F]{4}"
    why = (b"(?:(?P<reason>[^\r\n]*)\r\n)?" if reason is None else
           b"(?P<reason>[^\r\n]*" + re.escape(reason) + b"[^\r\n]*)\r\n")
    pattern = (b"\r\n(?P<message>" + text + b") in module VORTELAN at address (?P<place>" +
               place + b")\r\n" + why + b"$")
    if after is not None:
        pattern = re.escape(after) + b".*" + pattern
    return re.compile(pattern, re.S)


# The report as a row of the screen, message and place as groups.
REPORT_ROW = re.compile(r"^(?P<message>.*) in module VORTELAN at address (?P<place>" + PLACE +
                        r")\s*$", re.M)


# What only a POSIX host has or says, which a text for Windows users must
# not speak of: its signals, files that are no files, tools, folders and
# permission bits, and the drive letters it lacks (every drive is real on
# Windows).
POSIX_ONLY = [r"\bSIG[A-Z]+\b", r"\bFIFOs?\b", r"\bsockets?\b", r"\bblock devices?\b",
              r"\bsymbolic links?\b", r"\bsed\b", r"\bcp\b", r"\bchmod\b", r"\bumask\b",
              r"\bkill\b", r"\bsudo\b", r"\bapt(-get)?\b", r"\bman vortelan\b", r"\bprintf\b",
              r"\btmux\b", r"/dev/", r"\blibexec\b", r"\bpermission bits\b", r"\bPOSIX\b",
              r"\bLinux\b", r"\bUnix\b", r"\bUTF-8\b", r"\bD:"]


def posix_only_words(text):
    """The POSIX-only words of `text`, each with a little of its context."""
    words = " ".join(text.split())
    return ["%s: ...%s..." % (pattern, words[max(0, m.start() - 40):m.end() + 40])
            for pattern in POSIX_ONLY for m in re.finditer(pattern, words)]


def list_of(data):
    """The list a data file of CR LF lines becomes."""
    lines = [l.strip(b" ") for l in data.split(b"\r\n")[:-1]]
    lines = [l for l in lines if l]
    if not lines:
        return b" )\r\n"
    return b"'((" + b")\r\n  (".join(lines) + b")\r\n )\r\n"


def shell_words(*words):
    """One shell command line of `words`, each quoted."""
    return " ".join(shlex.quote(w) for w in words)


def pane_env(env=None):
    """The environment of a tmux pane: the clean one in a UTF-8 locale,
    whatever locale the tests run in (the screen is read as UTF-8), with
    /bin/sh as the shell, then `env` over it."""
    base = {k: v for k, v in clean_env().items()
            if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}
    base.update({"LANG": "C.UTF-8", "SHELL": "/bin/sh"})
    base.update(env or {})
    return base


class Pane:
    """A shell command run in a tmux pane of its own tmux server, with the
    pane's environment (pane_env) and `env` over it. The command's exit
    status shows on a row of its own when it ends (`exited`), unless
    `status` is false, when the command is the pane's own process (an
    interactive shell, say). The pane stays after the command, so what it
    left can still be read. The command runs under /bin/sh, whatever the
    user's login shell."""

    WAIT = patience(15.0)
    count = 0

    def __init__(self, command, cwd, width=80, height=25, env=None, status=True):
        Pane.count += 1
        self.socket = "vtpane%d_%d" % (os.getpid(), Pane.count)
        self.env = pane_env(env)
        self.folder = tempfile.mkdtemp(prefix="vtpane", dir=TEMP)
        self.conf = os.path.join(self.folder, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g remain-on-exit on\nset -g status off\nset -g default-shell /bin/sh\n")
        if status:
            command = "sh -c %s" % shlex.quote("%s; echo \"[exit $?]\"" % command)
        else:
            command = "exec " + command  # not a child of a shell that tmux starts
        try:
            self.tmux("new-session", "-d", "-s", "t", "-x", str(width), "-y", str(height), "-c",
                      cwd, command)
        except BaseException:
            self.close()
            raise

    @staticmethod
    def exited(status):
        """The row the command's exit status shows as."""
        return "[exit %d]" % status

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", self.conf] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True,
                              env=self.env).stdout.decode("utf-8", "replace")

    def screen(self, joined=False, history=False):
        """The visible rows as one text; `joined`: rows the terminal wrapped
        made one; `history`: with the rows scrolled off the top before them
        (tmux may also push the top row there while it settles the pane's
        size)."""
        args = ["capture-pane", "-p", "-t", "t"] + (["-J"] if joined else [])
        return self.tmux(*args + (["-S", "-"] if history else []))

    def rows(self, joined=False, history=False):
        return self.screen(joined, history).split("\n")

    def wait_until(self, done, what, timeout=None):
        deadline = time.monotonic() + (patience(timeout) if timeout else self.WAIT)
        while not done():
            if time.monotonic() > deadline:
                raise AssertionError("%s never happened; the screen shows:\n%s" %
                                     (what, self.screen(history=True)))
            time.sleep(0.02)

    def wait_for(self, pattern, joined=False, history=False, timeout=None):
        """The first match of `pattern` (a regular expression over rows, as
        with re.M) on the screen, once it shows within `timeout` seconds on
        an idle machine (WAIT by default, scaled already). Its `string` is
        the screen it was found on."""
        found = []

        def shows():
            found[:] = [re.search(pattern, self.screen(joined, history), re.M)]
            return found[0]

        self.wait_until(shows, "%r on the screen" % pattern, timeout)
        return found[0]

    def modes(self):
        """The terminal's modes as `stty -a` names them ("-echo", "icanon")."""
        out = subprocess.run(["stty", "-a", "-F", self.tty()], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout
        return set(out.replace(";", " ").split())

    def wait_modes(self, *modes, timeout=None):
        """Waits until the terminal is in all of `modes` (`stty -a` names,
        such as "-echo"): a program that has set the terminal for its keys
        is ready to take them."""
        self.wait_until(lambda: set(modes) <= self.modes(),
                        "the terminal in modes %s" % " ".join(modes), timeout)

    def wait_gone(self, pattern):
        self.wait_until(lambda: not re.search(pattern, self.screen(), re.M),
                        "%r going from the screen" % pattern)

    def wait_exit(self, status):
        """Waits for the command to end with `status`."""
        return self.wait_for("^" + re.escape(self.exited(status)) + r"\s*$")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def resize(self, width, height):
        """Resizes the window and waits until the program's terminal has the
        new size (tmux tells the program a little later than it redraws)."""
        self.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
        self.wait_until(lambda: subprocess.run(["stty", "size", "-F", self.tty()],
                                               stdout=subprocess.PIPE, text=True).stdout.split() ==
                        [str(height), str(width)], "the terminal's new size")

    def tty(self):
        return self.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()

    def shell_pid(self):
        """The pane's own process: the command when `status` was false."""
        return int(self.tmux("display-message", "-p", "-t", "t", "#{pane_pid}"))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        socket_dir = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"), "tmux-%d" % os.getuid())
        try:
            os.unlink(os.path.join(socket_dir, self.socket))
        except OSError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)


def pane(test, command, cwd, **kwargs):
    """A Pane that closes when `test` ends."""
    p = Pane(command, cwd, **kwargs)
    test.addCleanup(p.close)
    return p


PROFILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows_profile.txt")


def windows_profile():
    """What the Windows profile leaves out (tests/windows_profile.txt):
    name -> reason."""
    skipped = {}
    with open(PROFILE) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name, reason = line.split(None, 1)
                skipped[name] = reason.strip()
    return skipped


def shell_command(argv):
    """Shell text that starts `argv` through the launcher."""
    return shell_words(*launch(argv)[0])


def main():
    """Runs the script's tests, as unittest.main does; for the Windows
    build, the parts that the Windows profile names are skipped with its
    reason."""
    module = sys.modules["__main__"]
    script = os.path.splitext(os.path.basename(module.__file__))[0]
    if WINDOWS:
        for name, reason in windows_profile().items():
            parts = name.split(".")
            if parts[0] != script or len(parts) == 1:
                continue
            owner = module if len(parts) == 2 else getattr(module, parts[1])
            setattr(owner, parts[-1], unittest.skip(reason)(getattr(owner, parts[-1])))
    unittest.main(module=module)
