"""The check `make` runs first: one line naming the Debian packages a step
lacks, failing only for those the step cannot do without, on a fresh
machine too; the README's install line names the same packages; and the
format check without git fails and says so.

POSIX only: the Debian package check of the POSIX front door."""
import os
import re
import subprocess
import unittest

import vtharness
from vtharness import ROOT, clean_env, scratch

SCRIPT = os.path.join(ROOT, "cmake", "prerequisites.sh")


class PrerequisitesTest(unittest.TestCase):
    def path_without(self, commands, fakes=None):
        """A PATH of links to every command on this one but `commands`, and
        the shell scripts `fakes` (name: body) in place of their namesakes."""
        farm = scratch(self, programs=True)
        for name, body in (fakes or {}).items():
            os.chmod(farm.write(name, b"#!/bin/sh\n" + body.encode()), 0o755)
        for folder in os.environ.get("PATH", "").split(":"):
            if not os.path.isdir(folder):
                continue
            for name in os.listdir(folder):
                if name not in commands and not farm.exists(name):
                    os.symlink(os.path.join(folder, name), farm.join(name))
        return farm.path

    def check(self, step, without=(), env=None, fakes=None, mode=()):
        extra = {"PATH": self.path_without(set(without), fakes)}
        extra.update(env or {})
        return subprocess.run(["sh", SCRIPT, *mode, step], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=clean_env(extra), text=True, timeout=60)

    def test_missing_packages_in_one_line(self):
        cases = [
            # step, commands taken away, compilers named, status, packages named
            ("build", ["cmake"], {}, 1, "cmake (needed)"),
            ("build", [], {"CXX": "no-such-c++"}, 1, "g++ (needed)"),
            ("test", [], {"SANITIZE_CXX": "no-such-clang++"}, 1, "clang (needed)"),
            ("test", ["tmux", "lintian"], {}, 0, "tmux lintian (their tests are skipped)"),
            ("test", ["readelf", "tmux"], {}, 1,
             "binutils (needed), tmux (their tests are skipped)"),
        ]
        for step, without, env, status, named in cases:
            with self.subTest(step=step, without=without, env=env):
                r = self.check(step, without, env)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn("missing Debian packages: %s; install with: sudo apt-get install " %
                              named, r.stderr)

    def test_a_fresh_machine_is_told_every_package(self):
        # Without the compilers, what is checked through them is asked of
        # the package database, here one that has nothing installed.
        nothing = {"dpkg-query": "exit 1\n"}
        compilers = {"CXX": "no-such-c++", "SANITIZE_CXX": "no-such-clang++"}
        cases = [
            ("build", "g++ libgtest-dev (needed)"),
            ("test", "g++ libgtest-dev clang libclang-rt-dev (needed)"),
        ]
        for step, named in cases:
            with self.subTest(step=step):
                r = self.check(step, env=compilers, fakes=nothing)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn("missing Debian packages: %s;" % named, r.stderr)
        # What CI installs, with git for the format check and groff for the
        # Windows package's manual page.
        r = self.check("ci", ["git", "groff"], compilers, nothing, ["--missing"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.split(), ["g++", "libgtest-dev", "clang", "libclang-rt-dev",
                                            "groff-base", "git"])
        # With the packages installed, only the compilers are named.
        r = self.check("test", env=compilers,
                       fakes={"dpkg-query": "echo installed\n"}, mode=["--missing"])
        self.assertEqual(r.stdout.split(), ["g++", "clang"])

    def test_format_check_without_git_says_so(self):
        r = subprocess.run(["make", "-s", "-C", ROOT, "format-check"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True, timeout=60,
                           env=clean_env({"PATH": self.path_without({"git"})}))
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("format-check: no C++ files listed: it needs git and a git checkout",
                      r.stderr)

    def test_a_step_does_not_ask_for_what_only_a_later_one_needs(self):
        r = self.check("build", ["tmux", "readelf", "lintian"], {"SANITIZE_CXX": "no-such"})
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_readme_install_line_names_what_make_test_needs(self):
        with open(os.path.join(ROOT, "README.md")) as f:
            lines = re.findall(r"^sudo apt-get install (.*)$", f.read(), re.M)
        listed = subprocess.run(["sh", SCRIPT, "--list", "test"], stdout=subprocess.PIPE,
                                text=True, check=True).stdout.split()
        self.assertIn(sorted(listed), [sorted(line.split()) for line in lines])


if __name__ == "__main__":
    vtharness.main()
