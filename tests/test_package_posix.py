"""The Debian package: CPack builds it from the build folder; its contents,
its control fields, the same package whatever the builder's umask, the
program unpacked from it converting a file, and its version and licence.

POSIX only: the Debian package, where the Windows zip is test_package_windows."""
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

import vtharness
from vtharness import BUILD, SOURCE, TEMP, clean_env, scratch, shown

# Whether the build took the host's hardening flags, as a shipped one does.
HARDENED = os.environ.get("VORTELAN_HARDENED") == "1"
MAINTAINER = "VORTELAN team <team@vortelan.invalid>"
EXECUTABLES = ["./usr/bin/vortelan", "./usr/libexec/vortelan/vtcommand"]
DOCUMENTS = ["./usr/share/man/man1/vortelan.1.gz", "./usr/share/doc/vortelan/README.md.gz",
             "./usr/share/doc/vortelan/examples/POINTS.TXT", "./usr/share/doc/vortelan/copyright",
             "./usr/share/doc/vortelan/changelog.Debian.gz",
             "./usr/share/lintian/overrides/vortelan", "./usr/share/vortelan/vt-load.lsp"]


def output(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, timeout=120).stdout.decode()


def build_package(out, umask=None, env=None):
    """Builds the package into the folder `out` with CPack, under `umask`
    when given and with `env` over this environment: the .deb's path."""
    r = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       env=dict(os.environ, **(env or {})),
                       preexec_fn=None if umask is None else lambda: os.umask(umask), timeout=300)
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    if r.returncode != 0 or len(debs) != 1:
        raise AssertionError(r.stdout.decode(errors="replace"))
    return os.path.join(out, debs[0])


def listing(deb):
    """Each entry of the package's files as `dpkg-deb -c` shows it: mode,
    owner and name."""
    return [(f[0], f[1], f[-1]) for f in (line.split() for line in output(["dpkg-deb", "-c", deb])
                                          .splitlines())]


def ar_members(deb):
    """The name and mode of each member of the .deb's ar archive."""
    with open(deb, "rb") as f:
        data = f.read()
    assert data.startswith(b"!<arch>\n"), deb
    members, at = [], 8
    while at < len(data):
        name, mode, size = struct.unpack("16s24x8s10s2x", data[at:at + 60])
        members.append((name.decode().strip(), mode.decode().strip()))
        at += 60 + int(size) + int(size) % 2
    return members


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in ("cpack", "dpkg-deb") if shutil.which(tool) is None]
        if missing:
            raise unittest.SkipTest("no %s on this machine" % " or ".join(missing))
        cls.out = tempfile.mkdtemp(prefix="vtp", dir=TEMP)
        try:
            cls.deb = build_package(cls.out)
        except BaseException:
            shutil.rmtree(cls.out, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_file_name_and_fields(self):
        arch = output(["dpkg-deb", "-f", self.deb, "Architecture"]).strip()
        self.assertEqual(os.path.basename(self.deb), "vortelan_1.0-1_%s.deb" % arch)
        fields = {
            name: output(["dpkg-deb", "-f", self.deb, name]).strip()
            for name in ("Package", "Version", "Maintainer", "Depends", "Description", "Homepage",
                         "Section", "Priority")
        }
        # The project has no home page, and names none.
        self.assertEqual(fields["Homepage"], "")
        self.assertEqual(fields["Package"], "vortelan")
        self.assertEqual(fields["Version"], "1.0-1")
        self.assertEqual(fields["Maintainer"], MAINTAINER)
        self.assertEqual((fields["Section"], fields["Priority"]), ("utils", "optional"))
        # The C library and the C++ runtime are shared, so that the
        # system's updates of them reach the programs.
        depends = [d.split()[0] for d in fields["Depends"].split(",")]
        self.assertLessEqual({"libc6", "libstdc++6", "libgcc-s1"}, set(depends))
        summary, _, body = fields["Description"].partition("\n")
        self.assertIn("AutoLISP", summary)
        self.assertIn(".BAK", body)

    def test_contents(self):
        listing = {}
        for line in output(["dpkg-deb", "-c", self.deb]).splitlines():
            fields = line.split()
            listing[fields[-1]] = fields[0]
        for name in EXECUTABLES:
            with self.subTest(name=name):
                self.assertEqual(listing.get(name), "-rwxr-xr-x")
        for name in DOCUMENTS:
            with self.subTest(name=name):
                self.assertEqual(listing.get(name), "-rw-r--r--")
        # Nothing of the build or the tests goes into the package.
        files = sorted(n for n, mode in listing.items() if not mode.startswith("d"))
        self.assertEqual(files, sorted(EXECUTABLES + DOCUMENTS))

    def test_same_package_under_any_umask(self):
        # With its times fixed, a build gives the same bytes as the one
        # before: the umask must not tell the builders apart.
        packages = {}
        for umask in (0o022, 0o077, 0o002):
            packages[umask] = build_package(scratch(self).path, umask,
                                            {"SOURCE_DATE_EPOCH": "1700000000"})
        usual = listing(packages[0o022])
        folders = [(mode, name) for mode, _, name in usual if mode.startswith("d")]
        self.assertTrue(folders)
        self.assertEqual(folders, [("drwxr-xr-x", name) for _, name in folders])
        for umask, deb in packages.items():
            with self.subTest(umask=oct(umask)):
                self.assertEqual(listing(deb), usual)
                self.assertEqual(ar_members(deb), [("debian-binary", "100644"),
                                                   ("control.tar.gz", "100644"),
                                                   ("data.tar.gz", "100644")])
                with open(deb, "rb") as f, open(packages[0o022], "rb") as g:
                    self.assertTrue(f.read() == g.read(), "the packages' bytes differ")

    def unpacked(self):
        root = scratch(self, programs=True).path  # its program is run
        subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True, timeout=60)
        return root

    def test_one_version(self):
        # The package's version, its changelog's and the program's --version
        # are the project's one version.
        version = output(["dpkg-deb", "-f", self.deb, "Version"]).strip()
        root = self.unpacked()
        program = output([os.path.join(root, "usr/bin/vortelan"), "--version"]).splitlines()[0]
        self.assertEqual("vortelan " + version.rsplit("-", 1)[0], program)
        with gzip.open(os.path.join(root, "usr/share/doc/vortelan/changelog.Debian.gz"), "rt") as f:
            self.assertEqual(f.readline().split()[:2], ["vortelan", "(%s)" % version])

    def test_copyright_holds_the_licence(self):
        with open(os.path.join(self.unpacked(), "usr/share/doc/vortelan/copyright")) as f:
            copyright = f.read()
        self.assertTrue(copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        stanza = re.search(r"^Files: \*\nCopyright: (.*)\nLicense: Expat\n((?: .*\n)+)",
                           copyright, re.M)
        self.assertIsNotNone(stanza, copyright)
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            licence = f.read()
        self.assertIn("Copyright (c) %s\n" % stanza.group(1), licence)
        text = "".join("\n" if line == " ." else line[1:] + "\n"
                       for line in stanza.group(2).splitlines())
        self.assertEqual(text, licence[licence.index("Permission is hereby granted"):])

    def test_programs_are_hardened_as_debians(self):
        # Where dpkg-buildflags gives the flags: position-independent,
        # relocations read-only and bound at start, fortified calls, stack
        # protection, and no compiler notes left.
        if not HARDENED:
            self.skipTest("this build takes no hardening flags (a checked build, or no "
                          "dpkg-buildflags)")
        root = self.unpacked()
        for name in EXECUTABLES:
            with self.subTest(name=name):
                path = os.path.join(root, name)
                elf = output(["readelf", "-h", "-l", "-d", "-S", "-W", "--dyn-syms", path])
                self.assertRegex(elf, r"Type: +DYN")
                self.assertIn("GNU_RELRO", elf)
                self.assertRegex(elf, r"\(FLAGS\) +BIND_NOW")
                self.assertRegex(elf, r"__\w+_chk@")
                self.assertIn("__stack_chk_fail", elf)
                self.assertNotIn(" .comment ", elf)
                self.assertIn("libstdc++.so.6", elf)

    def test_lintian_reports_nothing_but_the_override(self):
        if shutil.which("lintian") is None:
            self.skipTest("no lintian on this machine")
        r = subprocess.run(["lintian", "--no-cfg", "--pedantic", "--display-info", "--show-overrides",
                            self.deb], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=300)
        report = r.stdout.decode(errors="replace")
        tags = [m.group(1) for m in re.finditer(r"^[EWIPXO]: \S+: (\S+)", report, re.M)]
        if not HARDENED:  # a checked build, which no one ships
            tags = [t for t in tags if not t.startswith("hardening-")]
        self.assertEqual(tags, ["initial-upload-closes-no-bugs"], report)
        self.assertEqual(r.returncode, 0, report)

    def test_unpacked_program_converts(self):
        root = self.unpacked()
        data = scratch(self)
        data.write("DATA.TXT", b"1 2\r\n  \r\n3 4\r\n")
        env = clean_env({"PATH": "/usr/bin:/bin"})
        r = subprocess.run([os.path.join(root, "usr/bin/vortelan"), "DATA.TXT"], cwd=data.path,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=env, timeout=60)
        self.assertEqual(r.returncode, 0, shown(r))
        self.assertEqual(data.read("DATA.TXT"), b"'((1 2)\r\n  (3 4)\r\n )\r\n")
        self.assertEqual(data.read("DATA.BAK"), b"1 2\r\n  \r\n3 4\r\n")


if __name__ == "__main__":
    vtharness.main()
