"""End to end: --help and --version (and /? on Windows) alone on the command
line print their text to standard output and exit 0, with no title box and
nothing touched; any other command line is a name, as it always was."""
import os
import re
import subprocess
import unittest

import vtharness
from vtharness import (SOURCE, TITLE, VORTELAN, WINDOWS, clean_env, list_of, report_re, run,
                       run_cmd, scratch, windows_path)

DATA = b"1 2\r\n\r\n  3 4\r\n"


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"^project\(vortelan VERSION (\S+)", f.read(), re.M).group(1)


class InformationTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def informs(self, word):
        """The lines the word prints; the run must have touched nothing."""
        r = run([word], self.dir.path)
        self.assertEqual((r.returncode, r.stderr), (0, b""), r.stdout)
        self.assertNotIn(b"\xda", r.stdout)  # the title box's corner
        self.assertEqual(self.dir.names(), [])
        text = r.stdout.decode("ascii")
        # The console's own line ends: CR LF on Windows.
        self.assertEqual(text.count("\r\n"), text.count("\n") if WINDOWS else 0)
        return text.splitlines()

    def test_help(self):
        words = ["--help", "/?"] if WINDOWS else ["--help"]
        for word in words:
            with self.subTest(word=word):
                lines = self.informs(word)
                self.assertEqual(lines[0], "Usage: vortelan [name]")
                self.assertIn("  or:  vortelan --version", lines)
                self.assertIn("Exit status:", lines)
                self.assertTrue(any(l.startswith("Full documentation: ") for l in lines), lines)

    def test_helps_name_for_a_file_called_help_works_as_typed(self):
        # Typed in the host's own shell (cmd.exe on Windows), as the help
        # spells it.
        line = next(l for l in self.informs("--help") if "a file called --help" in l)
        typed = line.rsplit(" is ", 1)[1].rstrip(".")
        self.dir.write("--help", DATA)
        if WINDOWS:
            r = run_cmd([windows_path(VORTELAN), typed], self.dir.path)
        else:
            r = subprocess.run(["sh", "-c", '"$0" ' + typed, VORTELAN], cwd=self.dir.path,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, env=clean_env(),
                               timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(self.dir.read("--help"), list_of(DATA))
        self.assertEqual(self.dir.read("--.BAK"), DATA)

    def test_version_is_the_projects(self):
        lines = self.informs("--version")
        self.assertEqual(lines[0], "vortelan " + project_version())
        self.assertEqual(lines[1], "Copyright (C) 2026 The VORTELAN team")
        self.assertIn("License: MIT", lines[2])

    def test_other_command_lines_are_names(self):
        # A file of that name converts, one started by a help word included.
        for name, host, backup in (("--helpx", "--helpx", "--H.BAK"),
                                   (".\\--help", "--help", "--.BAK")):
            with self.subTest(name=name):
                folder = scratch(self)
                folder.write(host, DATA)
                r = run([name], folder.path)
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertTrue(r.stdout.startswith(TITLE), r.stdout)
                self.assertEqual(folder.names(), sorted([host, backup]))
                self.assertEqual(folder.read(host), list_of(DATA))
                self.assertEqual(folder.read(backup), DATA)

    def test_names_that_look_like_options_are_refused_as_names(self):
        self.dir.write("DATA.TXT", DATA)
        cases = [(["--", "DATA.TXT"], 64, b"Bad file name"),   # a blank in the name
                 (["--help", "DATA.TXT"], 64, b"Bad file name"),
                 (["--HELP"], 53, b"File not found")]
        if not WINDOWS:
            cases.append((["/?"], 5, b"Illegal function call"))  # under four characters
        for args, status, message in cases:
            with self.subTest(args=args):
                r = run(args, self.dir.path)
                self.assertEqual(r.returncode, status, r.stdout)
                self.assertTrue(r.stdout.startswith(TITLE), r.stdout)
                self.assertRegex(r.stdout, report_re(message))
                self.assertEqual(self.dir.names(), ["DATA.TXT"])
                self.assertEqual(self.dir.read("DATA.TXT"), DATA)
        # The user's next step, the name alone, converts.
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(self.dir.read("DATA.TXT"), list_of(DATA))

    @unittest.skipIf(not os.path.exists("/dev/full"), "needs /dev/full")
    def test_output_that_cannot_be_written_fails(self):
        for word in ("--help", "--version"):
            with self.subTest(word=word), open("/dev/full", "wb") as full:
                r = subprocess.run([VORTELAN, word], stdout=full, stderr=subprocess.PIPE,
                                   env=clean_env(), timeout=60)
                self.assertEqual((r.returncode, r.stderr), (1, b"vortelan: write error\n"))


if __name__ == "__main__":
    vtharness.main()
