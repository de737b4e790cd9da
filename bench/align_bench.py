#!/usr/bin/env python3
"""Aligned pairs in the benchmark (run by `make bench`, alone by `make bench-align`): the Insert
compose of a misaligned 4000 x 3000 JPEG pair through vellamorix-cli with a+ against the same
compose without it, side by side in one run (medians over the rounds, each round running both,
taking turns at going first), with the job's default threads (every processor); the same split
into its steps in one process (`vx-align time`: the job, the job aligned, reading and aligning
the pair alone); and the residuals on the synthetic table (`vx-align table`). Writes
bench/ALIGN.md; peak memory is each process's ru_maxrss.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from run_bench import job_blocks, run  # noqa: E402

WIDTH, HEIGHT = 4000, 3000
# The goals: what alignment adds to the job at most, in units of the job's own time, and the
# peak memory at most, over the job's pixel blocks (net of the start-up).
ADDED_GOAL = 1.0
MEMORY_GOAL = 1.25


def key_values(text):
    out = {}
    for line in text.splitlines():
        key, _, value = line.partition(" ")
        out[key] = value
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"))
    parser.add_argument("--data", default=os.environ.get("BENCH_DATA"))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "7")))
    parser.add_argument("--out", default=os.path.join(here, "ALIGN.md"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tools = {"run": os.path.join(build, "bench", "vx-run")}
    align = os.path.join(build, "bench", "vx-align")
    cli = os.path.join(build, "vellamorix-cli")
    # The pair is made in a folder of its own (tmpfs when there is one), removed at the end.
    data = tempfile.mkdtemp(prefix="vx-align-bench-",
                            dir=args.data or ("/dev/shm" if os.path.isdir("/dev/shm") else None))
    config = tempfile.mkdtemp(prefix="vx-bench-config-")
    env = dict(os.environ, VELLAMORIX_CONFIG_DIR=config)
    env.pop("VELLAMORIX_THREADS", None)
    try:
        subprocess.run([align, "make", data], check=True)
        base = [cli, "e+", "c-", "o-", "d-", "f1ALIGN_1.JPG", "f2ALIGN_2.JPG"]
        runners = {"plain": base + ["fcPLAIN.JPG", "ti", "r"], "aligned": base + ["a+", "fcALIGNED.JPG", "ti", "r"]}
        startup = max(run(tools, [cli, "--version"], data, env)[1] for _ in range(3))
        times = {k: [] for k in runners}
        rss = {k: [] for k in runners}
        added = []
        errors = []
        for rnd in range(args.rounds):
            order = list(runners) if rnd % 2 == 0 else list(reversed(list(runners)))
            got = {}
            for name in order:
                seconds, peak, _faults, status, err = run(tools, runners[name], data, env)
                if status != 0 or err.strip():
                    errors.append(f"{name}: exit {status} {err.strip()[:200]}")
                    continue
                got[name] = seconds
                times[name].append(seconds)
                rss[name].append(peak)
            if len(got) == 2:
                added.append(got["aligned"] - got["plain"])
        steps = key_values(subprocess.run([align, "time", "ALIGN_1.JPG", "ALIGN_2.JPG", "STEPS.JPG", str(args.rounds)],
                                          cwd=data, env=env, check=True, capture_output=True, text=True).stdout)
        table = subprocess.run([align, "table"], env=env, check=True, capture_output=True, text=True).stdout
    finally:
        shutil.rmtree(config, ignore_errors=True)
        shutil.rmtree(data, ignore_errors=True)

    threads = len(os.sched_getaffinity(0))
    blocks = job_blocks("insert", WIDTH, HEIGHT)
    L = ["# Aligned pairs", ""]
    L.append(f"Made by `make bench` or `make bench-align` ({time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs, "
             f"the jobs with their default {threads} threads). The pair: the benchmark scene at {WIDTH} × {HEIGHT} "
             "as JPEG files, its eyes 6.5 px, 0.8° and 0.6 % apart (`vx-align make`).")
    L.append("")
    L.append("## The compose job with and without a+")
    L.append("")
    L.append(f"vellamorix-cli composing the pair (Insert, a JPEG Composite), whole processes, medians over {args.rounds} "
             "rounds run side by side (each round runs both, taking turns at going first; the time added is the "
             f"median of each round's difference). Goals: alignment adds at most {ADDED_GOAL:.0f}× the job's own "
             f"time; the aligned job's peak memory is at most the job's three pixel blocks + "
             f"{(MEMORY_GOAL - 1) * 100:.0f} % (net of the program's start-up, {startup / 1024:.1f} MiB).")
    L.append("")
    if not times["plain"] or not times["aligned"] or not added:
        L.append(f"failed: {'; '.join(sorted(set(errors)))}")
    else:
        plain, aligned, extra = (statistics.median(v) for v in (times["plain"], times["aligned"], added))
        ratio = extra / plain
        peaks = {k: max(v) for k, v in rss.items()}
        net = {k: (p - startup) * 1024 / blocks for k, p in peaks.items()}
        L.append("| Job a- s | Job a+ s | Added s | Added ÷ job | Peak a- MiB | Peak a+ MiB | Blocks MiB "
                 "| (Peak a- − start-up) ÷ blocks | (Peak a+ − start-up) ÷ blocks |")
        L.append("|---|---|---|---|---|---|---|---|---|")
        L.append(f"| {plain:.3f} | {aligned:.3f} | {extra:.3f} | {ratio:.2f}{' ✗' if ratio > ADDED_GOAL else ' ✓'} | "
                 f"{peaks['plain'] / 1024:.1f} | {peaks['aligned'] / 1024:.1f} | {blocks / 2**20:.1f} | "
                 f"{net['plain']:.2f} | {net['aligned']:.2f}{' ✗' if net['aligned'] > MEMORY_GOAL else ' ✓'} |")
        if errors:
            L.append("")
            L.append(f"Runs that failed: {'; '.join(sorted(set(errors)))}")
    L.append("")
    L.append("## The steps in one process")
    L.append("")
    L.append(f"`vx-align time`, medians over {steps.get('rounds', '?')} rounds with {steps.get('threads', '?')} threads: "
             "the job, the job with the pair aligned, what that adds (each round's difference), and reading and "
             "aligning the pair alone. Alignment also moves the JPEG coding of the Composite from the reads (where "
             "it is done as the frames' rows are decoded) to after them.")
    L.append("")
    L.append("| Job s | Job aligned s | Added s | Reading the pair s | Aligning it s | Message | Matches "
             "| Median vertical disparity before / after px | Median horizontal before / after px |")
    L.append("|---|---|---|---|---|---|---|---|---|")
    L.append(f"| {float(steps['compose']):.3f} | {float(steps['aligned_compose']):.3f} | {float(steps['added']):.3f} | "
             f"{float(steps['read']):.3f} | {float(steps['align']):.3f} | {steps['message']} | {steps['matches']} | "
             f"{float(steps['vertical_before']):.3f} / {float(steps['vertical_after']):.3f} | "
             f"{float(steps['horizontal_before']):.2f} / {float(steps['horizontal_after']):.2f} |")
    L.append("")
    L.append("## The synthetic table")
    L.append("")
    L.append("`vx-align table`: the benchmark scene at 1920 × 1080 drawn with known errors (Image 2 against Image 1), "
             "half in each eye, then aligned. Goal: the median vertical disparity of matched features after "
             "alignment at most 0.3 px; the horizontal disparities (the depth) as in the level pair drawn.")
    L.append("")
    L.append("| Offset px | Turn ° | Scale | Found offset | Found turn | Found scale | Matches | Vertical after px "
             "| Horizontal level / after px | Cropped to | Aligning s |")
    L.append("|---|---|---|---|---|---|---|---|---|---|---|")
    for line in table.splitlines():
        f = line.split()
        if not f or f[0] != "case":
            continue
        vertical = float(f[11])
        L.append(f"| {f[1]} | {f[2]} | {f[3]} | {f[5]} | {f[6]} | {f[7]} | {f[9]} | "
                 f"{vertical:.3f}{' ✗' if vertical > 0.3 else ' ✓'} | {f[13]} / {f[14]} | {f[16]} × {f[17]} | {f[19]} |")
    L.append("")
    text = "\n".join(L)
    with open(args.out, "w") as out:
        out.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
