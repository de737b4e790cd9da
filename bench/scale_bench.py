#!/usr/bin/env python3
"""Large-folder runs and the cost of durable saves (run by `make bench` and `make bench-scale`).

  * A wildcard compose over N small pairs in one folder, and a wildcard split over N small
    Composites in one folder, for a small and a large N: the time per pair of each, and the
    ratio of the large run's per-pair time to the small run's (a run that re-read the folder
    for every job would grow with N).
  * The peak memory (resident set) of each run, and of an image list run of N splits of one
    Composite (the same two outputs each time, so the folder stays as it is): a program that kept
    something per job would grow with N there.
  * The stat and directory-read calls per job (strace -c -f over a run, when strace is there).
  * The cost of Delete Src's flush: a wildcard compose with Delete Src against the same run
    without it, on a folder on a disk (not tmpfs), the sources restored between rounds.
Writes the table to bench/SCALE.md and prints it.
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

SIZES_DEFAULT = [2000, 20000]


def bmp(width, height, seed):
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        row = bytes(((seed + y * 7 + x) * 37) & 0xFF for x in range(width * 3))
        pixels += row + b"\0" * (stride - width * 3)
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def make_pairs(folder, n):
    os.makedirs(folder, exist_ok=True)
    a, b = bmp(8, 4, 1), bmp(8, 4, 2)
    for k in range(n):
        with open(os.path.join(folder, f"p{k:05d}_1.bmp"), "wb") as f:
            f.write(a)
        with open(os.path.join(folder, f"p{k:05d}_2.bmp"), "wb") as f:
            f.write(b)


def make_composites(folder, n):
    os.makedirs(folder, exist_ok=True)
    c = bmp(8, 8, 3)
    for k in range(n):
        with open(os.path.join(folder, f"c{k:05d}.bmp"), "wb") as f:
            f.write(c)


def clean(folder, keep):
    for name in os.listdir(folder):
        if not keep(name):
            os.unlink(os.path.join(folder, name))


# GNU time reports the peak resident set of the program it starts. The rusage of a child of this
# script would not do: a child forked from Python counts Python's own pages up to its exec.
GNU_TIME = shutil.which("time", path="/usr/bin:/bin")


def measured(argv, env, cwd):
    """The run's wall time in seconds and its peak resident set in KiB."""
    with tempfile.NamedTemporaryFile(mode="r") as peak:
        start = time.perf_counter()
        proc = subprocess.run([GNU_TIME, "-f", "%M", "-o", peak.name] + argv, env=env, cwd=cwd,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        seconds = time.perf_counter() - start
        if proc.returncode != 0:
            raise RuntimeError(f"{' '.join(argv[:4])}...: exit {proc.returncode}: {proc.stderr.strip()[:300]}")
        return seconds, int(peak.read().split()[-1])


def timed(argv, env, cwd):
    return measured(argv, env, cwd)[0]


def compose_argv(cli, folder, delete=False):
    return [cli, "e+", "c-", "o-", "d+" if delete else "d-", f"f1{folder}/*_1.BMP", "ti", "r"]


def split_argv(cli, folder):
    return [cli, "e+", "c-", "o-", "d-", f"fc{folder}/*.BMP", "tn", "r"]


def is_pair_source(name):
    return name.endswith("_1.bmp") or name.endswith("_2.bmp")


def is_composite(name):
    return name.startswith("c") and name.endswith(".bmp") and "_" not in name


def list_run(cli, folder, n, env, cwd):
    """An image list run of n splits of one Composite, its frames overwritten each time."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "c.bmp"), "wb") as f:
        f.write(bmp(8, 8, 3))
    listing = os.path.join(folder, "jobs.ifl")
    with open(listing, "w") as f:
        f.write("".join(os.path.join(folder, "c.bmp") + "\n" for _ in range(n)))
    return measured([cli, "e+", "c-", "o-", "d-", f"fc{listing}", "tn", "r"], env, cwd)


def syscalls_per_job(cli, folder, n, argv, env, restore):
    """stat-family and getdents64 calls per job, from strace -c -f over the run."""
    strace = shutil.which("strace")
    if not strace:
        return None
    restore()
    out = os.path.join(folder, "..", "strace.txt")
    subprocess.run([strace, "-f", "-c", "-o", out] + argv, env=env, stdin=subprocess.DEVNULL,
                   capture_output=True)
    counts = {}
    with open(out) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and parts[-1].isidentifier() and parts[3].isdigit():
                counts[parts[-1]] = int(parts[3])
    os.unlink(out)
    stats = sum(v for k, v in counts.items() if k in ("stat", "lstat", "fstat", "newfstatat", "statx", "fstatat64"))
    return stats / n, counts.get("getdents64", 0) / n


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_SCALE_ROUNDS", "3")))
    parser.add_argument("--sizes", default=",".join(map(str, SIZES_DEFAULT)))
    parser.add_argument("--data", default=None, help="folder for the runs (default: /dev/shm, else a temp folder)")
    parser.add_argument("--disk", default=None, help="folder on a disk for the flush cost (default: the build folder)")
    parser.add_argument("--flush-pairs", type=int, default=200)
    parser.add_argument("--out", default=os.path.join(here, "SCALE.md"))
    args = parser.parse_args()

    if not GNU_TIME:
        sys.exit("scale_bench.py: needs GNU time (/usr/bin/time, Debian package time) for the peak memory")
    build = os.path.abspath(args.build)
    cli = os.path.join(build, "vellamorix-cli")
    sizes = [int(s) for s in args.sizes.split(",")]
    base = args.data or ("/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None)
    root = tempfile.mkdtemp(prefix="vx-scale-", dir=base)
    config = os.path.join(root, "config")
    os.makedirs(config)
    env = dict(os.environ, VELLAMORIX_CONFIG_DIR=config)
    fs_type = subprocess.run(["stat", "-f", "-c", "%T", root], capture_output=True, text=True).stdout.strip()

    rows = []
    try:
        for n in sizes:
            pairs = os.path.join(root, f"pairs{n}")
            comps = os.path.join(root, f"comps{n}")
            print(f"generating {n} pairs and {n} composites ...", flush=True)
            make_pairs(pairs, n)
            make_composites(comps, n)
            compose, split, peak = [], [], []
            for _ in range(args.rounds):
                seconds, compose_kib = measured(compose_argv(cli, pairs), env, root)
                compose.append(seconds)
                clean(pairs, is_pair_source)
                seconds, split_kib = measured(split_argv(cli, comps), env, root)
                split.append(seconds)
                clean(comps, is_composite)
                peak.append(max(compose_kib, split_kib))
            sc = syscalls_per_job(cli, pairs, n, compose_argv(cli, pairs), env, lambda: clean(pairs, is_pair_source))
            clean(pairs, is_pair_source)
            ss = syscalls_per_job(cli, comps, n, split_argv(cli, comps), env, lambda: clean(comps, is_composite))
            clean(comps, is_composite)
            listed = [list_run(cli, os.path.join(root, f"list{n}"), n, env, root) for _ in range(args.rounds)]
            shutil.rmtree(os.path.join(root, f"list{n}"))
            rows.append((n, statistics.median(compose), statistics.median(split), sc, ss, max(peak),
                         statistics.median(s for s, _ in listed), max(k for _, k in listed)))
            print(f"  {n}: compose {statistics.median(compose):.3f} s, split {statistics.median(split):.3f} s, "
                  f"peak {max(peak)} KiB; list run peak {rows[-1][-1]} KiB", flush=True)
            shutil.rmtree(pairs)
            shutil.rmtree(comps)

        disk_parent = args.disk or build
        disk = tempfile.mkdtemp(prefix="vx-flush-", dir=disk_parent)
        disk_type = subprocess.run(["stat", "-f", "-c", "%T", disk], capture_output=True, text=True).stdout.strip()
        flush = {"keep": [], "delete": []}
        try:
            m = args.flush_pairs
            make_pairs(disk, m)
            for _ in range(args.rounds):
                for mode in ("keep", "delete"):
                    flush[mode].append(timed(compose_argv(cli, disk, delete=(mode == "delete")), env, root))
                    clean(disk, lambda name: False)
                    make_pairs(disk, m)
        finally:
            shutil.rmtree(disk, ignore_errors=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    L = ["# Large folders and durable saves", "",
         f"Made by `make bench` / `make bench-scale` ({time.strftime('%Y-%m-%d %H:%M')}). Medians of {args.rounds} "
         f"rounds of one `vellamorix-cli` process per run, 8 × 4 BMP frames, all files of a run in one folder "
         f"({fs_type}).", "",
         "| Files | Compose run s | per pair ms | Split run s | per Composite ms | peak memory KiB "
         "| stat calls per compose job | getdents64 per compose job | stat calls per split job "
         "| getdents64 per split job |",
         "|---|---|---|---|---|---|---|---|---|---|"]
    for n, c, s, sc, ss, kib, _, _ in rows:
        fmt = lambda v: "—" if v is None else f"{v:.1f}"
        L.append(f"| {n} | {c:.3f} | {c / n * 1000:.3f} | {s:.3f} | {s / n * 1000:.3f} | {kib} | "
                 f"{fmt(sc and sc[0])} | {fmt(sc and sc[1])} | {fmt(ss and ss[0])} | {fmt(ss and ss[1])} |")
    if len(rows) >= 2:
        (n0, c0, s0, _, _, k0, _, l0), (n1, c1, s1, _, _, k1, _, l1) = rows[0], rows[-1]
        rc, rs = (c1 / n1) / (c0 / n0), (s1 / n1) / (s0 / n0)
        mark = lambda r: " ✓" if r <= 1.2 else " ✗"
        rk = k1 / k0
        L += ["", f"Per-pair time of {n1} against {n0} (limit 1.2×): compose {rc:.2f}×{mark(rc)}, "
                  f"split {rs:.2f}×{mark(rs)}. Peak memory of the {n1}-job runs against the {n0}-job runs "
                  f"(the larger of compose and split; the run keeps the list of its matches and the listing "
                  f"of its folder, which holds 3 × N files by the end): {rk:.2f}×."]
        L += ["", "An image list run of N splits of one 8 × 8 Composite, its two frames overwritten by each job "
                  "(the folder stays at four files), one process:", "",
              "| Jobs | run s | per job ms | peak memory KiB |", "|---|---|---|---|"]
        for n, *_, ls, lk in rows:
            L.append(f"| {n} | {ls:.3f} | {ls / n * 1000:.3f} | {lk} |")
        rl = l1 / l0
        flat = " ✓" if rl <= 1.05 else " ✗"
        L += ["", f"Peak memory of {n1} jobs against {n0} (limit 1.05×): {rl:.2f}×{flat}."]
    keep, delete = statistics.median(flush["keep"]), statistics.median(flush["delete"])
    m = args.flush_pairs
    L += ["", f"Delete Src flush on a disk folder ({disk_type}), wildcard compose of {m} pairs: without Delete Src "
              f"{keep:.3f} s, with Delete Src (each Composite and its folder flushed before the sources go) "
              f"{delete:.3f} s: {(delete - keep) / m * 1000:.2f} ms more per pair.", ""]
    text = "\n".join(L)
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
