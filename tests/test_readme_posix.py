"""The README's commands, run as written in a POSIX shell: the line-end
step, a name with a folder, a lower-case name and its undo, a name from a
pipe, and the loop over many files on a terminal, where a failure must not
hold the loop. The manual's examples give the same lines.

POSIX only: a POSIX shell's lines, where test_readme_windows runs the zip's
README.txt in cmd.exe."""
import os
import re
import shutil
import subprocess
import unittest

import vtharness
from vtharness import BUILD, SOURCE, clean_env, list_of, pane, scratch

DATA = b"1.0 2.0 3.0\r\n   4.0 5.0 6.0\r\n\r\n7.0 8.0 9.0\r\n"


def readme():
    with open(os.path.join(SOURCE, "README.md")) as f:
        return f.read()


def command(pattern):
    """The README's one inline command that matches `pattern`."""
    found = re.findall(r"`(%s)`" % pattern, readme())
    assert len(found) == 1, (pattern, found)
    return found[0]


def loop():
    """The README's loop over many files: its one fenced `for` line."""
    found = re.findall(r"^```\n(for .*)\n```$", readme(), re.M)
    assert len(found) == 1, found
    return found[0]


class ReadmeCommandsTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def sh(self, line, stdin=subprocess.DEVNULL):
        """`line` in sh, in the scratch folder, with the built programs on
        PATH as an installed copy has them."""
        env = clean_env({"PATH": BUILD + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")})
        return subprocess.run(["sh", "-c", line], cwd=self.dir.path, stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=60)

    def converts(self, line, stdin=subprocess.DEVNULL):
        r = self.sh(line, stdin)
        self.assertEqual(r.returncode, 0, (line, r.stdout[-300:], r.stderr))
        return r

    def test_unix_line_ends_fixed_then_converted(self):
        self.dir.write("POINTS.TXT", DATA.replace(b"\r\n", b"\n"))
        self.converts(command(r"sed -i [^`]+"))
        self.assertEqual(self.dir.read("POINTS.TXT"), DATA)
        self.converts(command(r"vortelan POINTS\.TXT"))
        self.assertEqual(self.dir.read("POINTS.TXT"), list_of(DATA))
        self.assertEqual(self.dir.read("POINTS.BAK"), DATA)

    def test_name_with_a_folder(self):
        self.dir.write("SUB/POINTS.TXT", DATA)
        self.converts(command(r"vortelan 'SUB\\POINTS\.TXT'"))
        self.assertEqual(self.dir.read("SUB/POINTS.TXT"), list_of(DATA))
        self.assertEqual(self.dir.read("SUB/POINTS.BAK"), DATA)

    def test_lower_case_name_its_backup_and_the_undo(self):
        self.dir.write("points.txt", DATA)
        self.converts(command(r"vortelan points\.txt"))
        self.assertEqual(self.dir.names(), ["POINTS.BAK", "points.txt"])
        self.converts(command(r"cp POINTS\.BAK points\.txt"))
        self.assertEqual(self.dir.names(), ["POINTS.BAK", "points.txt"])
        self.assertEqual(self.dir.read("points.txt"), DATA)
        # The undone file is data again: the same command converts it.
        self.converts(command(r"vortelan points\.txt"))
        self.assertEqual(self.dir.read("points.txt"), list_of(DATA))

    def test_name_from_a_pipe(self):
        self.dir.write("points.txt", DATA)
        # echo ends the answer with a line feed, which ends no answer.
        r = self.sh("echo points.txt | vortelan")
        self.assertEqual(r.returncode, 62, r.stdout[-300:])
        self.assertEqual(self.dir.names(), ["points.txt"])
        self.converts(command(r"printf [^`]+ \| vortelan"))
        self.assertEqual(self.dir.read("points.txt"), list_of(DATA))

    def test_the_manual_gives_the_same_lines(self):
        with open(os.path.join(SOURCE, "doc", "vortelan.1")) as f:
            page = f.read().replace("\\-", "-").replace("\\(aq", "'").replace("\\e", "\\")
        for line in (loop(), command(r"sed -i [^`]+"), command(r"printf [^`]+ \| vortelan"),
                     command(r"cp POINTS\.BAK points\.txt")):
            with self.subTest(line=line):
                self.assertIn("\n" + line + "\n", page)


class ManyFilesTest(unittest.TestCase):
    def test_loop_on_a_terminal_goes_past_a_failure_and_runs_again(self):
        if shutil.which("tmux") is None:
            self.skipTest("no tmux on this machine")
        folder = scratch(self)
        files = {"A.TXT": b"1 2\r\n", "B.TXT": b"  3 4\r\n\r\n5 6\r\n",
                 # Refused by the 8.3 rules, between the two.
                 "AB-LONG-NAME.TXT": b"7 8\r\n"}
        for name, data in files.items():
            folder.write(name, data)
        env = {"PATH": BUILD + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")}
        p = pane(self, loop(), folder.path, env=env)
        p.wait_exit(0)  # the last file, B.TXT, converted
        self.assertEqual(folder.names(), ["A.BAK", "A.TXT", "AB-LONG-NAME.TXT", "B.BAK", "B.TXT"])
        for name in ("A.TXT", "B.TXT"):
            self.assertEqual(folder.read(name), list_of(files[name]))
            self.assertEqual(folder.read(name[0] + ".BAK"), files[name])
        self.assertEqual(folder.read("AB-LONG-NAME.TXT"), files["AB-LONG-NAME.TXT"])
        # Again: every converted file is refused and stays as it is.
        again = pane(self, loop(), folder.path, env=env)
        again.wait_exit(58)
        for name in ("A.TXT", "B.TXT"):
            self.assertEqual(folder.read(name), list_of(files[name]))
            self.assertEqual(folder.read(name[0] + ".BAK"), files[name])


if __name__ == "__main__":
    vtharness.main()
