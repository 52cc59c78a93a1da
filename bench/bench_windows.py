#!/usr/bin/env python3
"""Benchmarks of the Windows build under Wine: a whole VORTELAN run against
the floor of the same job on the same host, on Wine's console and with
standard output redirected to a file.

    python3 bench/bench_windows.py            # builds build-windows (make windows) first
    python3 bench/bench_windows.py --runs 3 --lines 1000 --megabytes 10
    python3 bench/bench_windows.py --program OTHER/vortelan.exe   # another build's programs

The floor is `cmd /c copy DATA.TXT DATA.BAK` followed by a bare pass
(bench/floor_win32.cpp, built here with the MinGW compiler): it copies the
backup's bytes into the input and sends one progress line per line in one
write each, WriteConsoleW on the console; on the console, the run is also
set against `cmd /c type` of the very bytes it shows. Each timed run starts from a
fresh input; the runs of the variants alternate; times are medians of
wall-clock seconds, each including Wine's start of its programs. The
console runs go to a pseudo-terminal, which Wine makes its console. Not
meant to run beside `make test-windows`, which shares the Wine prefix.
"""
import argparse
import os
import pty
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-windows")
MINGW = "x86_64-w64-mingw32-g++-posix"


def wine_env():
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.join(BUILD, "wine-prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="", TERM="xterm")
    env.pop("COMSPEC", None)
    return env


def build(scratch):
    r = subprocess.run(["make", "-C", ROOT, "windows"], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit(r.stdout)
    floor = os.path.join(scratch, "vtfloor.exe")
    r = subprocess.run([MINGW, "-O2", "-static", "-municode",
                        os.path.join(ROOT, "bench", "floor_win32.cpp"), "-o", floor],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit(r.stdout)
    return os.path.join(BUILD, "vortelan.exe"), floor


def data(lines):
    return b"".join(b"%d.125 %d.5 %d.0\r\n" % (n, n * 7 % 1000, n % 97) for n in range(lines))


def start(argv, cwd, console, log):
    """Runs `argv` under Wine in `cwd`, its output on a new pseudo-terminal
    (`console`) or in the file `log`; its exit status."""
    env = wine_env()
    if not console:
        with open(log, "wb") as out:
            return subprocess.run(["wine"] + argv, cwd=cwd, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=subprocess.DEVNULL, env=env).returncode
    master, slave = pty.openpty()

    def drain():
        while True:
            try:
                if not os.read(master, 65536):
                    return
            except OSError:
                return

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    p = subprocess.Popen(["wine"] + argv, cwd=cwd, stdin=slave, stdout=slave,
                         stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    os.close(slave)
    status = p.wait()
    reader.join(timeout=10)
    os.close(master)
    return status


def timed(variant, folder, source, console):
    shutil.copy(source, os.path.join(folder, "DATA.TXT"))
    for name in ("DATA.BAK", "OUT.LOG"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    log = os.path.join(folder, "OUT.LOG")
    began = time.perf_counter()
    for argv in variant:
        if start(argv, folder, console, log) != 0:
            sys.exit("%s failed" % argv)
    return time.perf_counter() - began


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--lines", type=int, default=3000, help="lines of the console input")
    parser.add_argument("--megabytes", type=int, default=20, help="size of the redirected input")
    parser.add_argument("--program", help="another build's vortelan.exe (and vtcommand.exe beside it)")
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="vtbenchw", dir="/tmp")
    try:
        build(scratch)
        programs = os.path.dirname(os.path.abspath(args.program)) if args.program else BUILD
        for name in ("vortelan.exe", "vtcommand.exe"):
            shutil.copy(os.path.join(programs, name), scratch)
        folder = os.path.join(scratch, "work")
        os.mkdir(folder)
        inputs = {
            "console": (True, data(args.lines)),
            "redirected": (False, data(args.megabytes * 1000 * 1000 // 19)),
        }
        variants = {
            "vortelan": [[os.path.join(scratch, "vortelan.exe"), "DATA.TXT"]],
            "floor": [["cmd", "/c", "copy", "DATA.TXT", "DATA.BAK", ">nul"],
                      [os.path.join(scratch, "vtfloor.exe"), "DATA.BAK", "DATA.TXT"]],
        }
        start([os.path.join(scratch, "vtfloor.exe")], scratch, False, os.devnull)  # Wine warm
        print("| output | lines | vortelan | cmd copy + bare pass | vortelan / floor"
              " | type of its bytes | vortelan / type |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        for label, (console, content) in inputs.items():
            source = os.path.join(scratch, label + ".TXT")
            with open(source, "wb") as f:
                f.write(content)
            runs = dict(variants)
            if console:
                # The very bytes the run shows, from a redirected run, typed
                # on the same console.
                timed(variants["vortelan"], folder, source, False)
                shutil.copy(os.path.join(folder, "OUT.LOG"), os.path.join(folder, "SENT.TXT"))
                runs["type"] = [["cmd", "/c", "type", "SENT.TXT"]]
            times = {name: [] for name in runs}
            for _ in range(args.runs):
                for name, variant in runs.items():
                    times[name].append(timed(variant, folder, source, console))
            med = {name: statistics.median(t) for name, t in times.items()}
            typed = ("| %.2f | %.2f" % (med["type"], med["vortelan"] / med["type"])
                     if "type" in med else "| - | -")
            print("| %s | %d | %.2f | %.2f | %.2f %s |" % (
                label, content.count(b"\n"), med["vortelan"], med["floor"],
                med["vortelan"] / med["floor"], typed), flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
