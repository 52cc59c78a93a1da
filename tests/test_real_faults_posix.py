"""End to end: real faults of the host (a file-size limit, a folder where the
backup goes, a standard output that takes nothing, a read-only file system).
Each run ends with the error the tables give, and the data is never lost:
the input is unchanged, or the backup holds it exactly.

POSIX only: POSIX mounts: a read-only bind mount, a full tmpfs."""
import os
import resource
import shutil
import subprocess
import sys
import unittest

import vtharness
from vtharness import VORTELAN, clean_env, list_of, report_re, run, scratch


def sample(lines):
    return b"".join(b"%d.0 2.5 -3.25\r\n" % i for i in range(lines))


class FileSizeLimitTest(unittest.TestCase):
    """A file-size limit is a full disk to the program (and to the copy)."""

    def setUp(self):
        self.dir = scratch(self)
        self.data = sample(300)
        self.list = list_of(self.data)
        self.assertGreater(len(self.list), len(self.data))

    def run_limited(self, limit):
        self.dir.write("DATA.TXT", self.data)
        return subprocess.run(
            [VORTELAN, "DATA.TXT"], cwd=self.dir.path, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=clean_env(), timeout=60,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))

    def test_the_rewrite_past_the_limit_is_a_full_disk(self):
        # The backup fits; the list, longer than the data, does not.
        limit = len(self.data) + (len(self.list) - len(self.data)) // 2 + 7
        r = self.run_limited(limit)
        self.assertEqual(r.returncode, 61, r.stdout[-200:])
        # The input is put back, and the line after the report says so.
        kept = b"Input file DATA.TXT unchanged\r\n"
        self.assertTrue(r.stdout.endswith(kept), r.stdout[-200:])
        self.assertRegex(r.stdout[:-len(kept)], report_re(b"Disk full"))
        self.assertEqual(self.dir.read("DATA.TXT"), self.data)
        self.assertEqual(self.dir.read("DATA.BAK"), self.data)
        self.assertEqual(r.stderr, b"")
        # Room freed, the same command again converts it.
        r = self.run_limited(resource.RLIM_INFINITY)
        self.assertEqual(r.returncode, 0, r.stdout[-200:])
        self.assertEqual(self.dir.read("DATA.TXT"), self.list)
        self.assertEqual(self.dir.read("DATA.BAK"), self.data)

    def test_a_copy_cut_short_by_the_limit_stops_the_run_before_the_rewrite(self):
        limit = len(self.data) // 2
        r = self.run_limited(limit)
        self.assertEqual(r.returncode, 75, r.stdout[-200:])
        reason = (b"The backup DATA.BAK is shorter than DATA.TXT: the copy did not finish "
                  b"(interrupted, or the disk is full); make room and run again\r\n")
        self.assertTrue(r.stdout.endswith(reason), r.stdout[-200:])
        self.assertRegex(r.stdout[:-len(reason)], report_re(b"Path/File access error"))
        self.assertEqual(self.dir.read("DATA.TXT"), self.data)
        # The copy's part is gone, so the disk is not kept full.
        self.assertEqual(self.dir.read("DATA.BAK"), b"")


class HostFaultTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.data = sample(2000)

    def test_a_folder_where_the_backup_goes(self):
        self.dir.write("DATA.TXT", self.data)
        os.mkdir(self.dir.join("DATA.BAK"))
        r = run(["DATA.TXT"], self.dir.path)
        self.assertEqual(r.returncode, 75, r.stdout[-200:])
        self.assertRegex(r.stdout, report_re(b"Path/File access error"))
        self.assertEqual(self.dir.read("DATA.TXT"), self.data)
        self.assertEqual(os.listdir(self.dir.join("DATA.BAK")), [])

    def assert_converted(self, status):
        self.assertEqual(status, 0)
        self.assertEqual(self.dir.read("DATA.TXT"), list_of(self.data))
        self.assertEqual(self.dir.read("DATA.BAK"), self.data)

    def test_standard_output_on_a_full_device(self):
        self.dir.write("DATA.TXT", self.data)
        with open("/dev/full", "wb") as full:
            r = subprocess.run([VORTELAN, "DATA.TXT"], cwd=self.dir.path,
                               stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE,
                               env=clean_env(), timeout=60)
        self.assert_converted(r.returncode)
        self.assertEqual(r.stderr, b"")

    def test_standard_output_into_a_pipe_closed_early(self):
        # More messages than a pipe holds, so the run is still writing them
        # when the reader goes.
        self.data = sample(5000)
        for read_first in (0, 300):
            with self.subTest(read_first=read_first):
                self.dir.write("DATA.TXT", self.data)
                if self.dir.exists("DATA.BAK"):
                    os.remove(self.dir.join("DATA.BAK"))
                p = subprocess.Popen([VORTELAN, "DATA.TXT"], cwd=self.dir.path,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=clean_env())
                if read_first:
                    self.assertEqual(len(p.stdout.read(read_first)), read_first)
                p.stdout.close()
                err = p.stderr.read()
                p.stderr.close()
                self.assert_converted(p.wait(timeout=60))
                self.assertEqual(err, b"")


# Mounts a tmpfs, puts the files there, makes it read-only and runs the
# program inside it; the results go back to a writable folder.
READ_ONLY_SCRIPT = r"""
set -e
mount -t tmpfs -o size=1m vtro "$MNT"
cp "$IO/DATA.TXT" "$MNT/DATA.TXT"
if [ -e "$IO/DATA.BAK" ]; then cp "$IO/DATA.BAK" "$MNT/DATA.BAK"; fi
mount -o remount,ro "$MNT"
set +e
(cd "$MNT" && "$VORTELAN" DATA.TXT >"$IO/stdout" 2>"$IO/stderr" </dev/null)
echo $? >"$IO/status"
ls "$MNT" >"$IO/names"
cp "$MNT/DATA.TXT" "$IO/after"
umount "$MNT"
"""


def read_only_mounts_possible():
    """Root with a private mount namespace to hand; None when so, else why not."""
    if not sys.platform.startswith("linux"):
        return "not Linux"
    if os.geteuid() != 0:
        return "needs root to mount a file system"
    if not shutil.which("unshare"):
        return "no unshare"
    probe = subprocess.run(["unshare", "-m", "sh", "-c",
                            "d=$(mktemp -d) && mount -t tmpfs t $d && "
                            "mount -o remount,ro $d && umount $d && rmdir $d"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return None if probe.returncode == 0 else "cannot mount in a private mount namespace"


READ_ONLY_UNAVAILABLE = read_only_mounts_possible()


@unittest.skipIf(READ_ONLY_UNAVAILABLE is not None,
                 "read-only file system: %s" % READ_ONLY_UNAVAILABLE)
class ReadOnlyFileSystemTest(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        os.mkdir(self.dir.join("mnt"))
        os.mkdir(self.dir.join("io"))
        self.data = sample(50)

    def run_read_only(self, with_backup):
        io = self.dir.join("io")
        self.dir.write("io/DATA.TXT", self.data)
        if with_backup:
            self.dir.write("io/DATA.BAK", self.data)
        env = clean_env()
        env.update(MNT=self.dir.join("mnt"), IO=io, VORTELAN=VORTELAN)
        subprocess.run(["unshare", "-m", "sh", "-c", READ_ONLY_SCRIPT], env=env, check=True,
                       timeout=60)
        status = int(self.dir.read("io/status"))
        return status, self.dir.read("io/stdout")

    def test_no_backup_can_be_made(self):
        # The input's lock, taken through a handle that may write, meets the
        # write-protected disk before any copy is tried.
        status, out = self.run_read_only(with_backup=False)
        self.assertEqual(status, 70, out[-200:])
        self.assertRegex(out, report_re(b"Permission denied"))
        self.assertEqual(self.dir.read("io/after"), self.data)
        self.assertEqual(self.dir.read("io/names"), b"DATA.TXT\n")

    def test_the_rewrite_meets_a_write_protected_disk(self):
        # A backup left by an earlier run holds the data; the journal cannot
        # be made beside it.
        status, out = self.run_read_only(with_backup=True)
        self.assertEqual(status, 70, out[-200:])
        self.assertRegex(out, report_re(b"Permission denied"))
        self.assertEqual(self.dir.read("io/after"), self.data)
        self.assertEqual(self.dir.read("io/stderr"), b"")


if __name__ == "__main__":
    vtharness.main()
