"""End to end, Windows only: the program on a console of Wine's (on a
pseudo-terminal), counting its console calls in Wine's trace. Every call
is a round trip to the console: the progress messages go out together, a
tenth of a second at a time, with no question about the window or the
cursor for each."""
import fcntl
import os
import pty
import re
import struct
import subprocess
import termios
import threading
import unittest

import vtharness
from vtharness import VORTELAN, launch, list_of, scratch

LINES = 200
CALL = re.compile(rb"^([0-9a-f]{4}):trace:console:(WriteConsoleW|GetConsoleScreenBufferInfo)\b"
                  rb"(.*)$", re.M)


def run_on_console(args, cwd, env=None, columns=80, rows=25):
    """Runs the program with standard input and output on a new
    pseudo-terminal of `columns` by `rows`, which Wine makes its console;
    its status, what the terminal was sent, and Wine's console trace."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    trace_path = os.path.join(cwd, "..", os.path.basename(cwd) + ".trace")
    argv, environment = launch([VORTELAN] + list(args),
                               dict(env or {}, WINEDEBUG="trace+console", TERM="xterm"))
    shown = []

    def drain():
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:
                return
            if not data:
                return
            shown.append(data)

    with open(trace_path, "wb") as trace:
        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        try:
            process = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=trace,
                                       env=environment, start_new_session=True)
            os.close(slave)
            status = process.wait(timeout=300)
        finally:
            reader.join(timeout=10)
            os.close(master)
    with open(trace_path, "rb") as f:
        log = f.read()
    os.remove(trace_path)
    return status, b"".join(shown), log


class ConsoleCallsTest(unittest.TestCase):
    def test_progress_messages_go_out_together(self):
        folder = scratch(self)
        data = b"".join(b"%d.5 %d.25\r\n" % (n, n) for n in range(LINES))
        folder.write("DATA.TXT", data)
        status, shown, log = run_on_console(["DATA.TXT"], folder.path)
        self.assertEqual(status, 0, shown[-2000:])
        self.assertEqual(folder.read("DATA.TXT"), list_of(data))
        calls = CALL.findall(log)
        writes = [(n, c) for n, c in enumerate(calls) if c[1] == b"WriteConsoleW"]
        messages = [n for n, c in writes if b"processed..." in c[2]]
        self.assertTrue(messages, calls[:40])
        first, last = messages[0], messages[-1]
        program = calls[first][0]  # the thread that writes the screen
        during = [c for c in calls[first:last + 1] if c[0] == program]
        sent = [c for c in during if c[1] == b"WriteConsoleW"]
        # Held and sent a tenth of a second at a time: a few writes, each
        # starting with a whole message, in order from the first.
        self.assertLess(len(sent), LINES // 4, len(sent))
        starts = [int(m.group(1)) for m in
                  (re.search(rb',L"Line number (\d+) processed\.\.\.\\r\\n', c[2]) for c in sent)
                  if m]
        self.assertEqual(len(starts), len(sent), sent[:4])
        self.assertEqual(starts[0], 1)
        self.assertEqual(starts, sorted(starts))
        # The window and cursor are asked now and then, not for every line.
        asked = len(during) - len(sent)
        self.assertLess(asked, LINES // 4, asked)
        self.assertIn(b"FINISHED -- %d lines processed" % LINES, shown)


if __name__ == "__main__":
    vtharness.main()
