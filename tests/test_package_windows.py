"""The Windows zip: CPack builds it from the Windows build folder; its
contents, programs that need no DLL beside them, the manual page as text in
its Windows wording, and the program unpacked from it converting a file
under the emulator."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import vtharness
from vtharness import BUILD, SOURCE, TEMP, posix_only_words, run, scratch, shown

TOP = "vortelan-1.0-win64/"
CONTENTS = ["LICENSE.txt", "README.txt", "vortelan.exe", "vortelan.txt", "vt-load.lsp",
            "vtcommand.exe"]
# The zip's text files and their sources, where they have one.
TEXTS = {"README.txt": "doc/windows-readme.txt", "LICENSE.txt": "LICENSE",
         "vt-load.lsp": "lisp/vt-load.lsp", "vortelan.txt": None}
# What every Windows has; a DLL of the compiler's runtime would have to
# travel beside the program.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "ucrtbase.dll"}


class WindowsPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("cpack") is None:
            raise unittest.SkipTest("no cpack on this machine")
        cls.out = tempfile.mkdtemp(prefix="vtz", dir=TEMP)
        r = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                            "-B", cls.out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=300)
        cls.zip = os.path.join(cls.out, TOP.rstrip("/") + ".zip")
        if r.returncode != 0 or not os.path.exists(cls.zip):
            shutil.rmtree(cls.out, ignore_errors=True)
            raise AssertionError(r.stdout.decode(errors="replace"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_contents(self):
        with zipfile.ZipFile(self.zip) as z:
            names = sorted(n for n in z.namelist() if not n.endswith("/"))
        self.assertEqual(names, [TOP + n for n in CONTENTS])

    def test_programs_need_no_dll_beside_them(self):
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if objdump is None:
            self.skipTest("no MinGW objdump")
        with zipfile.ZipFile(self.zip) as z, tempfile.TemporaryDirectory() as d:
            for name in ("vortelan.exe", "vtcommand.exe"):
                path = z.extract(TOP + name, d)
                dump = subprocess.run([objdump, "-p", path], check=True, stdout=subprocess.PIPE,
                                      timeout=60).stdout.decode()
                dlls = {line.split()[-1].lower() for line in dump.splitlines()
                        if "DLL Name:" in line}
                with self.subTest(name=name):
                    self.assertTrue(dlls)
                    self.assertLessEqual(dlls, SYSTEM_DLLS)
                    self.assertNotIn(".debug_info", dump)

    def test_text_files_for_windows_editors_and_users(self):
        # CR LF ends (an older Notepad shows line feeds alone as one line),
        # the sources' text otherwise, and nothing that only a POSIX host
        # has for a user to read.
        with zipfile.ZipFile(self.zip) as z:
            for name, source in TEXTS.items():
                with self.subTest(name=name):
                    text = z.read(TOP + name)
                    self.assertTrue(text.endswith(b"\r\n"))
                    self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))
                    if source:
                        with open(os.path.join(SOURCE, source), "rb") as f:
                            self.assertEqual(text, f.read().replace(b"\n", b"\r\n"))
                    self.assertEqual(posix_only_words(text.decode("ascii")), [])

    def test_manual_page_as_text(self):
        with zipfile.ZipFile(self.zip) as z:
            text = z.read(TOP + "vortelan.txt")
        self.assertIn(b"\r\nNAME\r\n", text)
        self.assertIn(b"\r\nEXIT STATUS\r\n", text)
        self.assertNotIn(b"\x08", text)  # no overstriking
        self.assertNotIn(b"\x1b", text)
        # In Windows' words, and the synopsis the program's own /? shows.
        shown = text.decode("ascii").replace("\r\n", "\n")
        for word in ("libexec", "/dev/null", "umask"):
            self.assertNotIn(word, shown)
        for word in ("vtcommand.exe", "NUL", "cmd.exe"):
            self.assertIn(word, shown)
        synopsis = re.search(r"^SYNOPSIS\n(.*?)\n\n", shown, re.S | re.M).group(1)
        r = run(["/?"], scratch(self).path)
        self.assertEqual(r.returncode, 0, r.stdout)
        usage = re.findall(r"^(?:Usage:|  or:) +(.*?)\r?$", r.stdout.decode("ascii"), re.M)
        self.assertEqual(usage, [" ".join(line.split()) for line in synopsis.splitlines()])
        self.assertIn("vortelan /?", usage)

    def test_unpacked_program_converts(self):
        root = scratch(self, programs=True).path
        with zipfile.ZipFile(self.zip) as z:
            z.extractall(root)
        data = scratch(self)
        data.write("DATA.TXT", b"1 2\r\n  \r\n3 4\r\n")
        r = run(["DATA.TXT"], data.path, program=os.path.join(root, TOP, "vortelan.exe"))
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(data.read("DATA.TXT"), b"'((1 2)\r\n  (3 4)\r\n )\r\n")
        self.assertEqual(data.read("DATA.BAK"), b"1 2\r\n  \r\n3 4\r\n")


if __name__ == "__main__":
    vtharness.main()
