"""End to end, Windows only: the program on a console of Wine's (on a
pseudo-terminal), counting its console calls in Wine's trace. Every call
is a round trip to the console; a progress message must be one write, with
no question about the window or the cursor for each."""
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
    def test_a_progress_message_is_one_console_write(self):
        folder = scratch(self)
        data = b"".join(b"%d.5 %d.25\r\n" % (n, n) for n in range(LINES))
        folder.write("DATA.TXT", data)
        status, shown, log = run_on_console(["DATA.TXT"], folder.path)
        self.assertEqual(status, 0, shown[-2000:])
        self.assertEqual(folder.read("DATA.TXT"), list_of(data))
        calls = CALL.findall(log)
        writes = [(n, c) for n, c in enumerate(calls) if c[1] == b"WriteConsoleW"]
        messages = [n for n, c in writes if b"processed..." in c[2]]
        self.assertEqual(len(messages), LINES, calls[:40])
        first, last = messages[0], messages[-1]
        program = calls[first][0]  # the thread that writes the screen
        during = [c for c in calls[first:last + 1] if c[0] == program]
        sent = [c for c in during if c[1] == b"WriteConsoleW"]
        # Each message whole in its one write, with its line end.
        self.assertEqual(len(sent), LINES)
        for n, c in enumerate(sent, 1):
            self.assertIn(b'L"Line number %d processed...\\r\\n"' % n, c[2])
        # The window and cursor are asked now and then, not for every line.
        asked = len(during) - len(sent)
        self.assertLess(asked, LINES // 4, asked)
        self.assertIn(b"FINISHED -- %d lines processed" % LINES, shown)


if __name__ == "__main__":
    vtharness.main()
