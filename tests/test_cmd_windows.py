"""End to end, Windows only: the program as a Windows user meets it, beside
cmd.exe. The command lines that cmd.exe and batch files hand over, COMSPEC
values that still start cmd.exe, the names cmd.exe's copy reads otherwise
than the program, its overwrite question, and a file that another program
holds open."""
import os
import re
import subprocess
import unittest

import vtharness
from vtharness import (SOURCE, VORTELAN, VTCOMMAND, VTHOLD, launch, list_of, report_re, run,
                       run_cmd, scratch, summary, windows_path)

DATA = b"1 2\r\n\r\n3 4\r\n"
# A batch file that leaves a mark where it runs: what a name would run
# through cmd.exe if the name were handed to it.
MARKER = b"@echo ran>RAN.MRK\r\n"
CMD = "C:\\windows\\system32\\cmd.exe"


class CmdLineTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.program = windows_path(VORTELAN)

    @staticmethod
    def end_programs_in(folder):
        """Ends the programs left working in `folder` (an interpreter left
        waiting for its answer), by their ids."""
        for pid in os.listdir("/proc"):
            try:
                cwd = os.readlink("/proc/%s/cwd" % pid) if pid.isdigit() else ""
                if cwd == folder or cwd.startswith(folder + os.sep):
                    os.kill(int(pid), 9)
            except OSError:
                pass

    def test_lines_of_cmd_and_batch_files_name_the_file(self):
        # cmd.exe leaves the blank before ">" and "&&" in the command line it
        # hands over; a batch line keeps a trailing blank; Explorer's "Copy as
        # path" always quotes.
        lines = {
            "REDIRECT": "@%s POINTS.TXT > LOG.TXT" % self.program,
            "AND": "@%s POINTS.TXT >LOG.TXT && echo done>DONE.TXT" % self.program,
            "TRAILING": "@%s POINTS.TXT >LOG.TXT \r\n@rem" % self.program,
            "QUOTED": "@%s \"POINTS.TXT\" >LOG.TXT" % self.program,
        }
        for name, line in lines.items():
            with self.subTest(line=name):
                self.dir.write("POINTS.TXT", DATA)
                self.dir.write("RUN.BAT", line.encode() + b"\r\n")
                r = run_cmd(["RUN.BAT"], self.dir.path)
                log = self.dir.read("LOG.TXT")
                self.assertTrue(log.endswith(summary(2)), (log, r.stderr))
                self.assertEqual(self.dir.read("POINTS.TXT"), list_of(DATA))
                self.assertEqual(self.dir.read("POINTS.BAK"), DATA)
                self.assertEqual(sorted(self.dir.names()),
                                 sorted(["LOG.TXT", "POINTS.BAK", "POINTS.TXT", "RUN.BAT"] +
                                        (["DONE.TXT"] if name == "AND" else [])))
                for extra in ("LOG.TXT", "POINTS.BAK", "RUN.BAT", "DONE.TXT"):
                    if self.dir.exists(extra):
                        os.remove(self.dir.join(extra))

    def test_a_comspec_that_still_starts_cmd_refuses_its_names(self):
        # Windows starts cmd.exe for these too; the companion stands for any
        # program that COMSPEC may name: the refusal holds whatever it names.
        for comspec in [CMD + " ", CMD + ".", windows_path(VTCOMMAND)]:
            with self.subTest(comspec=comspec):
                self.dir.write("HARM.BAT", MARKER)
                self.dir.write("X&HARM.BAT", DATA)
                r = run(["X&HARM.BAT"], self.dir.path, env={"COMSPEC": comspec})
                self.assertEqual(r.returncode, 64, (r.stdout, r.stderr))
                self.assertRegex(r.stdout, report_re(
                    b"Bad file name", reason=b'"X&HARM.BAT": a DOS name cannot hold "&"'))
                self.assertFalse(self.dir.exists("RAN.MRK"))
                self.assertEqual(self.dir.names(), ["HARM.BAT", "X&HARM.BAT"])

    def test_names_cmd_would_copy_otherwise_are_refused(self):
        # cmd.exe copies the long name; the program would open the cut one
        # (ABCDEFGH.IJK, DOCUMENT) or read a network name as a local path.
        self.dir.write("ABCDEFGHIJKL", DATA)
        self.dir.write("DOCUMENTS\\POINTS.TXT".replace("\\", os.sep), DATA)
        long_part = b": names are at most 8 characters, a dot and 3: use its short name (dir /x)"
        for name, reason in [
                ("ABCDEFGHIJKL", b"ABCDEFGHIJKL" + long_part),
                ("DOCUMENTS\\POINTS.TXT", b"DOCUMENTS\\POINTS.TXT" + long_part),
                ("POINTS.TEXT", b"POINTS.TEXT" + long_part),
                ("\\\\SERVER\\SHARE\\DATA.TXT",
                 b"\\\\SERVER\\SHARE\\DATA.TXT: a network name; map the share to a drive letter")]:
            with self.subTest(name=name):
                r = run([name], self.dir.path)
                self.assertEqual(r.returncode, 64, (r.stdout, r.stderr))
                self.assertRegex(r.stdout, report_re(b"Bad file name", reason=reason))
                self.assertEqual(self.dir.names(), ["ABCDEFGHIJKL", "DOCUMENTS"])
                self.assertEqual(os.listdir(self.dir.join("DOCUMENTS")), ["POINTS.TXT"])
                self.assertEqual(self.dir.read("ABCDEFGHIJKL"), DATA)

    def test_an_old_backup_is_overwritten_without_a_question(self):
        # COPYCMD=/-Y has cmd.exe's copy ask before it overwrites, as it does
        # by default outside batch files; its question would go to nul.
        self.dir.write("DATA.TXT", DATA)
        self.dir.write("DATA.BAK", b"old\r\n")
        # Output to a file: an interpreter left waiting would hold a pipe open.
        argv, env = launch([VORTELAN, "DATA.TXT"], {"COPYCMD": "/-Y"})
        with open(self.dir.join("..", os.path.basename(self.dir.path) + ".out"), "wb") as out:
            self.addCleanup(os.remove, out.name)
            started = subprocess.Popen(argv, cwd=self.dir.path, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=out, env=env)
            try:
                status = started.wait(timeout=40)
            except subprocess.TimeoutExpired:
                started.kill()
                started.wait()
                self.end_programs_in(self.dir.path)
                self.fail("the run waited for an answer nobody sees")
        self.assertEqual(status, 0)
        self.assertEqual(self.dir.read("DATA.BAK"), DATA)
        self.assertEqual(self.dir.read("DATA.TXT"), list_of(DATA))

    def test_a_file_another_program_holds_stops_the_run_before_its_copy(self):
        self.dir.write("DATA.TXT", DATA)
        argv, env = launch([VTHOLD, "DATA.TXT"])
        holder = subprocess.Popen(argv, cwd=self.dir.path, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, env=env)
        try:
            self.assertEqual(holder.stdout.readline().rstrip(), b"held")
            r = run(["DATA.TXT"], self.dir.path)
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
            holder.stdout.close()
        self.assertEqual(r.returncode, 70, (r.stdout, r.stderr))
        self.assertRegex(r.stdout, report_re(
            b"Permission denied",
            reason=b"DATA.TXT is held open by another program: close it there and run again"))
        self.assertEqual(r.stderr.count(b"Sharing violation"), 0, r.stderr)
        self.assertEqual(self.dir.names(), ["DATA.TXT"])
        self.assertEqual(self.dir.read("DATA.TXT"), DATA)
        # Once the other program lets go, the same command converts.
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 0, (r.stdout, r.stderr))
        self.assertEqual(self.dir.read("DATA.TXT"), list_of(DATA))


class LineEndsTest(unittest.TestCase):
    def test_the_documented_windows_way_to_add_cr_lf(self):
        # Wine has no PowerShell: the zip's README, the manual and the line
        # that says why the run refused line feeds alone give the same line,
        # and what Set-Content writes (every line, the last too, followed by
        # CR LF) converts.
        line = re.compile(r"\(Get-Content POINTS\.TXT\) \| Set-Content POINTS\.TXT")
        with open(os.path.join(SOURCE, "doc", "windows-readme.txt")) as f:
            self.assertRegex(f.read(), line)
        with open(os.path.join(SOURCE, "doc", "vortelan.1")) as f:
            self.assertRegex(f.read().replace("\\-", "-"), line)
        folder = scratch(self)
        lines = [b"1.0 2.0 3.0", b"", b"  4.0 5.0 6.0"]
        folder.write("POINTS.TXT", b"\n".join(lines) + b"\n")
        r = run(["POINTS.TXT"], folder.path)
        self.assertEqual(r.returncode, 5, r.stdout)
        m = report_re(b"Illegal function call").search(r.stdout)
        self.assertIsNotNone(m, r.stdout)
        self.assertRegex(m.group("reason").decode(), line)
        self.assertEqual(folder.names(), ["POINTS.TXT"])
        data = b"".join(l + b"\r\n" for l in lines)
        folder.write("POINTS.TXT", data)
        r = run(["POINTS.TXT"], folder.path)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(folder.read("POINTS.TXT"), list_of(data))


if __name__ == "__main__":
    vtharness.main()
