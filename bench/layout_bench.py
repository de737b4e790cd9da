#!/usr/bin/env python3
"""Every layout in the benchmark (run by `make bench`, alone by `make bench-layouts`): side by
side in one run, at 4000 x 3000 frames, every layout's compose (Insert, Overwrite) and split
(None, Duplicate, Average where the layout splits) as whole processes:

  * vx-job, the job in a process of its own with the default thread budget;
  * vx-layout-floor, the same files streamed row by row through the layout's own rule, no image
    held (for JPEG libjpeg alone in one thread, coding with the layout's chroma sampling);
  * for BMP, ffmpeg's stereo3d filter doing the same layout on the same files where it has it.

Medians over the rounds, each round running every command once in turn. Peak memory is each
process's ru_maxrss (from vx-run). It also codes each layout's Insert Composite as JPEG from the
BMP frames and reports how far each eye's pixels moved (splitting the Composite back with None;
an anaglyph against its own BMP Composite), beside a frame coded alone. Writes bench/LAYOUTS.md.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from run_bench import run, stride  # noqa: E402

WIDTH, HEIGHT = 4000, 3000
COMPOSE = ["insert", "overwrite"]
SPLIT = ["none", "duplicate", "average"]
# The layouts as ffmpeg's stereo3d filter names them (output formats; the ones its input takes for
# a split). A layout missing here has no counterpart in the filter.
FFMPEG_OUT = {"ROWS": "irl", "COLUMNS": "icl", "CHECKERBOARD": "chl", "SIDEBYSIDE": "sbsl", "OVERUNDER": "abl",
              "REDCYAN": "arcd", "REDCYANGREY": "arcg", "REDCYANHALF": "arch", "REDCYANCOLOUR": "arcc",
              "GREENMAGENTA": "agmd", "AMBERBLUE": "aybd"}
FFMPEG_IN = {"ROWS": "irl", "COLUMNS": "icl", "SIDEBYSIDE": "sbsl", "OVERUNDER": "abl"}
BMP_GOAL, ANAGLYPH_GOAL, FFMPEG_GOAL = 1.5, 2.0, 5.0
JPEG_GOAL = {"compose": 0.7, "split": 0.9}
MEMORY_GOAL = 1.10
BMP_NOTE = (
    "The floor holds no image; a job holds its pixel blocks, whose pages a new process gets fresh from "
    "the kernel (zero-filled, about 15 to 25 ms for the blocks of a 4000 × 3000 job here), which no "
    "program that holds the images avoids: most of what the copying layouts (rows, side by side, over-"
    "under) cost above their floor. ffmpeg's commands are in `bench/layout_bench.py` (`Case.commands`): "
    "the frames stacked side by side into `stereo3d=sbsl:` the layout; a split through `stereo3d=` the "
    "layout `:ml` and `:mr` (the filter reads no checkerboard). The anaglyphs are given to it as red-"
    "green-blue samples (`format=rgb24`): fed BMP's blue-green-red samples as they are, ffmpeg 5.1's "
    "filter mixes them as if red came first.")


def bmp_size(path):
    with open(path, "rb") as f:
        head = f.read(26)
    width, height = struct.unpack("<ii", head[18:26])
    return width, abs(height)


class Case:
    def __init__(self, layout, job, fmt, splits):
        self.layout, self.job, self.fmt, self.splits = layout, job, fmt, splits
        self.times, self.rss, self.errors = {}, {}, []

    @property
    def compose(self):
        return self.job in COMPOSE

    def add(self, name, result):
        seconds, rss, _faults, status, err = result
        if status != 0:
            self.errors.append(f"{name}: exit {status} {err.strip()[:200]}")
            return
        self.times.setdefault(name, []).append(seconds)
        self.rss.setdefault(name, []).append(rss)

    def median(self, name):
        values = self.times.get(name)
        return statistics.median(values) if values else None

    def ratio(self, a, b):
        """Median over the rounds of a ÷ b, each pair run one right after the other (the machine's
        speed drifts less between the two than over the rounds)."""
        x, y = self.times.get(a, []), self.times.get(b, [])
        if not x or len(x) != len(y):
            return None
        return statistics.median(p / q for p, q in zip(x, y))

    def names(self, prefix):
        e, tag = self.fmt, f"{self.layout}_{self.job.upper()}"
        return [f"{prefix}{tag}.{e}"] if self.compose else [f"{prefix}{tag}_1.{e}", f"{prefix}{tag}_2.{e}"]

    def inputs(self):
        e = self.fmt
        return [f"P{WIDTH}_1.{e}", f"P{WIDTH}_2.{e}"] if self.compose else [f"C_{self.layout}.{e}"]

    def commands(self, tools):
        ins, floor_out, job_out = self.inputs(), self.names("F_"), self.names("J_")
        out = {"floor": [tools["floor"], self.layout, self.job] + ins + floor_out}
        if self.compose:
            out["job"] = [tools["job"], self.job, job_out[0]] + ins + [self.layout]
        else:
            out["job"] = [tools["job"], self.job, ins[0]] + job_out + [self.layout]
        if self.fmt == "BMP" and tools["ffmpeg"]:
            ff = [tools["ffmpeg"], "-v", "error", "-nostdin", "-y"]
            # The anaglyphs are defined on red-green-blue samples: the filter takes them so.
            rgb = "format=rgb24," if self.layout in FFMPEG_OUT and FFMPEG_OUT[self.layout].startswith("a") else ""
            if self.job == "insert" and self.layout in FFMPEG_OUT:
                out["ffmpeg"] = ff + ["-i", ins[0], "-i", ins[1], "-filter_complex",
                                      f"[0:v][1:v]hstack=inputs=2,{rgb}stereo3d=sbsl:{FFMPEG_OUT[self.layout]}[o]",
                                      "-map", "[o]", "-frames:v", "1", f"G_{self.layout}_INSERT.BMP"]
            if self.job == "none" and self.layout in FFMPEG_IN:
                ffin = FFMPEG_IN[self.layout]
                out["ffmpeg"] = ff + ["-i", ins[0], "-filter_complex",
                                      f"[0:v]split[a][b];[a]stereo3d={ffin}:ml[l];[b]stereo3d={ffin}:mr[r]",
                                      "-map", "[l]", "-frames:v", "1", f"G_{self.layout}_NONE_1.BMP",
                                      "-map", "[r]", "-frames:v", "1", f"G_{self.layout}_NONE_2.BMP"]
        return out


def check(case, tools, data, sizes):
    """Of a case's first round: the same bytes as the floor, the same pixels as the filter, the blocks."""
    case.same = all(same_file(data, f, j) for f, j in zip(case.names("F_"), case.names("J_")))
    case.ffmpeg_same = None
    if "ffmpeg" in case.times:
        ff = [n.replace("J_", "G_", 1) for n in case.names("J_")]
        case.ffmpeg_same = all(diff(tools, data, g, j) == (0, 0.0) for g, j in zip(ff, case.names("J_")))
    try:
        if case.fmt == "BMP":
            sizes[(case.layout, case.job)] = [bmp_size(os.path.join(data, n)) for n in case.names("J_")]
        outputs = sizes[(case.layout, case.job)]
        frames = [(WIDTH, HEIGHT)] * 2 if case.compose else []
        composite = outputs if case.compose else [bmp_size(os.path.join(data, f"C_{case.layout}.BMP"))]
        case.blocks = sum(stride(w) * h for w, h in frames + composite + ([] if case.compose else outputs))
    except (OSError, KeyError):
        case.blocks = None  # the job failed: reported as such


def layouts(tools):
    out = subprocess.run([tools["floor"], "list"], capture_output=True, text=True, check=True).stdout.split("\n")
    return [(w, s, splits == "splits") for w, s, splits in (line.split() for line in out if line.strip())]


def same_file(data, a, b):
    try:
        with open(os.path.join(data, a), "rb") as x, open(os.path.join(data, b), "rb") as y:
            return x.read() == y.read()
    except OSError:
        return False


def diff(tools, data, a, b):
    """(largest, mean) difference of a sample of two images."""
    out = subprocess.run([tools["floor"], "diff", a, b], cwd=data, capture_output=True, text=True)
    if out.returncode != 0:
        return None
    v = out.stdout.split()
    return int(v[0]), float(v[1])


def mark(value, limit, below=True):
    if value is None:
        return "–"
    ok = value <= limit if below else value >= limit
    return f"{value:.2f}×{' ✓' if ok else ' ✗'}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"))
    parser.add_argument("--data", default=os.environ.get("BENCH_DATA"))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "7")))
    parser.add_argument("--out", default=os.path.join(here, "LAYOUTS.md"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    b = os.path.join(build, "bench")
    tools = {"run": os.path.join(b, "vx-run"), "gen": os.path.join(b, "vx-benchgen"), "job": os.path.join(b, "vx-job"),
             "floor": os.path.join(b, "vx-layout-floor"), "ffmpeg": shutil.which("ffmpeg")}
    own_data = not args.data
    data = args.data or tempfile.mkdtemp(prefix="vx-layout-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    if not os.path.exists(os.path.join(data, f"P{WIDTH}_1.JPG")):
        subprocess.run([tools["gen"], data], check=True, stdout=subprocess.DEVNULL)

    table = layouts(tools)
    cases = []
    for fmt in ["BMP", "JPG"]:
        for word, _sampling, splits in table:
            for job in COMPOSE + (SPLIT if splits else []):
                cases.append(Case(word, job, fmt, splits))
    # Each layout's Insert Composite, the split jobs' input.
    for word, _sampling, splits in table:
        for fmt in ["BMP", "JPG"]:
            if splits:
                subprocess.run([tools["job"], "insert", f"C_{word}.{fmt}", f"P{WIDTH}_1.{fmt}", f"P{WIDTH}_2.{fmt}", word],
                               cwd=data, check=True)

    startup = max(run(tools, [tools["job"]], data)[1] for _ in range(3))  # its usage: no image held
    sizes = {}  # (layout, job) -> the sizes of a case's outputs, from its BMP files
    for rnd in range(args.rounds):
        for case in cases:
            runners = list(case.commands(tools).items())
            if rnd % 2:  # the floor and the job take turns at going first
                runners[0], runners[1] = runners[1], runners[0]
            for name, argv in runners:
                case.add(name, run(tools, argv, data))
            if rnd == 0:
                check(case, tools, data, sizes)
            # Each case's files go before the next: the outputs of all of them would not fit in memory.
            for prefix in ("F_", "J_", "G_"):
                for n in case.names(prefix):
                    if os.path.exists(os.path.join(data, n)):
                        os.remove(os.path.join(data, n))
        print(f"round {rnd + 1} of {args.rounds} done", file=sys.stderr)

    # The eyes' coding errors: each layout's Insert Composite coded as JPEG from the BMP frames.
    errors = []
    alone = []
    for k in (1, 2):
        subprocess.run([tools["floor"], "code", f"P{WIDTH}_{k}.BMP", f"A_{k}.JPG"], cwd=data, check=True)
        subprocess.run([tools["floor"], "code", f"A_{k}.JPG", f"A_{k}.BMP"], cwd=data, check=True)
        alone.append(diff(tools, data, f"A_{k}.BMP", f"P{WIDTH}_{k}.BMP"))
    for word, sampling, splits in table:
        subprocess.run([tools["job"], "insert", f"E_{word}.JPG", f"P{WIDTH}_1.BMP", f"P{WIDTH}_2.BMP", word], cwd=data, check=True)
        if splits:
            subprocess.run([tools["job"], "none", f"E_{word}.JPG", f"E_{word}_1.BMP", f"E_{word}_2.BMP", word], cwd=data,
                           check=True)
            eyes = [diff(tools, data, f"E_{word}_{k}.BMP", f"P{WIDTH}_{k}.BMP") for k in (1, 2)]
        else:
            subprocess.run([tools["job"], "insert", f"E_{word}.BMP", f"P{WIDTH}_1.BMP", f"P{WIDTH}_2.BMP", word], cwd=data,
                           check=True)
            subprocess.run([tools["floor"], "code", f"E_{word}.JPG", f"E_{word}_J.BMP"], cwd=data, check=True)
            eyes = [diff(tools, data, f"E_{word}_J.BMP", f"E_{word}.BMP")]
        errors.append((word, sampling, splits, eyes))
    if own_data:
        shutil.rmtree(data, ignore_errors=True)

    L = ["# Layouts", ""]
    L.append(f"Made by `make bench` or `make bench-layouts` ({time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs): "
             f"the data set's {WIDTH} × {HEIGHT} frames (a synthetic stereo scene with sensor noise) on tmpfs, whole "
             f"processes, medians of {args.rounds} rounds, each round running every command once in turn (the ratios "
             "are the medians of each round's ratio of two runs made one right after the other). `vx-job` is "
             "the job with the default thread budget; the floor `vx-layout-floor` streams the same files through the "
             "layout's own rule row by row, holding no image (for JPEG libjpeg alone in one thread, coding with the "
             "layout's chroma sampling). Split jobs read the layout's Insert Composite (8000 × 3000 or 4000 × 6000). "
             f"Goals: BMP ≤ {BMP_GOAL}× the floor (anaglyphs {ANAGLYPH_GOAL}×) and ≥ {FFMPEG_GOAL}× faster than ffmpeg's "
             f"`stereo3d` doing the same layout on the same files; JPEG compose ≤ {JPEG_GOAL['compose']}× and split ≤ "
             f"{JPEG_GOAL['split']}× the one-thread floor; peak memory ≤ the job's pixel blocks + 10 % (net of the "
             f"start-up, {startup / 1024:.1f} MiB).")
    for fmt in ["BMP", "JPG"]:
        L += ["", f"## {fmt}", ""]
        head = "| Layout | Job | Floor s | Job s | ×floor |"
        rule = "|---|---|---|---|---|"
        if fmt == "BMP":
            head += " ffmpeg s | ffmpeg ÷ job | Same pixels as ffmpeg |"
            rule += "---|---|---|"
        head += " Peak MiB | Blocks MiB | (Peak − start-up) ÷ blocks | Same bytes as floor |"
        rule += "---|---|---|---|"
        L += [head, rule]
        for c in (c for c in cases if c.fmt == fmt):
            floor, job = c.median("floor"), c.median("job")
            if floor is None or job is None or not c.blocks:
                L.append(f"| {c.layout} | {c.job} | failed: {'; '.join(sorted(set(c.errors)))[:300]} |")
                continue
            if fmt == "BMP":
                ratio = mark(c.ratio("job", "floor"), BMP_GOAL if c.splits else ANAGLYPH_GOAL)  # an anaglyph does not split
            else:
                ratio = mark(c.ratio("job", "floor"), JPEG_GOAL["compose" if c.compose else "split"])
            row = f"| {c.layout} | {c.job} | {floor:.3f} | {job:.3f} | {ratio} |"
            if fmt == "BMP":
                ff = c.median("ffmpeg")
                same = "–" if c.ffmpeg_same is None else ("yes" if c.ffmpeg_same else "no")
                row += f" {ff:.3f} | {mark(c.ratio('ffmpeg', 'job'), FFMPEG_GOAL, below=False)} | {same} |" if ff else " – | – | – |"
            peak = max(c.rss["job"])
            net = (peak - startup) * 1024 / c.blocks
            row += (f" {peak / 1024:.1f} | {c.blocks / 2**20:.1f} | {net:.2f}{' ✓' if net <= MEMORY_GOAL else ' ✗'} | "
                    f"{'yes' if c.same else 'no'} |")
            L.append(row)
        if fmt == "BMP":
            L += ["", BMP_NOTE]
    L += ["", "## How far the eyes move in a JPEG Composite", ""]
    L.append("Each layout's Insert Composite coded as JPEG (quality 75, the layout's chroma sampling) from the BMP "
             "frames, split back with None and each eye compared with its frame: the largest difference of a sample "
             "and the mean one (0 to 255). An anaglyph has no eyes to split: its JPEG Composite against its own BMP "
             "Composite. For comparison, a frame coded alone (the library's 2 × 2 sampling): "
             + ", ".join(f"Image {k + 1} {a[0]} / {a[1]:.2f}" for k, a in enumerate(alone) if a) + ".")
    L += ["", "| Layout | Chroma sampling | Image 1 largest / mean | Image 2 largest / mean | Worst eye: largest / mean |",
          "|---|---|---|---|---|"]
    for word, sampling, splits, eyes in errors:
        if any(e is None for e in eyes):
            L.append(f"| {word} | {sampling} | failed | | |")
            continue
        cells = [f"{e[0]} / {e[1]:.2f}" for e in eyes]
        if not splits:
            cells = [cells[0] + " (the Composite)", "–"]
        worst = max(eyes, key=lambda e: (e[1], e[0]))
        L.append(f"| {word} | {sampling} | {cells[0]} | {cells[1]} | {max(e[0] for e in eyes)} / {worst[1]:.2f} |")
    L.append("")
    text = "\n".join(L)
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
