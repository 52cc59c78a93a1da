"""End to end: `cmake --install` into a scratch prefix gives a program that
finds its command interpreter by itself, with no COMSPEC and no build folder
on PATH.

POSIX only: the POSIX install layout under a prefix (bin, libexec, man), where Windows has its zip."""
import gzip
import os
import re
import shutil
import subprocess
import unittest

import vtharness
from vtharness import BUILD, SOURCE, Scratch, clean_env, report_re, scratch, shown

DATA = b"1.0 2.0 3.0\r\n\r\n   4.0 5.0 6.0  \r\n"
LIST = b"'((1.0 2.0 3.0)\r\n  (4.0 5.0 6.0)\r\n )\r\n"
INSTALLED = [
    "bin/vortelan",
    "libexec/vortelan/vtcommand",
    "share/man/man1/vortelan.1.gz",
    "share/doc/vortelan/README.md.gz",
    "share/doc/vortelan/examples/POINTS.TXT",
    "share/doc/vortelan/copyright",
    "share/vortelan/vt-load.lsp",
]


def sections(path):
    """An ELF file's section table, as readelf shows it."""
    return subprocess.run(["readelf", "-S", "-W", path], check=True, stdout=subprocess.PIPE,
                          timeout=60).stdout.decode()


def has_symbols(path):
    """Whether an ELF file still holds its symbol table (is not stripped)."""
    return ".symtab" in sections(path)


def readme_example(text):
    """The data file and the list of the README's user section, as CR LF files."""
    blocks = re.findall(r"```\n(.*?)```", text, re.S)
    data = next(b for b in blocks if b.startswith("1.0 "))
    listed = next(b for b in blocks if b.startswith("'(("))

    def crlf(block):
        return b"".join(line.encode() + b"\r\n" for line in block.splitlines())

    return crlf(data), crlf(listed)


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise unittest.SkipTest("cmake is not on PATH")
        # Installed programs are run: in the build tree, like every program
        # a test runs.
        cls.installed = Scratch(programs=True)
        cls.prefix = cls.installed.path
        r = subprocess.run([cmake, "--install", BUILD, "--prefix", cls.prefix],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        if r.returncode != 0:
            cls.installed.close()
            raise AssertionError(r.stdout.decode(errors="replace"))

    @classmethod
    def tearDownClass(cls):
        cls.installed.close()

    def setUp(self):
        self.dir = scratch(self)

    def run_installed(self, argv0, args, executable=None):
        env = clean_env({"PATH": os.path.join(self.prefix, "bin") + ":/usr/bin:/bin"})
        self.assertNotIn(BUILD, env["PATH"].split(":"))
        return subprocess.run([argv0] + args, executable=executable, cwd=self.dir.path,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, timeout=60)

    def test_layout(self):
        for name in INSTALLED:
            with self.subTest(name=name):
                self.assertTrue(os.path.isfile(os.path.join(self.prefix, name)))
        for name in INSTALLED[:2]:
            self.assertTrue(os.access(os.path.join(self.prefix, name), os.X_OK), name)

    def test_converts_however_it_is_started(self):
        program = os.path.join(self.prefix, "bin", "vortelan")
        link_dir = scratch(self, programs=True).path
        link = os.path.join(link_dir, "vortelan")
        os.symlink(program, link)
        # argv[0] as a shell gives it: full path, bare name found on PATH, a
        # symbolic link in a folder of its own.
        for argv0, executable in ((program, None), ("vortelan", program), (link, None)):
            with self.subTest(argv0=argv0):
                self.dir.write("DATA.TXT", DATA)
                r = self.run_installed(argv0, ["DATA.TXT"], executable)
                self.assertEqual(r.returncode, 0, shown(r))
                self.assertTrue(r.stdout.endswith(b"\r\nFINISHED -- 2 lines processed\r\n"),
                                r.stdout)
                self.assertEqual(self.dir.read("DATA.TXT"), LIST)
                self.assertEqual(self.dir.read("DATA.BAK"), DATA)

    def test_interpreter_is_the_installed_one(self):
        # Without the libexec copy nothing else may stand in for it.
        companion = os.path.join(self.prefix, "libexec", "vortelan", "vtcommand")
        hidden = companion + ".away"
        os.rename(companion, hidden)
        self.addCleanup(os.rename, hidden, companion)
        self.dir.write("DATA.TXT", DATA)
        r = self.run_installed(os.path.join(self.prefix, "bin", "vortelan"), ["DATA.TXT"])
        self.assertEqual(r.returncode, 5, shown(r))
        self.assertRegex(r.stdout, report_re(b"Illegal function call"))
        self.assertEqual(self.dir.names(), ["DATA.TXT"])
        self.assertEqual(self.dir.read("DATA.TXT"), DATA)

    def test_strip_install_strips_the_programs(self):
        if shutil.which("readelf") is None:
            self.skipTest("no readelf on this machine")
        stripped = scratch(self, programs=True).path
        subprocess.run(["cmake", "--install", BUILD, "--prefix", stripped, "--strip"], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        for name in INSTALLED[:2]:
            with self.subTest(name=name):
                self.assertTrue(has_symbols(os.path.join(self.prefix, name)))
                self.assertFalse(has_symbols(os.path.join(stripped, name)))
                # The compiler's notes go as Debian's stripping drops them.
                self.assertNotIn(" .comment ", sections(os.path.join(stripped, name)))

    def test_readme_is_the_users_part_and_its_example_holds(self):
        with gzip.open(os.path.join(self.prefix, "share/doc/vortelan/README.md.gz"), "rt") as f:
            installed = f.read()
        with open(os.path.join(SOURCE, "README.md")) as f:
            whole = f.read()
        self.assertEqual(installed, whole[:whole.index("\n## Install\n")])
        data, listed = readme_example(installed)
        with open(os.path.join(self.prefix, "share/doc/vortelan/examples/POINTS.TXT"), "rb") as f:
            sample = f.read()
        # The README shows the sample's data, and both become its list.
        for source in (data, sample):
            self.dir.write("POINTS.TXT", source)
            r = self.run_installed(os.path.join(self.prefix, "bin", "vortelan"), ["POINTS.TXT"])
            self.assertEqual(r.returncode, 0, shown(r))
            self.assertEqual(self.dir.read("POINTS.TXT"), listed)
            os.remove(self.dir.join("POINTS.BAK"))


if __name__ == "__main__":
    vtharness.main()
