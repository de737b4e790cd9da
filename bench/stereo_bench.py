#!/usr/bin/env python3
"""Stereo sources in the benchmark (run by `make bench` after run_bench.py): an MPO compose
against composing the same two pictures as separate JPEG files, both through vellamorix-cli,
side by side in one run (medians over the rounds, each round running both in turn). The MPO file
is made here from the data set's two JPEG frames: the first with an APP2 MP index put after its
SOI, then the second. Then the stereo files and the photo data written through the image layer's
calls, in process (vx-mpo: each round runs every measure in turn). Writes bench/STEREO.md; peak
memory is each process's ru_maxrss.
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
from run_bench import SIZES, job_blocks, run  # noqa: E402


def mpo(first, second):
    """The bytes of an MPO file holding the two JPEG streams (little-endian MP index)."""
    tags = 3
    entries_at = 8 + 2 + tags * 12 + 4
    header_len = entries_at + 2 * 16
    segment_len = 2 + 2 + 4 + header_len  # marker, length, "MPF\0", header
    size1 = len(first) + segment_len
    header = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", tags)
    header += struct.pack("<HHI", 0xB000, 7, 4) + b"0100"
    header += struct.pack("<HHII", 0xB001, 4, 1, 2)
    header += struct.pack("<HHII", 0xB002, 7, 32, entries_at) + struct.pack("<I", 0)
    header += struct.pack("<IIIHH", 0x20030000, size1, 0, 0, 0)
    header += struct.pack("<IIIHH", 0x00020002, len(second), size1 - 10, 0, 0)
    segment = b"\xff\xe2" + struct.pack(">H", segment_len - 2) + b"MPF\x00" + header
    return first[:2] + segment + first[2:] + second


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"))
    parser.add_argument("--data", default=os.environ.get("BENCH_DATA"))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "7")))
    parser.add_argument("--out", default=os.path.join(here, "STEREO.md"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tools = {"run": os.path.join(build, "bench", "vx-run"), "gen": os.path.join(build, "bench", "vx-benchgen"),
             "mpo": os.path.join(build, "bench", "vx-mpo")}
    cli = os.path.join(build, "vellamorix-cli")
    # Without --data the data set is made in a folder of its own (tmpfs when there is one), removed at the end.
    own_data = not args.data
    data = args.data or tempfile.mkdtemp(prefix="vx-stereo-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    if not os.path.exists(os.path.join(data, "P4000_1.JPG")):
        subprocess.run([tools["gen"], data], check=True)
    config = tempfile.mkdtemp(prefix="vx-bench-config-")
    env = dict(os.environ, VELLAMORIX_CONFIG_DIR=config)
    base = "e+ c- o- d-".split()

    start = [run(tools, [cli, "--version"], data, env)[1] for _ in range(3)]
    startup = max(start)
    rows = []
    for width, height in SIZES:
        t = str(width)
        with open(os.path.join(data, f"P{t}_1.JPG"), "rb") as f1, open(os.path.join(data, f"P{t}_2.JPG"), "rb") as f2:
            pair = mpo(f1.read(), f2.read())
        with open(os.path.join(data, f"S{t}.MPO"), "wb") as f:
            f.write(pair)
        runners = {
            "files": [cli] + base + [f"f1P{t}_1.JPG", f"f2P{t}_2.JPG", f"fcOF{t}.JPG", "ti", "r"],
            "mpo": [cli] + base + [f"f1S{t}.MPO", f"fcOM{t}.JPG", "ti", "r"],
        }
        times = {k: [] for k in runners}
        rss = {k: [] for k in runners}
        errors = []
        for _ in range(args.rounds):
            for name, argv in runners.items():
                seconds, peak, _faults, status, err = run(tools, argv, data, env)
                if status != 0 or err.strip():
                    errors.append(f"{name}: exit {status} {err.strip()[:200]}")
                    continue
                times[name].append(seconds)
                rss[name].append(peak)
        same = open(os.path.join(data, f"OF{t}.JPG"), "rb").read() == open(os.path.join(data, f"OM{t}.JPG"), "rb").read()
        rows.append((width, height, times, rss, errors, same))
    # The writes in process, in a folder of their own beside the data set.
    writes = []
    for width, height in SIZES:
        folder = tempfile.mkdtemp(prefix="vx-mpo-", dir=data)
        out = subprocess.run([tools["mpo"], str(width), str(height), str(max(args.rounds, 11)), folder],
                             capture_output=True, text=True, check=True).stdout
        shutil.rmtree(folder, ignore_errors=True)
        writes.append((width, height, [line.split("\t") for line in out.splitlines()[1:]]))
    shutil.rmtree(config, ignore_errors=True)
    if own_data:
        shutil.rmtree(data, ignore_errors=True)

    L = ["# Stereo sources", ""]
    L.append(f"Made by `make bench` ({time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs): vellamorix-cli composing "
             f"(Insert) the data set's two JPEG frames as two files and as one MPO file made of them, medians over "
             f"{args.rounds} rounds run side by side. Goal: the MPO compose ≤ 1.1× the two files; peak memory ≤ the "
             f"job's three pixel blocks + 10 % (net of the program's start-up, {startup / 1024:.1f} MiB).")
    L.append("")
    L.append("| Size | Two JPEG files s | MPO s | MPO ÷ files | Files peak MiB | MPO peak MiB | Blocks MiB "
             "| (MPO peak − start-up) ÷ blocks | (Files peak − start-up) ÷ blocks | Same Composite |")
    L.append("|---|---|---|---|---|---|---|---|---|---|")
    for width, height, times, rss, errors, same in rows:
        if not times["files"] or not times["mpo"]:
            L.append(f"| {width}×{height} | failed: {'; '.join(sorted(set(errors)))} |")
            continue
        files, stereo = statistics.median(times["files"]), statistics.median(times["mpo"])
        ratio = stereo / files
        blocks = job_blocks("insert", width, height)
        peak_f, peak_m = max(rss["files"]), max(rss["mpo"])
        net_f, net_m = ((p - startup) * 1024 / blocks for p in (peak_f, peak_m))
        L.append(f"| {width}×{height} | {files:.3f} | {stereo:.3f} | {ratio:.2f}×{' ✗' if ratio > 1.1 else ''} | "
                 f"{peak_f / 1024:.1f} | {peak_m / 1024:.1f} | {blocks / 2**20:.1f} | "
                 f"{net_m:.2f}{' ✗' if net_m > 1.1 else ''} | {net_f:.2f} | {'yes' if same else 'no'} |")
    L.append("")
    L.append("## Writing stereo files and carrying photo data (in process)")
    L.append("")
    L.append(f"`vx-mpo`: the image layer's calls (`WriteImage`, `WriteStereoFile`, `ReadImage`) on the synthetic "
             f"scene's two eyes, medians over {max(args.rounds, 11)} rounds, each round running every measure in turn. "
             "Goals: one MPO file ≤ 1.05× two JPEG files, both coded from the pixels; a phone's Exif (29 KB, with "
             "its thumbnail) and an sRGB-sized profile carried at no measurable cost.")
    L.append("")
    L.append("| Size | Measure | Time | Against | Time | Ratio |")
    L.append("|---|---|---|---|---|---|")
    goals = {"write one MPO file": 1.05, "with a phone's Exif and profile": 1.02}
    for width, height, lines in writes:
        for fields in lines:
            pairs = list(zip(fields[0::2], fields[1::2]))
            ratio = next((v for k, v in pairs if k.startswith("ratio")), "")
            measures = [(k, v) for k, v in pairs if not k.startswith("ratio") and k != "difference"]
            a, b = measures[0], measures[1] if len(measures) > 1 else ("", "")
            mark = ""
            if ratio and b[0] in goals:
                mark = " ✓" if float(ratio) <= goals[b[0]] else " ✗"
            extra = next((f" ({v})" for k, v in pairs if k == "difference"), "")
            L.append(f"| {width}×{height} | {a[0]} | {a[1]} | {b[0]} | {b[1]} | {ratio + ('×' if ratio else '')}{mark}{extra} |")
    L.append("")
    text = "\n".join(L)
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
