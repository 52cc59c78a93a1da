"""End to end: the programs under host limits. Under a memory limit
(prlimit --as), from too little to start up to enough, every run that
starts either converts or ends with error 7's report and status 7, with the
data in the input or the backup; none aborts, and nothing goes to standard
error. Too small a stack stops the run before it touches a file.

POSIX only: POSIX rlimits (prlimit --as), which Wine's own mappings exceed."""
import os
import shutil
import subprocess
import unittest

import vtharness
from vtharness import VORTELAN, VTCOMMAND, clean_env, report_re, scratch

DATA = b"1.0 2.0\r\n\r\n  3.0 4.0  \r\n" + b"x" * 5000 + b"\r\n5 6\r\n"
LIST = b"'((1.0 2.0)\r\n  (3.0 4.0)\r\n  (" + b"x" * 5000 + b")\r\n  (5 6)\r\n )\r\n"
STEPS = 60


def limited(limit, program, args, cwd):
    return subprocess.run(["prlimit", "--as=%d" % limit, program] + args, cwd=cwd,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=clean_env(), timeout=60)


def sanitized(program):
    with open(program, "rb") as f:
        return b"AddressSanitizer" in f.read()


@unittest.skipUnless(shutil.which("prlimit"), "prlimit is not installed")
class MemoryLimitTest(unittest.TestCase):
    def setUp(self):
        if sanitized(VORTELAN):
            self.skipTest("a sanitizer build needs more address space than any limit leaves")
        self.dir = scratch(self)

    def fresh(self):
        for name in self.dir.names():
            os.remove(self.dir.join(name))
        self.dir.write("D.TXT", DATA)

    def enough(self, program, args):
        """The smallest limit, in steps of a quarter megabyte, that lets a run succeed."""
        limit = 1 << 20
        while limit < 1 << 30:
            self.fresh()
            if limited(limit, program, args, self.dir.path).returncode == 0:
                return limit
            limit += 1 << 18
        self.fail("no limit lets %s run" % program)

    def sweep(self, program, args):
        """(limit, result) for limits from half of enough to a little over."""
        top = self.enough(program, args) + (1 << 18)
        step = top // 2 // STEPS
        for limit in range(top // 2, top + 1, step):
            self.fresh()
            yield limit, limited(limit, program, args, self.dir.path)

    def test_program_converts_or_reports_out_of_memory(self):
        endings = set()
        for limit, r in self.sweep(VORTELAN, ["D.TXT"]):
            with self.subTest(limit=limit):
                if r.returncode == 127 and r.stdout == b"":
                    continue  # the host could not load the program at all
                self.assertEqual(r.stderr, b"")
                self.assertIn(r.returncode, (0, 7), r.stdout[-200:])
                endings.add(r.returncode)
                if r.returncode == 0:
                    self.assertEqual(self.dir.read("D.TXT"), LIST)
                    self.assertEqual(self.dir.read("D.BAK"), DATA)
                    continue
                self.assertRegex(r.stdout, report_re(b"Out of memory", segment=b"1A2F"))
                backup = self.dir.read("D.BAK") if self.dir.exists("D.BAK") else None
                self.assertTrue(self.dir.read("D.TXT") == DATA or backup == DATA)
        self.assertEqual(endings, {0, 7})

    def test_interpreter_copies_or_says_it_has_not_the_memory(self):
        endings = set()
        for limit, r in self.sweep(VTCOMMAND, ["/C", "copy D.TXT E.TXT"]):
            with self.subTest(limit=limit):
                if r.returncode == 127 and r.stdout == b"":
                    continue
                self.assertEqual(r.stderr, b"")
                self.assertIn(r.returncode, (0, 8), r.stdout)
                endings.add(r.returncode)
                if r.returncode == 0:
                    self.assertEqual(r.stdout, b"        1 file(s) copied\r\n")
                    self.assertEqual(self.dir.read("E.TXT"), DATA)
                else:
                    self.assertTrue(r.stdout.endswith(b"Insufficient memory\r\n"), r.stdout)
                self.assertEqual(self.dir.read("D.TXT"), DATA)
        self.assertEqual(endings, {0, 8})

    def test_too_little_stack_is_out_of_stack_space(self):
        self.fresh()
        r = subprocess.run(["prlimit", "--stack=65536", VORTELAN, "D.TXT"], cwd=self.dir.path,
                           stdin=subprocess.DEVNULL, capture_output=True, env=clean_env(),
                           timeout=60)
        self.assertEqual(r.returncode, 255)
        self.assertEqual(r.stderr, b"")
        self.assertRegex(r.stdout, report_re(b"Out of stack space", segment=b"1A2F"))
        self.assertEqual(self.dir.names(), ["D.TXT"])
        self.assertEqual(self.dir.read("D.TXT"), DATA)


if __name__ == "__main__":
    vtharness.main()
