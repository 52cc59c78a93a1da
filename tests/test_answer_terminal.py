"""Terminal tests: the file name typed at the prompt with real keys, in a
tmux pane on a private socket."""
import os
import re
import shlex
import shutil
import subprocess
import time
import unittest
import uuid

from vtharness import VORTELAN, Scratch

PROMPT = "Enter input ASCII data filename: "
DATA = b"1 2 3\r\n"
LIST = b"'((1 2 3)\r\n )\r\n"
WAIT = 15.0


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TerminalAnswerTest(unittest.TestCase):
    def setUp(self):
        self.dir = Scratch()
        self.dir.write("data.txt", DATA)
        self.socket = "vtanswer-" + uuid.uuid4().hex[:8]
        env = dict(os.environ)
        env.pop("COMSPEC", None)
        env.pop("NO87", None)
        env.setdefault("LANG", "C.UTF-8")
        self.env = env
        # The shell stays after the program so that its exit status shows.
        command = "cd %s && %s; echo \"[exit $?]\"; sleep 3600" % (
            shlex.quote(self.dir.path), shlex.quote(VORTELAN))
        self.tmux("new-session", "-d", "-s", "t", "-x", "80", "-y", "25", command)

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        socket_dir = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"), "tmux-%d" % os.getuid())
        try:
            os.unlink(os.path.join(socket_dir, self.socket))
        except OSError:
            pass
        self.dir.close()

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                              check=True, capture_output=True, env=self.env).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t").decode("utf-8", "replace")

    def wait_for(self, pattern):
        deadline = time.monotonic() + WAIT
        while True:
            text = self.screen()
            found = re.search(pattern, text, re.M)
            if found:
                return found
            if time.monotonic() > deadline:
                self.fail("waited for %r; the screen shows:\n%s" % (pattern, text))
            time.sleep(0.05)

    def wait_gone(self, pattern):
        deadline = time.monotonic() + WAIT
        while re.search(pattern, self.screen(), re.M):
            if time.monotonic() > deadline:
                self.fail("%r stays on the screen:\n%s" % (pattern, self.screen()))
            time.sleep(0.05)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def answer_row(self, text):
        """Waits until the prompt row shows exactly `text` as the answer."""
        # The pane drops blanks at the ends of rows.
        self.wait_for("^" + re.escape((PROMPT + text).rstrip()) + r"\s*$")

    def assert_converted(self):
        self.wait_for(r"FINISHED -- 1 lines processed")
        self.wait_for(r"^\[exit 0\]")
        self.assertEqual(self.dir.read("data.txt"), LIST)
        self.assertEqual(self.dir.read("data.BAK"), DATA)

    def test_typing_and_editing_with_keys(self):
        self.wait_for(re.escape(PROMPT.rstrip()))
        self.type("dta.txtXY")
        self.answer_row("dta.txtXY")
        self.keys("BSpace", "BSpace")
        self.answer_row("dta.txt")
        self.keys("Home", "Right", "IC")
        self.type("a")
        self.answer_row("data.txt")
        self.keys("End", "C-Left", "C-End")
        self.answer_row("data.")
        self.type("txt")
        self.keys("Home", "DC")
        self.answer_row("ata.txt")
        self.keys("IC")
        self.type("d")
        self.answer_row("data.txt")
        # Enter in the middle of the answer takes the whole line.
        self.keys("Enter")
        self.assert_converted()

    def test_escape_empties_the_line(self):
        self.wait_for(re.escape(PROMPT.rstrip()))
        self.type("wrong.txt")
        self.answer_row("wrong.txt")
        self.keys("Escape")
        self.answer_row("")
        self.type("data.txt")
        self.keys("Enter")
        self.assert_converted()

    def test_rejected_answer_and_retry(self):
        self.wait_for(re.escape(PROMPT.rstrip()))
        self.type("a,b")
        self.keys("Enter")
        # The new answer is typed at the start of the line below, without
        # the prompt.
        self.wait_for("^" + re.escape(PROMPT + "a,b") + r"\s*\nRedo from start\s*\n")
        self.type("data.txt")
        self.wait_for(r"^Redo from start\s*\ndata\.txt\s*$")
        self.keys("Enter")
        self.assert_converted()

    def test_ctrl_t_shows_and_removes_the_function_key_line(self):
        labels = r"^1 {7}2 {7}3 {7}4 {7}5 {7}6 {7}7 {7}8 {7}9 {7}10\s*$"
        self.wait_for(re.escape(PROMPT.rstrip()))
        self.keys("C-t")
        found = self.wait_for(labels)
        self.assertEqual(self.screen().splitlines()[24:25], [found.group(0).strip()])
        self.type("data.txt")
        self.answer_row("data.txt")
        self.keys("C-t")
        self.wait_gone(labels)
        self.keys("Enter")
        self.assert_converted()

    def test_ctrl_c_breaks_after_the_typed_text(self):
        self.wait_for(re.escape(PROMPT.rstrip()))
        self.type("data.txt")
        self.keys("Home", "C-c")
        self.wait_for("^" + re.escape(PROMPT + "data.txt*Break*") + r"\s*$")
        self.wait_for("Hit any key to return to system")
        self.keys("x")
        self.wait_for(r"^\[exit 255\]")
        self.assertEqual(self.dir.names(), ["data.txt"])
        self.assertEqual(self.dir.read("data.txt"), DATA)


if __name__ == "__main__":
    unittest.main()
