"""The zip's README.txt, run as written in cmd.exe: the conversion, the
undo by copy, a name from echo, and the loop over many files, which goes
past a failure and can run again.

Windows only: cmd.exe's lines, where test_readme_posix runs the README's
POSIX shell lines."""
import os
import re
import unittest

import vtharness
from vtharness import BUILD, SOURCE, list_of, run_cmd, scratch, windows_path

def readme():
    with open(os.path.join(SOURCE, "doc", "windows-readme.txt")) as f:
        return f.read()


def command(pattern):
    """The README's one indented command line that matches `pattern`, less
    the prompt in front of it."""
    found = re.findall(r"^  (?:C:\\Data> )?(%s)$" % pattern, readme(), re.M)
    assert len(found) == 1, (pattern, found)
    return found[0]


def example(before, after):
    """The indented block between the lines `before` and `after`, as a
    file of CR LF lines."""
    block = re.search(re.escape(before) + r"\n\n(.*?)\n\n" + re.escape(after), readme(), re.S)
    return b"".join(line[2:].encode() + b"\r\n" for line in block.group(1).split("\n"))


class ReadmeCommandsTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def cmd(self, line):
        """`line` typed in cmd.exe in the scratch folder, with the program's
        folder on the path, as the README has it."""
        return run_cmd([line], self.dir.path, env={"WINEPATH": windows_path(BUILD)})

    def test_convert_then_undo_then_convert_again(self):
        data = example("A data file POINTS.TXT:", "In the folder of the data")
        listed = example("leaves in POINTS.TXT:", "In AutoLISP")
        self.dir.write("POINTS.TXT", data)
        self.cmd(command(r"vortelan POINTS\.TXT"))
        self.assertEqual(self.dir.read("POINTS.TXT"), listed)
        self.assertEqual(self.dir.read("POINTS.BAK"), data)
        r = self.cmd(command(r"copy POINTS\.BAK POINTS\.TXT"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.dir.names(), ["POINTS.BAK", "POINTS.TXT"])
        self.assertEqual(self.dir.read("POINTS.TXT"), data)
        r = self.cmd(command(r"echo POINTS\.TXT\| vortelan"))
        self.assertEqual(self.dir.read("POINTS.TXT"), listed, r.stdout[-300:])

    def test_loop_goes_past_a_failure_and_runs_again(self):
        files = {"A.TXT": b"1 2\r\n", "B.TXT": b"  3 4\r\n\r\n5 6\r\n",
                 "ABCDEFGHIJ.TXT": b"7 8\r\n"}  # refused by the 8.3 rules
        for name, data in files.items():
            self.dir.write(name, data)
        line = command(r"for %f in \(\*\.TXT\) do vortelan %f <nul")
        with open(os.path.join(SOURCE, "README.md")) as f:
            self.assertIn("`%s`" % line, f.read())  # the README's cmd.exe line too
        for _ in range(2):  # the second time, every converted file is refused
            r = self.cmd(line)
            self.assertEqual(self.dir.names(), ["A.BAK", "A.TXT", "ABCDEFGHIJ.TXT", "B.BAK",
                                                "B.TXT"], r.stdout[-600:])
            for name in ("A.TXT", "B.TXT"):
                self.assertEqual(self.dir.read(name), list_of(files[name]))
                self.assertEqual(self.dir.read(name[0] + ".BAK"), files[name])
            self.assertEqual(self.dir.read("ABCDEFGHIJ.TXT"), files["ABCDEFGHIJ.TXT"])


if __name__ == "__main__":
    vtharness.main()
