"""Terminal tests of what a real host does to a run: the window resized at
the prompt, the program stopped and continued from an interactive shell,
keys typed before the program started, terminals that cannot place the
cursor, and a redirected standard input with the screen a terminal.

POSIX only: POSIX terminal modes, job control and window-size signals."""
import errno
import os
import pty
import re
import select
import shlex
import shutil
import signal
import subprocess
import time
import unittest

import vtharness
from vtharness import PROMPT, VORTELAN, Pane, pane, scratch

DATA = b"1 2 3\r\n"
LIST = b"'((1 2 3)\r\n )\r\n"
WAIT = Pane.WAIT
BOX = ["\u250c" + "\u2500" * 41 + "\u2510", "\u2502 V O R T E L A N  v1.0"]
LABELS = r"^1 {7}2 {7}3 {7}4 {7}5 {7}6 {7}7 {7}8 {7}9 {7}10\s*$"


def answer_line(text):
    """The prompt's row, joined, showing exactly `text` as the answer."""
    return "^" + re.escape((PROMPT + text).rstrip()) + r"\s*$"


def waits_in_the_foreground(pid):
    """Whether process `pid` is asleep (waiting for a key, say) and its
    group is its terminal's foreground group."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    state, group, foreground = fields[0], int(fields[2]), int(fields[5])
    return state == "S" and group == foreground


def child_of(pid):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
        if out.split():
            return int(out.split()[0])
        time.sleep(0.05)
    raise AssertionError("no program started under the shell")


def open_gate(path):
    """Lets a shell waiting at `read < path` (a named pipe) go on, once it
    has opened the pipe."""
    deadline = time.monotonic() + WAIT
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError as e:  # ENXIO: nothing reads it yet
            if e.errno != errno.ENXIO or time.monotonic() > deadline:
                raise
            time.sleep(0.02)
    os.write(fd, b"go\n")
    os.close(fd)


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class HostTerminalTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("data.txt", DATA)

    def pane(self, command, width=80, height=25, status=True):
        return pane(self, command, self.dir.path, width=width, height=height,
                    env={"LANG": "C.UTF-8"}, status=status)

    def program_pane(self, width=80, height=25):
        return self.pane("echo top; %s" % shlex.quote(VORTELAN), width, height)

    def shell_pane(self):
        # An interactive shell with job control, knowing nothing of the user's setup.
        command = ("env -i HOME=%s PATH=%s TERM=screen LANG=C.UTF-8 PS1='$ ' bash --norc -i" %
                   (shlex.quote(self.dir.path), shlex.quote(os.environ.get("PATH", "/usr/bin:/bin"))))
        pane = self.pane(command, status=False)
        pane.wait_for(r"^\$")
        return pane

    def assert_converted(self):
        deadline = time.monotonic() + WAIT
        while self.dir.read("data.txt") != LIST and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.dir.read("data.txt"), LIST)
        self.assertEqual(self.dir.read("data.BAK"), DATA)

    def assert_title_box_whole(self, pane):
        rows = pane.screen(joined=True, history=True).splitlines()
        self.assertEqual(rows[0], "top", "\n".join(rows))
        for part in BOX:
            self.assertEqual(sum(row.startswith(part) for row in rows), 1, "\n".join(rows))

    def test_resize_lays_the_answer_out_again(self):
        pane = self.program_pane(80, 10)
        pane.wait_for(answer_line(""))
        pane.type("a" * 60)
        pane.wait_for(answer_line("a" * 60), joined=True)
        # Taller: the terminal brings rows back and the cursor moves down;
        # the edits land on the answer, not in the title box.
        pane.resize(80, 16)
        pane.keys("Home")
        pane.type("XY")
        pane.wait_for(answer_line("XY" + "a" * 58), joined=True)
        self.assert_title_box_whole(pane)
        # Narrower: the answer wraps at 40 as one line.
        pane.resize(40, 16)
        pane.keys("End")
        pane.type("b")
        pane.wait_for(answer_line("XY" + "a" * 58 + "b"), joined=True)
        # Esc leaves nothing of the old answer.
        pane.keys("Escape")
        screen = pane.wait_for(answer_line(""), joined=True).string
        self.assertNotIn("aaa", screen)
        # Wider again, then the answer is taken.
        pane.resize(100, 16)
        pane.type("data.txt")
        pane.wait_for(answer_line("data.txt"), joined=True)
        pane.keys("Enter")
        pane.wait_exit(0)
        self.assert_converted()
        self.assert_title_box_whole(pane)

    def test_resize_with_the_label_line_keeps_it_on_the_bottom_row(self):
        pane = self.program_pane(80, 12)
        pane.wait_for(answer_line(""))
        pane.keys("C-t")
        pane.wait_for(LABELS)
        pane.resize(80, 18)
        pane.type("data.txt")
        rows = pane.wait_for(answer_line("data.txt")).string.splitlines()
        self.assertRegex(rows[17], LABELS)
        self.assertEqual(sum(bool(re.match(LABELS, row)) for row in rows), 1, "\n".join(rows))
        pane.keys("Enter")
        pane.wait_exit(0)
        self.assert_converted()

    def test_stop_and_continue_at_the_prompt(self):
        pane = self.shell_pane()
        pane.type("stty -g >before; " + shlex.quote(VORTELAN))
        pane.keys("Enter")
        pane.wait_for(answer_line(""))
        program = child_of(pane.shell_pid())
        # Ctrl+Z at the prompt is a key: its glyph is entered.
        pane.type("dat")
        pane.keys("C-z")
        pane.wait_for(answer_line("dat\u2192"))
        pane.keys("BSpace")
        pane.wait_for(answer_line("dat"))
        os.kill(program, signal.SIGTSTP)
        pane.wait_for(r"Stopped")
        # The shell runs its next command in the modes the stop left.
        pane.type("stty -g >after; echo modes saved")
        pane.keys("Enter")
        pane.wait_for(r"^modes saved")
        self.assertEqual(self.dir.read("after"), self.dir.read("before"))
        pane.type("fg")
        pane.keys("Enter")
        # The prompt and the answer written again on a new row, and raw
        # again: keys act at once.
        again = r"^/\S*vortelan\s*\n" + re.escape(PROMPT)
        pane.wait_for(again + r"dat\s*$")
        pane.type("a.txt")
        pane.wait_for(again + r"data\.txt\s*$")
        pane.keys("Enter")
        pane.wait_for(r"FINISHED -- 1 lines processed")
        self.assert_converted()

    def test_stop_and_continue_at_the_key_prompt(self):
        pane = self.shell_pane()
        pane.type(shlex.quote(VORTELAN) + " ABC")
        pane.keys("Enter")
        pane.wait_for("Hit any key to return to system")
        program = child_of(pane.shell_pid())
        os.kill(program, signal.SIGTSTP)
        pane.wait_for(r"Stopped")
        pane.type("fg")
        pane.keys("Enter")
        pane.wait_for(r"^\$ fg\s*\n.*ABC")
        # Still waiting for its key, in the foreground: no prompt of the shell's.
        pane.wait_until(lambda: waits_in_the_foreground(program), "the key wait again")
        after_fg = re.compile(r"^/\S+ ABC *\n( *\n)?\$", re.M)  # the shell's prompt after the job
        self.assertNotRegex(pane.screen(), after_fg)
        pane.type("x")
        pane.wait_for(after_fg.pattern)
        pane.type("echo \"[exit $?]\"")
        pane.keys("Enter")
        pane.wait_for(r"^\[exit 5\]")

    def test_enter_typed_before_the_program_started(self):
        # The shell waits at a gate, so the keys are typed (and echoed by the
        # terminal) before the program starts.
        gate = self.dir.join("gate")
        os.mkfifo(gate)
        pane = self.shell_pane()
        pane.type("read go < gate; " + shlex.quote(VORTELAN))
        pane.keys("Enter")
        pane.type("data.txt")
        pane.keys("Enter")
        pane.wait_for(r"^data\.txt\s*$")
        open_gate(gate)
        pane.wait_for(r"FINISHED -- 1 lines processed")
        pane.wait_for(answer_line("data.txt"))
        self.assert_converted()

    def test_redirected_input_draws_where_the_screen_is(self):
        # The command line stays on the top row, and Ctrl+T's labels are on
        # the bottom row while the input is still being read.
        pane = self.pane("echo top; (printf 'dat\\024'; sleep 3600) | %s" % shlex.quote(VORTELAN))
        rows = pane.wait_for(LABELS).string.splitlines()
        self.assertEqual(rows[0], "top")
        self.assertRegex(rows[24], LABELS)
        self.assertTrue(any(re.match(answer_line("dat"), row) for row in rows), "\n".join(rows))


class NoAnswer:
    """The program on a pseudo-terminal that is read but never answers."""

    def __init__(self, cwd, term):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
        if term is not None:
            env["TERM"] = term
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execve(VORTELAN, [VORTELAN], env)
        self.out = b""
        self.status = None

    def read_until(self, text):
        deadline = time.monotonic() + WAIT
        while text not in self.out:
            if time.monotonic() > deadline:
                raise AssertionError("waited for %r; got %r" % (text, self.out))
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    self.out += os.read(self.fd, 4096)
                except OSError:
                    break
        return self.out

    def send(self, data):
        os.write(self.fd, data)

    def close(self):
        """The exit status; a program still running is ended."""
        if self.status is not None:
            return self.status
        done, status = os.waitpid(self.pid, os.WNOHANG)
        deadline = time.monotonic() + WAIT
        while done == 0 and time.monotonic() < deadline:
            time.sleep(0.05)
            done, status = os.waitpid(self.pid, os.WNOHANG)
        if done == 0:
            os.kill(self.pid, signal.SIGKILL)
            _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        self.status = os.waitstatus_to_exitcode(status)
        return self.status


class TeletypeTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.dir.write("data.txt", DATA)

    def test_teletype_editing_sends_no_escape_sequence(self):
        # By the terminal's name, or by its silence to the cursor query (the
        # one question is all that it gets).
        # A teletype's Enter may come as a line feed (an editor's shell buffer
        # sends its lines so).
        for term, first, enter in (("dumb", b"", b"\r"), ("emacs", b"", b"\n"), (None, b"", b"\n"),
                                   ("xterm", b"\x1b[6n", b"\r")):
            with self.subTest(term=term):
                self.dir.write("data.txt", DATA)
                run = NoAnswer(self.dir.path, term)
                self.addCleanup(run.close)
                run.read_until(PROMPT.encode())
                run.send(b"dtx\x7f\x7f")
                run.read_until(b"dtx\b \b\b \b")
                run.send(b"ata.tx")
                run.send(b"\x02")  # Ctrl+B: back over the word to its start
                run.read_until(b"ata.tx\b\b")
                run.send(b"\x1b")  # Esc empties the line
                run.read_until(b"ata.tx\b\b" + b"\b" * 5 + b" " * 7 + b"\b" * 7)
                run.send(b"data.txt" + enter)
                out = run.read_until(b"FINISHED -- 1 lines processed")
                self.assertEqual(run.close(), 0)
                self.assertTrue(out.startswith(first), out)
                self.assertNotIn(b"\x1b", out[len(first):])
                self.assertEqual(self.dir.read("data.txt"), LIST)


if __name__ == "__main__":
    vtharness.main()
