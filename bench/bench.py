#!/usr/bin/env python3
"""Benchmarks of a whole VORTELAN run against the same work done plainly.

    python3 bench/bench.py              # `make` the build a user gets, run everything
    python3 bench/bench.py --runs 3     # fewer rounds
    python3 bench/bench.py --compare OTHER/vortelan   # another build, in the same rounds
    python3 bench/bench.py --profile    # also: where the time of a run goes (valgrind)
    python3 bench/bench.py --windows    # also: the Windows build under Wine

Inputs are made in a scratch folder and deleted at the end. Each timed run
starts from a fresh copy of its input with the disk caught up (sync), so
that one run's writes do not slow the next; the runs of the variants
alternate. Times are medians of wall-clock seconds, each taken around a
blocking wait for the run's end.

Every time is given as a ratio to the floor: bench/floor.c, built here, a
plain C program that does the program's durable work (the copy to the
backup with its disk writes started behind it, the commit of the backup
and its folder, the compare, the cut of the input and its commit, the list
with the same line rules and the same messages, held in large writes),
with its messages to /dev/null. Beside it stand what a user could do
instead: cp IN IN.BAK && sync IN.BAK . && cat IN.BAK > IN (less work: no
compare, no line rules, no list), and cp with one awk pass that writes the
list.
"""
import argparse
import os
import random
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MB = 1000 * 1000

# The job done with the usual tools: a backup, then one awk pass that trims
# blanks, skips blank lines, writes the list with CR LF ends and prints a
# progress line per line.
AWK_PROGRAM = r"""BEGIN { RS = "\r\n"; n = 0 }
{ sub(/^ +/, ""); sub(/ +$/, ""); if ($0 == "") next
  printf "%s%s)\r\n", (n == 0 ? "'((" : "  ("), $0 > out
  n++; printf "Line number %d processed...\r\n", n }
END { printf " )\r\n" > out }"""


def build(build_dir):
    """The programs as `make` builds them, the build a user gets."""
    r = subprocess.run(["make", "-C", ROOT, "--no-print-directory", "build", "BUILD=" + build_dir],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit(r.stdout)
    return os.path.join(build_dir, "vortelan")


def build_floor(scratch):
    """bench/floor.c, optimized as the program is."""
    floor = os.path.join(scratch, "vtfloor")
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        sys.exit("the floor needs a C compiler (cc)")
    r = subprocess.run([compiler, "-O3", "-o", floor, os.path.join(ROOT, "bench", "floor.c")],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit(r.stdout)
    return floor


# ---- Inputs -------------------------------------------------------------

def coordinate(rng):
    return b"%.3f %.3f %.3f" % (rng.uniform(-9999, 9999), rng.uniform(-9999, 9999),
                                rng.uniform(0, 999))


def short_lines(rng):
    """Coordinate lines of about 25 bytes; one in ten with blanks to trim."""
    out = []
    for i in range(40000):
        line = coordinate(rng)
        if i % 10 == 0:
            line = b"  " + line + b" "
        out.append(line + b"\r\n")
    return b"".join(out)


def long_lines(rng):
    """Lines of about 4 KB: many coordinates on one line."""
    out = []
    for _ in range(250):
        parts = []
        size = 0
        while size < 4000:
            c = coordinate(rng)
            parts.append(c)
            size += len(c) + 1
        out.append(b" ".join(parts) + b"\r\n")
    return b"".join(out)


def half_blank(rng):
    """Every other line blank, or only blanks."""
    out = []
    for i in range(40000):
        out.append(coordinate(rng) + b"\r\n")
        out.append(b"\r\n" if i % 2 else b"     \r\n")
    return b"".join(out)


def make_input(path, block, size):
    """`size` bytes (rounded up to whole blocks) of the block repeated."""
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(block)
            written += len(block)
    return os.path.getsize(path)


# ---- Runs ---------------------------------------------------------------

class Bench:
    def __init__(self, vortelan, scratch, floor=None, other=None):
        self.vortelan = vortelan
        self.floor_program = floor
        self.other = other  # another build, timed beside this one
        self.dir = scratch
        self.env = dict(os.environ)
        self.env.pop("COMSPEC", None)  # the companion beside the program
        self.env["LC_ALL"] = "C"

    def path(self, name):
        return os.path.join(self.dir, name)

    def fresh(self, original):
        """DATA.TXT as the input, no backup, the disk caught up."""
        shutil.copyfile(original, self.path("DATA.TXT"))
        for name in ("DATA.BAK", "OUT.TXT"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        os.sync()

    def timed(self, argv, stdout=subprocess.DEVNULL, shell=False):
        """Wall-clock seconds of one run, ended by a blocking wait (a polling
        wait would round every time up to its interval)."""
        start = time.perf_counter()
        p = subprocess.Popen(argv, cwd=self.dir, stdin=subprocess.DEVNULL, stdout=stdout,
                             stderr=subprocess.DEVNULL, env=self.env, shell=shell)
        _, status, _ = os.wait4(p.pid, 0)
        elapsed = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            sys.exit("failed (%d): %s" % (p.returncode, argv))
        return elapsed

    def vortelan_null(self):
        return self.timed([self.vortelan, "DATA.TXT"])

    def vortelan_file(self):
        with open(self.path("OUT.TXT"), "wb") as out:
            return self.timed([self.vortelan, "DATA.TXT"], stdout=out)

    def other_null(self):
        return self.timed([self.other, "DATA.TXT"])

    def other_file(self):
        with open(self.path("OUT.TXT"), "wb") as out:
            return self.timed([self.other, "DATA.TXT"], stdout=out)

    def floor(self):
        return self.timed([self.floor_program, "DATA.TXT", "DATA.BAK"])

    def floor_file(self):
        with open(self.path("OUT.TXT"), "wb") as out:
            return self.timed([self.floor_program, "DATA.TXT", "DATA.BAK"], stdout=out)

    def awk(self):
        return self.timed("cp DATA.TXT DATA.BAK && awk -v out=DATA.TXT '%s' DATA.BAK"
                          % AWK_PROGRAM.replace("'", "'\"'\"'"), shell=True)

    def durable_copy(self):
        return self.timed("cp DATA.TXT DATA.BAK && sync DATA.BAK . && cat DATA.BAK > DATA.TXT",
                          shell=True)

    def cp_only(self):
        return self.timed(["cp", "DATA.TXT", "DATA.BAK"])

    def result(self):
        with open(self.path("DATA.TXT"), "rb") as f:
            return f.read()

    def check_same_bytes(self, original):
        """The floor and the awk pipeline make the file VORTELAN makes, and
        the floor sends its messages."""
        self.fresh(original)
        with open(self.path("OUT.TXT"), "wb") as out:
            self.timed([self.vortelan, "DATA.TXT"], stdout=out)
        ours = self.result()
        with open(self.path("OUT.TXT"), "rb") as f:
            messages = f.read()
        self.fresh(original)
        self.floor_file()
        with open(self.path("OUT.TXT"), "rb") as f:
            if self.result() != ours or f.read() != messages:
                sys.exit("the floor and VORTELAN disagree on %s" % original)
        self.fresh(original)
        self.awk()
        if self.result() != ours:
            sys.exit("the awk pipeline and VORTELAN disagree on %s" % original)

    def commit_seconds(self, original):
        """Seconds the run spends in fsync (the backup's commit), from strace."""
        if not shutil.which("strace"):
            return None
        self.fresh(original)
        log = self.path("strace.log")
        subprocess.run(["strace", "-f", "-T", "-e", "trace=fsync", "-o", log, self.vortelan,
                        "DATA.TXT"], cwd=self.dir, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        total = 0.0
        with open(log) as f:
            for line in f:
                if "fsync(" in line and line.rstrip().endswith(">"):
                    total += float(line.rstrip()[:-1].rsplit("<", 1)[1])
        os.remove(log)
        return total

    def peak_rss_kib(self, original):
        """Peak resident memory of the run: the program and the interpreter it
        waits for, as /usr/bin/time reports it for its child."""
        self.fresh(original)
        r = subprocess.run(["/usr/bin/time", "-f", "%M", self.vortelan, "DATA.TXT"],
                           cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, env=self.env, text=True)
        if r.returncode != 0:
            sys.exit("the memory run failed: %s" % r.stderr)
        return int(r.stderr.strip().splitlines()[-1])


class Pane:
    """A detached tmux pane of 80 by 25 with a shell, on a tmux server of its
    own; a command is timed by the shell in the pane, and the harness waits
    on a tmux channel that the shell signals after it."""

    def __init__(self, directory):
        self.server = "vtbench%d" % os.getpid()
        self.dir = directory
        env = dict(os.environ)
        env.pop("LC_ALL", None)
        env.pop("COMSPEC", None)
        env.update(LANG="C.UTF-8", TERM="screen")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", "80", "-y", "25",
                  "-c", directory, "env PS1='$ ' sh", env=env)

    def tmux(self, *args, env=None):
        return subprocess.run(["tmux", "-L", self.server] + list(args), env=env, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout

    def timed(self, command):
        stamp = os.path.join(self.dir, "ELAPSED")
        if os.path.exists(stamp):
            os.remove(stamp)
        self.tmux("send-keys", "-t", "bench", "clear; t0=$(date +%%s%%N); %s; t1=$(date +%%s%%N); "
                  "echo $((t1 - t0)) > ELAPSED; tmux -L %s wait-for -S done" % (command, self.server),
                  "Enter")
        self.tmux("wait-for", "done")
        with open(stamp) as f:
            return int(f.read()) / 1e9

    def capture(self, command, path):
        """The bytes `command` sends to the pane, less its cursor queries
        (sent again, they would have the pane type their answers)."""
        raw = path + ".raw"
        self.tmux("pipe-pane", "-t", "bench", "-o", "cat > %s" % shlex.quote(raw))
        self.timed(command)
        self.tmux("pipe-pane", "-t", "bench")
        size = -1
        while size != os.path.getsize(raw):  # the pipe's reader finishes writing
            size = os.path.getsize(raw)
            time.sleep(0.2)
        with open(raw, "rb") as f:
            data = f.read().replace(b"\x1b[6n", b"")
        os.remove(raw)
        with open(path, "wb") as f:
            f.write(data)
        return len(data)

    def close(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def terminal(bench, vortelan, scratch, rounds):
    """A run in a tmux pane against `cat` of the very bytes it sent there."""
    if not shutil.which("tmux"):
        print("terminal: skipped, tmux is not installed")
        return
    original = os.path.join(scratch, "TERM.ORG")
    make_input(original, short_lines(random.Random(3)), 20 * MB)
    pane = Pane(scratch)
    try:
        run = "%s DATA.TXT" % shlex.quote(vortelan)
        bench.fresh(original)
        sent = pane.capture(run, os.path.join(scratch, "SENT"))
        times = {"vortelan": [], "cat": []}
        for r in range(rounds):
            order = ["vortelan", "cat"] if r % 2 == 0 else ["cat", "vortelan"]
            for name in order:
                bench.fresh(original)
                times[name].append(pane.timed(run if name == "vortelan" else "cat SENT"))
        vt, cat = (statistics.median(times[k]) for k in ("vortelan", "cat"))
        print("terminal (tmux 80x25, 20 MB short lines, %d MB sent): vortelan %.3f s, cat of the"
              " same bytes %.3f s, ratio %.2f (goal: at most 1.15)" % (sent // MB, vt, cat, vt / cat))
    finally:
        pane.close()
        os.remove(original)


def gigabyte(bench, original, short_100mb):
    """1 GB of short lines against the floor, two rounds in turned orders
    (the first run after the input is made meets a page cache full of it),
    the faster of each; and against ten times the 100 MB run (linear time)."""
    variants = [("vortelan", bench.vortelan_null), ("floor", bench.floor)]
    if bench.other:
        variants.append(("other", bench.other_null))
    times = {name: [] for name, _ in variants}
    for order in (variants, variants[::-1]):
        for name, run in order:
            bench.fresh(original)
            times[name].append(run())
    best = {name: min(t) for name, t in times.items()}
    vt, floor = best["vortelan"], best["floor"]
    line = "1 GB short lines: vortelan %.2f s, floor %.2f s, ratio %.2f" % (vt, floor, vt / floor)
    if bench.other:
        line += "; the other build %.2f s, ratio %.2f" % (best["other"], best["other"] / floor)
    if short_100mb:
        line += "; %.2f times ten 100 MB runs" % (vt / (10 * short_100mb))
    print(line)


def small_runs(bench, scratch, rounds):
    """A three-line file against the floor, and in a folder of 2,000 files
    against an empty one."""
    original = os.path.join(scratch, "INPUT.ORG")
    with open(original, "wb") as f:
        f.write(b"1.0 2.0 3.0\r\n  4.0 5.0 6.0\r\n7.0 8.0 9.0\r\n")
    variants = [("vortelan", bench.vortelan_null), ("floor", bench.floor), ("cp", bench.cp_only)]
    if bench.other:
        variants.append(("other", bench.other_null))
    small = median_of(max(rounds, 20), variants, bench, original)
    crowded = Bench(bench.vortelan, os.path.join(scratch, "crowded"), bench.floor_program)
    os.mkdir(crowded.dir)
    for i in range(2000):
        with open(crowded.path("F%04d.DAT" % i), "wb"):
            pass
    full = median_of(max(rounds, 20), [("vortelan", crowded.vortelan_null)], crowded, original)
    shutil.rmtree(crowded.dir)
    os.remove(original)
    print("three-line file: vortelan %.4f s, floor %.4f s, one cp %.4f s; vortelan / floor %.2f"
          " (goal: at most 1.5)" % (small["vortelan"], small["floor"], small["cp"],
                                    small["vortelan"] / small["floor"]))
    if bench.other:
        print("three-line file: the other build %.4f s, %.2f times the floor" % (
            small["other"], small["other"] / small["floor"]))
    print("three-line file in a folder of 2,000 files: %.4f s, %.2f times the empty folder"
          " (goal: at most 1.1)\n" % (full["vortelan"], full["vortelan"] / small["vortelan"]))


def windows(bench, scratch, rounds):
    """The Windows build under Wine against `cmd /c copy` of the input plus a
    bare pass of the backup back into it, in the same Wine."""
    if not shutil.which("wine"):
        print("windows: skipped, wine is not installed")
        return
    windows_build = os.path.join(ROOT, "build-windows")
    r = subprocess.run(["make", "-C", ROOT, "--no-print-directory", "windows",
                        "build-windows/wine-prefix/system.reg"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit(r.stdout)
    env = dict(bench.env, WINEPREFIX=os.path.join(windows_build, "wine-prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="")
    wine = Bench(os.path.join(windows_build, "vortelan.exe"), scratch)
    wine.env = env
    original = os.path.join(scratch, "WINE.ORG")
    make_input(original, short_lines(random.Random(5)), 10 * MB)
    # One Wine server for every run, as a user's session has.
    server = subprocess.Popen(["wineserver", "-f", "-p"], env=env)
    try:
        variants = [("vortelan", lambda: wine.timed(["wine", wine.vortelan, "DATA.TXT"])),
                    ("copy", lambda: wine.timed(
                        ["wine", "cmd", "/c", "copy /b DATA.TXT DATA.BAK >nul && "
                         "type DATA.BAK > DATA.TXT"]))]
        m = median_of(rounds, variants, wine, original)
        print("windows (Wine, 10 MB short lines): vortelan.exe %.3f s, cmd /c copy plus a pass"
              " %.3f s, ratio %.2f" % (m["vortelan"], m["copy"], m["vortelan"] / m["copy"]))
    finally:
        subprocess.run(["wineserver", "-k"], env=env)
        server.wait()
        os.remove(original)


def median_of(rounds, variants, bench, original):
    times = {name: [] for name, _ in variants}
    for r in range(rounds):
        order = variants[r % len(variants):] + variants[:r % len(variants)]
        for name, run in order:
            bench.fresh(original)
            times[name].append(run())
    return {name: statistics.median(t) for name, t in times.items()}


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d CPUs (nproc)" % (model, os.cpu_count() or 0)


def profile(bench, vortelan, scratch):
    """Instruction counts of a 10 MB run of short lines, by function, inclusive."""
    if not shutil.which("valgrind") or not shutil.which("callgrind_annotate"):
        print("\nprofile: valgrind is not installed")
        return
    original = os.path.join(scratch, "PROFILE.ORG")
    make_input(original, short_lines(random.Random(4)), 10 * MB)
    bench.fresh(original)
    out = os.path.join(scratch, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, vortelan,
                    "DATA.TXT"], cwd=scratch, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=bench.env, check=True)
    lines = subprocess.run(["callgrind_annotate", "--inclusive=yes", out],
                           stdout=subprocess.PIPE, text=True).stdout.splitlines()
    with open(original, "rb") as f:
        count = sum(1 for l in f.read().split(b"\r\n") if l.strip(b" "))
    bench.fresh(original)
    floor_out = os.path.join(scratch, "floor.callgrind")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + floor_out,
                    bench.floor_program, "DATA.TXT", "DATA.BAK"], cwd=scratch,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    totals = [int(l.split()[0].replace(",", "")) for l in lines if "PROGRAM TOTALS" in l]
    floor_lines = subprocess.run(["callgrind_annotate", floor_out], stdout=subprocess.PIPE,
                                 text=True).stdout.splitlines()
    floor_totals = [int(l.split()[0].replace(",", "")) for l in floor_lines
                    if "PROGRAM TOTALS" in l]
    os.remove(floor_out)
    if totals and floor_totals:
        print("\nprofile: %.0f instructions per line in all, the floor %.0f" % (
            totals[0] / count, floor_totals[0] / count))
    print("\nprofile: instructions of a 10 MB run (%d lines), inclusive, by function" % count)
    seen = set()
    for line in lines:
        fields = line.split()
        if len(fields) < 3 or not fields[0].replace(",", "").isdigit():
            continue
        function = line.split(":", 1)[1] if ":" in line else ""
        function = function.split("vt::", 1)[1] if function.startswith("vt::") else ""
        name = function.replace("(anonymous namespace)::", "").split("(", 1)[0]
        if not name or name in seen:
            continue
        seen.add(name)
        print("  %14s  %6.0f per line  %s" % (fields[0], int(fields[0].replace(",", "")) / count,
                                              name))
        if len(seen) == 18:
            break
    os.remove(out)
    os.remove(original)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"),
                        help="build folder, built by `make` (default: build, as `make` does)")
    parser.add_argument("--runs", type=int, default=5, help="rounds of each variant")
    parser.add_argument("--scratch", default=None, help="folder for the inputs (default: /tmp)")
    parser.add_argument("--no-gigabyte", action="store_true", help="skip the 1 GB memory run")
    parser.add_argument("--profile", action="store_true", help="print a callgrind profile too")
    parser.add_argument("--inputs", default="short,long,blank",
                        help="100 MB inputs to run, of short,long,blank (default: all three)")
    parser.add_argument("--no-terminal", action="store_true", help="skip the tmux pane runs")
    parser.add_argument("--windows", action="store_true",
                        help="also the Windows build under Wine (built into build-windows)")
    parser.add_argument("--compare", default=None,
                        help="another build's vortelan, timed in the same rounds")
    args = parser.parse_args()

    vortelan = build(os.path.abspath(args.build))
    scratch = tempfile.mkdtemp(prefix="vtbench", dir=args.scratch)
    free = shutil.disk_usage(scratch).free
    need = (4 if args.no_gigabyte else 4000) * MB
    if free < need:
        sys.exit("%s has %d MB free; the inputs need about %d MB" % (scratch, free // MB, need // MB))
    other = os.path.abspath(args.compare) if args.compare else None
    bench = Bench(vortelan, scratch, build_floor(scratch), other)
    print("machine: %s; load average %s" % (machine(), " ".join(
        "%.1f" % x for x in os.getloadavg())))
    print("runs: %d of each variant, alternating; seconds are medians\n" % args.runs)
    try:
        # A three-line file: the interpreter start and the commit are most of it.
        small_runs(bench, scratch, args.runs)

        rng = random.Random(1)
        inputs = [("short", "100 MB short lines", short_lines(rng)),
                  ("long", "100 MB lines of ~4 KB", long_lines(rng)),
                  ("blank", "100 MB half blank lines", half_blank(rng))]
        wanted = args.inputs.split(",")
        inputs = [(label, block) for key, label, block in inputs if key in wanted]
        variants = [("vt>null", bench.vortelan_null),
                    ("vt>file", bench.vortelan_file),
                    ("floor", bench.floor),
                    ("floor>file", bench.floor_file),
                    ("cp+sync+cat", bench.durable_copy),
                    ("cp+awk", bench.awk)]
        if other:
            variants[2:2] = [("other>null", bench.other_null), ("other>file", bench.other_file)]
        names = [name for name, _ in variants]
        print("%-24s %8s %s" % ("input", "floor s", " ".join("%11s" % n for n in names))
              + " %8s %8s" % ("commit", "awk/vt"))
        short_vt = None
        for label, block in inputs:
            original = os.path.join(scratch, "INPUT.ORG")
            make_input(original, block, 100 * MB)
            bench.check_same_bytes(original)
            m = median_of(args.runs, variants, bench, original)
            commit = bench.commit_seconds(original)
            vt, floor = m["vt>null"], m["floor"]
            if label.startswith("100 MB short"):
                short_vt = vt
            print("%-24s %8.3f %s %8s %8.2f" % (
                label, floor, " ".join("%11.2f" % (m[n] / floor) for n in names),
                "-" if commit is None else "%.3f" % commit, m["cp+awk"] / vt), flush=True)
            os.remove(original)
        print("(every column but the first and the last two: the variant's median over the\n"
              " floor's, whose messages go to /dev/null; commit: seconds of the run in fsync,\n"
              " from strace; awk/vt: cp + awk over vortelan >/dev/null. Goals: short lines\n"
              " vt>null at most 1.10 and vt>file at most 1.25, lines of about 4 KB vt>null at\n"
              " most 1.05, awk/vt at least 7 on short lines)\n", flush=True)
        if not args.no_terminal:
            terminal(bench, vortelan, scratch, args.runs)
        if args.windows:
            windows(bench, scratch, args.runs)
        original = os.path.join(scratch, "INPUT.ORG")

        # Memory: the same short lines at 1 MB and at 1 GB.
        if not os.path.exists("/usr/bin/time"):
            print("peak resident memory: skipped, /usr/bin/time is not installed")
            return
        block = short_lines(random.Random(2))
        make_input(original, block, 1 * MB)
        small_rss = bench.peak_rss_kib(original)
        if args.no_gigabyte:
            print("peak resident memory: 1 MB input %d KiB (1 GB run skipped)" % small_rss)
        else:
            make_input(original, block, 1000 * MB)
            gigabyte(bench, original, short_vt)
            big_rss = bench.peak_rss_kib(original)
            print("peak resident memory: 1 MB input %d KiB, 1 GB input %d KiB (%+.1f %%)" % (
                small_rss, big_rss, 100.0 * (big_rss - small_rss) / small_rss))
        os.remove(original)

        if args.profile:
            profile(bench, vortelan, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
