"""End to end: a run killed at any moment loses no data, and the next run
ends as one uninterrupted run would have; a run ended by SIGTERM at the
prompt, or going on after a SIGHUP there, leaves the terminal as it found it.

POSIX only: kills by POSIX signals and a POSIX terminal's hang-up."""
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import time
import unittest

import vtharness
from vtharness import HIT_ANY_KEY, PROMPT, VORTELAN, Pane, clean_env, list_of, scratch

KILLS = 20
# Tries of each kill: a run quicker than the estimate may end before it.
TRIES = 5
DATA_BYTES = 30 * 1024 * 1024


def big_data(rng):
    """Lines of 60 to 230 bytes with blanks to trim and blank lines."""
    parts = []
    size = 0
    i = 0
    while size < DATA_BYTES:
        line = b"  %d.5 %d.25 -%d.125 %s  \r\n" % (i, i * 7 % 1000, i % 97,
                                                  b"x" * rng.randrange(40, 200))
        if i % 5 == 0:
            line += b"\r\n"
        parts.append(line)
        size += len(line)
        i += 1
    return b"".join(parts)


def group_running(pgid):
    """Whether a process of the group is alive still (a zombie writes nothing)."""
    if not os.path.isdir("/proc/self"):
        time.sleep(0.1)  # no process table to look at: give the kill a moment
        return False
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == pgid and fields[0] != "Z":
            return True
    return False


class KillTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.seed = int(os.environ.get("VT_CRASH_SEED", random.SystemRandom().randrange(1 << 32)))
        print("crash safety: seed %d (VT_CRASH_SEED=%d repeats it)" % (self.seed, self.seed))
        self.rng = random.Random(self.seed)
        self.data = big_data(self.rng)
        self.list = list_of(self.data)

    def start(self):
        """A fresh input and no backup, then the run in a process group of its
        own, so that a kill takes the interpreter with it, as a crash would.
        The run and when it started."""
        self.dir.write("DATA.TXT", self.data)
        if self.dir.exists("DATA.BAK"):
            os.remove(self.dir.join("DATA.BAK"))
        began = time.monotonic()
        return subprocess.Popen([VORTELAN, "DATA.TXT"], cwd=self.dir.path,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=clean_env(),
                                start_new_session=True), began

    def kill_after(self, delay):
        """A run killed `delay` seconds after its start: whether it was still
        running then."""
        p, began = self.start()
        time.sleep(max(0.0, began + delay - time.monotonic()))
        running = p.poll() is None
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait(timeout=60)
        # The interpreter may be finishing a system call; only then is
        # what it left on the disk final.
        end = time.monotonic() + 10
        while group_running(p.pid) and time.monotonic() < end:
            time.sleep(0.005)
        return running

    def read(self, name):
        return self.dir.read(name) if self.dir.exists(name) else None

    def moment(self, input_bytes, backup):
        """Where the run was when it died, from what it left."""
        if input_bytes == self.list:
            return "after the rewrite"
        if input_bytes != self.data:
            return "during the rewrite"
        if backup is None or backup == b"":
            return "before the copy"
        if backup != self.data:
            return "during the copy"
        return "after the copy"

    def test_kills_at_random_moments_lose_nothing(self):
        # The clean run's time, from the program's start (not the writing
        # of its input) to its end.
        p, began = self.start()
        self.assertEqual(p.wait(timeout=120), 0)
        clean = time.monotonic() - began
        self.assertEqual(self.read("DATA.TXT"), self.list)
        self.assertEqual(self.read("DATA.BAK"), self.data)

        # One kill in each twentieth of the run: before the copy, during it,
        # between it and the rewrite, and during the rewrite. A run that has
        # ended by then was quicker than the estimate (runs vary by a third
        # on a loaded machine), which shrinks below that delay before the
        # kill is tried again.
        moments = {}
        survived = 0
        landed = []
        tries = 0
        for i in range(KILLS):
            for _ in range(TRIES):
                delay = (i + self.rng.random()) * clean / KILLS
                tries += 1
                if self.kill_after(delay):
                    landed.append(delay)
                    break
                clean = min(clean, 0.8 * delay)
            else:
                continue
            input_bytes = self.read("DATA.TXT")
            backup = self.read("DATA.BAK")
            where = self.moment(input_bytes, backup)
            with self.subTest(delay=delay, moment=where):
                self.assertTrue(input_bytes == self.data or backup == self.data,
                                "killed %s after %.3f s: input of %s bytes, backup of %s bytes" %
                                (where, delay, input_bytes and len(input_bytes),
                                 backup and len(backup)))
                if input_bytes != self.data:
                    # The input holds the list as far as it got, nothing else.
                    self.assertEqual(input_bytes, self.list[:len(input_bytes)])
                # The same command again ends as one uninterrupted run: the
                # list in the input, the data in the backup, no journal (a
                # run that had finished, its journal gone or marked done, is
                # not converted again; one killed while its journal records
                # the cut is finished).
                journal = self.read("DATA.VTJ") or b""
                finished = input_bytes == self.list and b"state cut\r\n" not in journal
                again = subprocess.run([VORTELAN, "DATA.TXT"], cwd=self.dir.path,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, env=clean_env(), timeout=120)
                self.assertEqual(again.returncode, 58 if finished else 0)
                self.assertEqual(self.read("DATA.TXT"), self.list)
                self.assertEqual(self.read("DATA.BAK"), self.data)
                self.assertFalse(self.dir.exists("DATA.VTJ"))
                survived += 1
            moments[where] = moments.get(where, 0) + 1
        print("crash safety: run %.3f s; %d of %d kills in the run (%d tries), %d survived; %s" %
              (clean, len(landed), KILLS, tries, survived,
               ", ".join("%s %d" % kv for kv in sorted(moments.items()))))
        self.assertEqual(len(landed), KILLS, "kills after the run had ended")


def modes(stty_text):
    return set(stty_text.replace(";", " ").split())


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class SignalAtThePromptTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        os.mkdir(self.dir.join("work"))
        os.mkdir(self.dir.join("out"))

    def start(self):
        """The program in a pane, giving its pid; `stty -a` runs in the same
        pane once the program has gone."""
        pid_file = self.dir.join("out/pid")
        stty_file = self.dir.join("out/stty")
        # The inner shell gives its pid and becomes the program.
        run_program = "echo $$ > %s; exec %s" % (shlex.quote(pid_file), shlex.quote(VORTELAN))
        return Pane("sh -c %s; stty -a > %s.new; mv %s.new %s" % (
            shlex.quote(run_program), shlex.quote(stty_file), shlex.quote(stty_file),
            shlex.quote(stty_file)), self.dir.join("work"))

    def test_the_terminal_is_back_in_its_normal_mode(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                for name in ("out/pid", "out/stty"):
                    if self.dir.exists(name):
                        os.remove(self.dir.join(name))
                pane = self.start()
                try:
                    pane.wait_for(re.escape(PROMPT.rstrip()))
                    pane.keys("DAT")
                    pane.wait_for(re.escape(PROMPT + "DAT"))
                    # The key wait has the terminal in raw mode: that is what
                    # the signal must undo.
                    during = subprocess.run(["stty", "-a", "-F", pane.tty()],
                                            stdout=subprocess.PIPE, text=True).stdout
                    self.assertTrue({"-icanon", "-echo"} <= modes(during), during)
                    with open(self.dir.join("out/pid")) as f:
                        os.kill(int(f.read()), sig)
                    if sig == signal.SIGHUP:
                        # A hang-up lets the run go on: the answer is
                        # finished, the run fails for want of the file, and
                        # its key prompt takes a key.
                        pane.keys("A.TXT", "Enter")
                        pane.wait_for(re.escape(HIT_ANY_KEY))
                        pane.keys("x")
                    pane.wait_until(lambda: self.dir.exists("out/stty"), "stty -a")
                    after = modes(self.dir.read("out/stty").decode())
                    self.assertTrue({"icanon", "echo"} <= after, after)
                    self.assertEqual(os.listdir(self.dir.join("work")), [])
                finally:
                    pane.close()


if __name__ == "__main__":
    vtharness.main()
