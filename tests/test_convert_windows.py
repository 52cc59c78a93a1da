"""End to end, Windows only: the cross-built program under the emulator
with the host's own interpreter (cmd.exe), the companion interpreter where
COMSPEC is absent, and the names that cmd.exe would read as commands."""
import os
import shutil
import unittest

import vtharness
from vtharness import SOURCE, VORTELAN, VTCOMMAND, report_re, run, run_cmd, scratch, shown

SAMPLE = os.path.join(SOURCE, "samples", "POINTS.TXT")
LIST = (b"'((1.0 2.0 3.0)\r\n  (4.0 5.0 6.0)\r\n  (7.0 8.0 9.0)\r\n  (10.5 -2.25 0.0)\r\n"
        b" )\r\n")
# A batch file that leaves a mark where it runs: what a name would run
# through cmd.exe if the name were handed to it.
MARKER = b"@echo ran>RAN.MRK\r\n"


class WindowsConvertTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)

    def program_alone(self, *names):
        """A folder holding the program and the named companions only."""
        folder = scratch(self, programs=True)
        for path in (VORTELAN,) + names:
            shutil.copy(path, folder.path)
        return os.path.join(folder.path, os.path.basename(VORTELAN))

    def test_sample_converts_with_the_backup_made_by_cmd(self):
        # No companion beside the program: the backup is cmd.exe's work.
        program = self.program_alone()
        with open(SAMPLE, "rb") as f:
            data = f.read()
        self.dir.write("DATA.TXT", data)
        r = run(["DATA.TXT"], self.dir.path, program=program)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertTrue(r.stdout.endswith(b"\r\nFINISHED -- 4 lines processed\r\n"), r.stdout)
        self.assertEqual(self.dir.read("DATA.BAK"), data)
        self.assertEqual(self.dir.read("DATA.TXT"), LIST)

    def test_companion_interpreter_where_comspec_is_absent(self):
        self.dir.write("DATA.TXT", b"1 2\r\n")
        alone = run(["DATA.TXT"], self.dir.path, env={"COMSPEC": ""},
                    program=self.program_alone())
        self.assertEqual(alone.returncode, 5, shown(alone))
        self.assertEqual(self.dir.names(), ["DATA.TXT"])
        r = run(["DATA.TXT"], self.dir.path, env={"COMSPEC": ""},
                program=self.program_alone(VTCOMMAND))
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(self.dir.read("DATA.BAK"), b"1 2\r\n")
        self.assertEqual(self.dir.read("DATA.TXT"), b"'((1 2)\r\n )\r\n")

    def test_names_cmd_would_run_are_refused(self):
        self.dir.write("HARM.BAT", MARKER)
        self.dir.write("X&HARM.BAT", b"1 2\r\n")
        # The danger is real: cmd.exe runs the batch file from the copy command.
        run_cmd(["copy", "X&HARM.BAT", "X&HARM.BAK>nul"], self.dir.path)
        self.assertTrue(self.dir.exists("RAN.MRK"))
        os.remove(self.dir.join("RAN.MRK"))
        for name in ["X&HARM.BAT", "X^HARM.BAT", "(HARM).BAT", "%HARM%.BAT", "X!HARM.BAT"]:
            with self.subTest(name=name):
                if not self.dir.exists(name):
                    self.dir.write(name, b"1 2\r\n")
                r = run([name], self.dir.path)
                self.assertEqual(r.returncode, 64, shown(r))
                self.assertRegex(r.stdout, report_re(b"Bad file name"))
                self.assertFalse(self.dir.exists("RAN.MRK"))
                self.assertEqual(self.dir.read(name), b"1 2\r\n")
        self.assertFalse([n for n in self.dir.names() if n.endswith(".BAK")])


if __name__ == "__main__":
    vtharness.main()
