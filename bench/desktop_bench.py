#!/usr/bin/env python3
"""A wildcard run typed into the desktop dialog against the same run in vellamorix-cli (run by
`make bench`): 40 pairs of 2000 x 1500 JPEG frames, composed with Insert, with the three display
windows off and on. The desktop program runs on a private Xvfb screen under openbox; each run is
a whole process (the options end with q, so the dialog closes when the run is done), and the cost
of starting, first painting and closing the program is taken out by the difference to a run of 10 pairs. Medians of the rounds,
cost per pair, and the ratios dialog / command line. Writes bench/DESKTOP_RESULTS.md.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PAIRS = 40
SHORT = 10  # the short run: the difference of the two is the cost of PAIRS - SHORT pairs
SIZE = "2000x1500"


def start_x():
    """A private screen (the server picks a free display and reports it) under openbox."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as reported:
        display = ":" + reported.readline().strip()
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return xvfb, wm, display


def timed(cmd, cwd, env):
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, env=env, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-bench")
    ap.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "5")))
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "DESKTOP_RESULTS.md"))
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="vx-desktop-bench-")
    xvfb = wm = None
    try:
        data = os.path.join(work, "data")
        short = os.path.join(work, "short")
        config = os.path.join(work, "config")
        runtime = os.path.join(work, "run")
        for d in (data, short, config):
            os.makedirs(d)
        os.makedirs(runtime, mode=0o700)
        for frame, seed in ((1, "1"), (2, "2")):
            subprocess.run(["convert", "-seed", seed, "-size", SIZE, "plasma:fractal", "-quality", "90",
                            os.path.join(work, f"F_{frame}.JPG")], check=True)
        for i in range(PAIRS):
            for frame in (1, 2):
                for folder in (data, short) if i < SHORT else (data,):
                    shutil.copy(os.path.join(work, f"F_{frame}.JPG"), os.path.join(folder, f"P{i:02d}_{frame}.JPG"))
        xvfb, wm, display = start_x()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime,
                   VELLAMORIX_CONFIG_DIR=config)
        programs = {"vellamorix-cli": os.path.join(build, "vellamorix-cli"),
                    "vellamorix": os.path.join(build, "vellamorix")}
        displays = {"off": ["vc-", "v1-", "v2-"], "on": ["vc+", "v1+", "v2+"]}
        times = {}
        for rnd in range(args.rounds):
            for name, program in programs.items():
                for shown, switches in displays.items():
                    for folder, pairs in ((data, PAIRS), (short, SHORT)):
                        for f in os.listdir(folder):
                            if "_C." in f:
                                os.remove(os.path.join(folder, f))
                        cmd = [program] + switches + [f"f1{folder}/*_1.JPG", "ti", "r", "q"]
                        times.setdefault((name, shown, pairs), []).append(timed(cmd, folder, env))
                        made = sum("_C." in f for f in os.listdir(folder))
                        if made != pairs:
                            sys.exit(f"{name} with displays {shown} made {made} of {pairs} Composites")

        def per_pair(name, shown):
            full = statistics.median(times[(name, shown, PAIRS)])
            part = statistics.median(times[(name, shown, SHORT)])
            return (full - part) / (PAIRS - SHORT) * 1000.0

        lines = ["# Desktop dialog against the command line", "",
                 f"A wildcard run of {PAIRS} pairs of {SIZE} JPEG frames (Insert), typed as `f1DIR/*_1.JPG ti r q`,",
                 f"as a whole process each; per pair = (time of {PAIRS} pairs - time of {SHORT}) / {PAIRS - SHORT}, so the start, the",
                 "first painting and the close are taken out. The desktop program runs",
                 f"on Xvfb (1920 x 1200) under openbox. Medians of {args.rounds} rounds, milliseconds per pair.", "",
                 "| displays | vellamorix-cli | vellamorix (dialog) | dialog / cli | goal |",
                 "|---|---|---|---|---|"]
        for shown, goal in (("off", "≤ 1.25"), ("on", "≤ 1.6")):
            cli = per_pair("vellamorix-cli", shown)
            dialog = per_pair("vellamorix", shown)
            lines.append(f"| {shown} | {cli:.1f} | {dialog:.1f} | {dialog / cli:.2f} | {goal} |")
        lines.append("")
        text = "\n".join(lines)
        print(text)
        with open(args.out, "w") as out:
            out.write(text)
    finally:
        for p in (wm, xvfb):
            if p:
                p.terminate()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
