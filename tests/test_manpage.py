"""The manual page renders without a warning, and what it quotes of the
program is what the program prints."""
import os
import re
import shutil
import subprocess
import unittest

import vtharness
from vtharness import SOURCE, WINDOWS, posix_only_words, run, scratch

PAGE = os.path.join(SOURCE, "doc", "vortelan.1")
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "CAVEATS", "OUTPUT FORMAT", "THE PROMPT",
            "MESSAGES", "DIAGNOSTICS", "EXIT STATUS", "ENVIRONMENT", "FILES", "SAFEGUARDS", "NOTES",
            "EXAMPLES", "SEE ALSO"]


def read_page():
    with open(PAGE, encoding="ascii") as f:
        return f.read()


def section(roff, name):
    match = re.search(r'^\.SH "?%s"?\n(.*?)(?=^\.SH )' % re.escape(name), roff, re.S | re.M)
    return match.group(1)


def displays(roff):
    """The no-fill blocks, as the lines they show."""
    blocks = re.findall(r"^\.nf\n(.*?)^\.fi\n", roff, re.S | re.M)
    return [[unescape(line) for line in block.splitlines()] for block in blocks]


def unescape(line):
    return line.replace("\\(aq", "'").replace("\\-", "-").replace("\\e", "\\")


def rendered(windows):
    """The page as plain text, in one host's wording."""
    r = subprocess.run(["groff", "-man", "-Tascii", "-rwindows=%d" % windows, "-P-c", "-P-b",
                        "-P-u", "-P-o", PAGE], stdout=subprocess.PIPE, check=True, timeout=60)
    return r.stdout.decode("ascii")


def synopsis(text):
    """The SYNOPSIS lines of a rendered page."""
    body = re.search(r"^SYNOPSIS\n(.*?)\n\n", text, re.S | re.M).group(1)
    return [" ".join(line.split()) for line in body.splitlines()]


def usage(text):
    """The synopsis lines of a --help text: "Usage: X" and "  or:  X"."""
    text = text.replace("\r\n", "\n")  # a Windows console's line ends
    return [m.group(1) for m in re.finditer(r"^(?:Usage:|  or:) +(.*)$", text, re.M)]


def catalogue():
    """Key to text, from the program's own message table."""
    text = ""
    for name in ("catalogue.h", "catalogue.cpp"):
        with open(os.path.join(SOURCE, "base", name)) as f:
            text += f.read()
    names = dict(re.findall(r"(k\w+) = (0x[0-9A-Fa-f]{4})", text))
    records = re.findall(r'\{(0x[0-9A-Fa-f]{4}|k\w+), "([^"]*)"\}', text)
    return {int(names.get(key, key), 16): text for key, text in records}


class RenderTest(unittest.TestCase):
    def renderings(self):
        runs = []
        if shutil.which("groff"):
            for device in ("utf8", "ascii"):
                runs.append(["groff", "-man", "-T" + device, "-ww", "-z", PAGE])
        if shutil.which("man"):
            runs.append(["man", "--warnings", "-l", PAGE])
        if not runs:
            self.skipTest("neither groff nor man is installed")
        return runs

    def test_renders_without_warnings(self):
        if shutil.which("groff"):
            # The Windows zip's wording.
            r = subprocess.run(["groff", "-man", "-Tascii", "-ww", "-z", "-rwindows=1", PAGE],
                               stderr=subprocess.PIPE, timeout=60)
            self.assertEqual((r.returncode, r.stderr), (0, b""))
        for args in self.renderings():
            for lang in ("C", "C.UTF-8"):
                with self.subTest(args=args[:4], lang=lang):
                    env = dict(os.environ, LANG=lang, LC_ALL=lang, MANWIDTH="80", MANPAGER="cat",
                               PAGER="cat")
                    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env=env, timeout=60)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stderr.decode(errors="replace"), "")
                    if "-z" not in args:
                        shown = r.stdout.decode(errors="replace")
                        for name in SECTIONS:
                            self.assertRegex(shown, r"(?m)^%s$" % re.escape(name))


class HostWordingTest(unittest.TestCase):
    def setUp(self):
        if not shutil.which("groff"):
            self.skipTest("no groff on this machine")

    def test_each_host_has_its_own_words(self):
        # Words, not lines: the justified text may put two blanks anywhere.
        posix, windows = (" ".join(rendered(w).split()) for w in (0, 1))
        for word in ("libexec", "/dev/null", "umask", "kill -TSTP", "sed -i '", "UTF-8", "cp(1)"):
            with self.subTest(word=word):
                self.assertTrue(word in posix and word not in windows)
        for word in ("vtcommand.exe", "NUL,", "cmd.exe", "vortelan /?", "access rights"):
            with self.subTest(word=word):
                self.assertTrue(word in windows and word not in posix)

    def test_windows_wording_says_nothing_posix_only(self):
        self.assertEqual(posix_only_words(rendered(1)), [])

    def test_help_shows_the_pages_synopsis(self):
        r = run(["--help"], scratch(self).path)
        self.assertEqual(r.returncode, 0, r.stdout)
        shown = synopsis(rendered(1 if WINDOWS else 0))
        self.assertEqual(usage(r.stdout.decode("ascii")), shown)
        self.assertEqual(shown[0], "vortelan [name]")

    def test_page_is_dated_and_names_the_programs_version(self):
        r = run(["--version"], scratch(self).path)
        version = r.stdout.decode("ascii").splitlines()[0]
        header = re.search(r'^\.TH \S+ 1 (\S+) "([^"]+)"', read_page(), re.M)
        self.assertRegex(header.group(1), r"^\d{4}-\d{2}-\d{2}$")
        self.assertEqual(header.group(2), version)


class ContentTest(unittest.TestCase):
    def test_diagnostics_are_the_programs_messages(self):
        texts = catalogue()
        listed = re.findall(r'^\.B "(\d+) (.+)"$', section(read_page(), "DIAGNOSTICS"), re.M)
        self.assertGreater(len(listed), 10)
        for number, message in listed:
            with self.subTest(number=number):
                self.assertEqual(texts.get(0x1000 + int(number)), message)
        page = read_page()
        for key in (0x8000, 0x8007, 0x800D, 0x9000, 0x9007, 0x9801, 0x9802, 0x9803, 0x9804):
            with self.subTest(key=hex(key)):
                self.assertIn(texts[key], page)
        report = texts[0x8008] + texts[0x800B] + "VORTELAN" + texts[0x800C]
        self.assertIn(".BI \"\" MESSAGE \"%s\" SSSS : OOOO" % report, page)

    def test_example_is_what_the_program_makes(self):
        data, listed, screen = displays(section(read_page(), "OUTPUT FORMAT"))
        folder = scratch(self)
        folder.write("EXAMPLE.TXT", b"".join(line.encode() + b"\r\n" for line in data))
        r = run(["EXAMPLE.TXT"], folder.path)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(folder.read("EXAMPLE.TXT").decode().split("\r\n"), listed + [""])
        shown = r.stdout.decode("cp437").split("\r\n")
        self.assertEqual(shown[-len(screen) - 1:], screen + [""])


if __name__ == "__main__":
    vtharness.main()
