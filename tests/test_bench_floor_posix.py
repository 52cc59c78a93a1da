"""The benchmark's floor (bench/floor.c) does the program's job: on inputs
that meet each line rule, its list and its messages are the program's, byte
for byte, so that the ratios bench/bench.py reports compare the same work."""
import os
import shutil
import subprocess
import unittest

import vtharness
from vtharness import run, scratch, shown

COMPILER = shutil.which("cc") or shutil.which("gcc")

INPUTS = [
    b"1.0 2.0 3.0\r\n  4.0 5.0 6.0  \r\n\r\n7.0 8.0 9.0\r\n",
    b"",
    b"last line without its end",
    # A lone CR ends a line, blank lines go, 00h goes, 1Ah ends the data (an LF
    # after it is no line's: a line feed alone in the data is refused).
    b"a\rb\r\rc\r\r\n x\0y \r\n\r\n   \r\n\x1a after the end\r\n\n",
    # Lines across the 512-byte blocks, long lines, and a count that takes many messages.
    b"".join(b"%d.5 %s%d.25\r\n" % (n, b" " * (n % 7), n * 3) for n in range(3000)),
    b"".join(b"  " + b"x" * (n * 37 % 2000) + b"\r\n" for n in range(300)),
]


@unittest.skipIf(COMPILER is None, "no C compiler")
class FloorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.programs = vtharness.Scratch(programs=True)
        cls.floor = cls.programs.join("vtfloor")
        subprocess.run([COMPILER, "-O2", "-o", cls.floor,
                        os.path.join(vtharness.SOURCE, "bench", "floor.c")], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.programs.close()

    def test_list_and_messages_are_the_programs(self):
        for data in INPUTS:
            with self.subTest(data=data[:40]):
                ours = scratch(self)
                ours.write("DATA.TXT", data)
                r = run(["DATA.TXT"], ours.path)
                self.assertEqual(r.returncode, 0, shown(r))
                floor = scratch(self)
                floor.write("DATA.TXT", data)
                f = subprocess.run([self.floor, "DATA.TXT", "DATA.BAK"], cwd=floor.path,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(f.returncode, 0, f.stderr)
                self.assertEqual(f.stdout, r.stdout)
                self.assertEqual(floor.read("DATA.TXT"), ours.read("DATA.TXT"))
                self.assertEqual(floor.read("DATA.BAK"), data)


if __name__ == "__main__":
    vtharness.main()
