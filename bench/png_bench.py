#!/usr/bin/env python3
"""The PNG section of bench/RESULTS.md (run by `make bench` and `make bench-png`).

Side by side in one run: in process (vx-png), reading and writing the 4000 × 3000 frame and its
4000 × 6000 Composite against libspng alone with the same settings, and the Composite coded
with a table of compression settings; as whole processes (through vx-run), vellamorix-cli
composing and splitting the PNG pair against ffmpeg and ImageMagick on the same job, and
ImageMagick's default PNG write of the Composite. Peak memory is the CLI's ru_maxrss less its
start-up peak, over the job's pixel blocks.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import job_blocks, replace_section, run, shell, fmt_s, fmt_x, mark  # noqa: E402

SECTION = "## PNG"
W, H = 4000, 3000


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"))
    parser.add_argument("--data", default=os.environ.get("BENCH_DATA"))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_PNG_ROUNDS", "3")))
    parser.add_argument("--out", default=os.path.join(here, "RESULTS.md"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    data = args.data or (f"/dev/shm/vx-bench-data-{os.getuid()}" if os.access("/dev/shm", os.W_OK)
                         else os.path.join(build, "bench-data"))
    tools = {
        "gen": os.path.join(build, "bench", "vx-benchgen"),
        "png": os.path.join(build, "bench", "vx-png"),
        "run": os.path.join(build, "bench", "vx-run"),
        "cli": os.path.join(build, "vellamorix-cli"),
    }
    ffmpeg = shutil.which("ffmpeg")
    convert = shutil.which("convert-im6.q16") or shutil.which("magick") or shutil.which("convert")
    subprocess.run([tools["gen"], data], check=True)
    subprocess.run([tools["png"], "prepare", data], check=True)
    if convert:
        subprocess.run([convert, "C4000.BMP", "-depth", "8", "bgr:C4000.RAW"], cwd=data, check=True)

    print(f"PNG in process ({args.rounds} runs each) ...", flush=True)
    measured = subprocess.run([tools["png"], "measure", data, str(args.rounds)], check=True, capture_output=True,
                              text=True).stdout.splitlines()
    io = [line.split("\t")[1:] for line in measured if line.startswith("io\t")]
    settings = [line.split("\t")[1:] for line in measured if line.startswith("setting\t")]

    config = tempfile.mkdtemp(prefix="vx-bench-config-")
    env = dict(os.environ, VELLAMORIX_CONFIG_DIR=config)
    base = "e+ c- o- d-".split()
    procs = {
        "cli insert": [tools["cli"]] + base + ["f1P4000_1.PNG", "f2P4000_2.PNG", "fcXPNG_INSERT.PNG", "ti", "r"],
        "cli none": [tools["cli"]] + base + ["fcC4000.PNG", "f1XPNG_NONE_1.PNG", "f2XPNG_NONE_2.PNG", "tn", "r"],
    }
    if ffmpeg:
        ff = [ffmpeg, "-v", "error", "-nostdin", "-y"]
        procs["ffmpeg insert"] = ff + ["-i", "P4000_1.PNG", "-i", "P4000_2.PNG", "-filter_complex",
                                       "[0:v][1:v]vstack=inputs=2,il=l=i:c=i:a=i", "-frames:v", "1", "XPNG_FF.PNG"]
        procs["ffmpeg none"] = ff + ["-i", "C4000.PNG", "-filter_complex",
                                     "[0:v]il=l=d:c=d:a=d,split[a][b];[a]crop=iw:ih/2:0:0[o1];[b]crop=iw:ih/2:0:ih/2[o2]",
                                     "-map", "[o1]", "-frames:v", "1", "XPNG_FF1.PNG", "-map", "[o2]", "-frames:v", "1",
                                     "XPNG_FF2.PNG"]
    if convert:
        procs["imagemagick insert"] = shell(f"{convert} P4000_1.PNG P4000_2.PNG +append -depth 8 bgr:- | "
                                            f"{convert} -size {W}x{2 * H} -depth 8 bgr:- PNG24:XPNG_IM.PNG")
        procs["imagemagick none"] = shell(f"{convert} C4000.PNG -depth 8 bgr:- | {convert} -size {2 * W}x{H} "
                                          f"-depth 8 bgr:- -crop 50%x100% +repage PNG24:XPNG_IM%d.PNG")
        procs["imagemagick write"] = [convert, "-size", f"{W}x{2 * H}", "-depth", "8", "bgr:C4000.RAW", "PNG24:XPNG_IMW.PNG"]
        procs["imagemagick raw"] = [convert, "-size", f"{W}x{2 * H}", "-depth", "8", "bgr:C4000.RAW", "null:"]
    procs["startup"] = [tools["cli"], "--version"]
    times, rss, errors = {}, {}, []
    print(f"PNG processes ({args.rounds} rounds) ...", flush=True)
    for _ in range(args.rounds):
        for name, argv in procs.items():
            seconds, peak, _faults, status, err = run(tools, argv, data, env)
            if status != 0 or (name.startswith("cli") and err.strip()):
                errors.append(f"{name}: exit {status} {err.strip()[:200]}")
                continue
            times.setdefault(name, []).append(seconds)
            rss.setdefault(name, []).append(peak)
        for name in os.listdir(data):
            if name.startswith("XPNG"):
                os.unlink(os.path.join(data, name))
    shutil.rmtree(config, ignore_errors=True)
    med = {k: statistics.median(v) for k, v in times.items()}
    start_rss = max(rss.get("startup", [0]))

    L = [SECTION, ""]
    L.append(f"Made by `make bench` or `make bench-png` ({time.strftime('%Y-%m-%d %H:%M')}): the benchmark's "
             "4000 × 3000 BMP frame and its Insert Composite (4000 × 6000, a synthetic scene with sensor noise) "
             "written as PNG by the program itself, on tmpfs. In process: medians of "
             f"{args.rounds} runs; processes: medians of {args.rounds} rounds, every command once per round.")
    L.append("")
    L.append("### Reads and writes against libspng alone (in process)")
    L.append("")
    L.append("| Image | Read s | libspng read s | ×floor (goal ≤ 1.2×) | Write s | libspng write s | ×floor (goal ≤ 1.3×) |")
    L.append("|---|---|---|---|---|---|---|")
    for size, rd, rf, wr, wf in io:
        r1, r2 = float(rd) / float(rf), float(wr) / float(wf)
        L.append(f"| {size} | {float(rd):.3f} | {float(rf):.3f} | {fmt_x(r1)}{mark(r1, 1.2)} | {float(wr):.3f} | "
                 f"{float(wf):.3f} | {fmt_x(r2)}{mark(r2, 1.3)} |")
    L.append("")
    L.append("libspng read: the file decoded row by row to 8-bit RGB into one row buffer (`SPNG_FMT_RGB8`), "
             "nothing kept. libspng write: the same pixels, already red-green-blue in memory, coded in one "
             "`spng_encode_image` call with the writer's settings. The program's read converts each scanline "
             "into the pixel block; its write turns each row into red-green-blue first.")
    L.append("")
    L.append("### Compression settings (the 4000 × 6000 Composite, in process)")
    L.append("")
    L.append("| zlib level | Filters | Strategy | Write s | File MB | Chosen |")
    L.append("|---|---|---|---|---|---|")
    for level, filters, strategy, seconds, size, chosen in settings:
        L.append(f"| {level} | {filters} | {strategy} | {float(seconds):.3f} | {int(size) / 1e6:.1f} | {chosen} |")
    L.append("")
    L.append("The writer codes through the same function as in this table (`png::EncodeToFile`). With zlib's "
             "run-length strategy the level hardly matters; the Sub filter alone gives the smallest files of "
             "the table for this picture at close to the fastest time.")
    L.append("")
    L.append("### Against other programs (whole processes)")
    L.append("")
    L.append("| Job | vellamorix-cli s | ffmpeg s | ImageMagick s | CLI peak − start-up ÷ blocks (≤ 1.10×) |")
    L.append("|---|---|---|---|---|")
    for job in ("insert", "none"):
        peak = max(rss.get(f"cli {job}", [0]))
        ratio = ((peak - start_rss) * 1024) / job_blocks(job, W, H) if peak else None
        L.append(f"| {job} | {fmt_s(med.get(f'cli {job}'))} | {fmt_s(med.get(f'ffmpeg {job}'))} | "
                 f"{fmt_s(med.get(f'imagemagick {job}'))} | {fmt_x(ratio)}{mark(ratio, 1.10)} |")
    L.append("")
    im_write = med.get("imagemagick write")
    im_raw = med.get("imagemagick raw")
    ours = float(io[-1][3]) if io else None
    if im_write and im_raw and ours:
        im_only = im_write - im_raw
        ratio = im_only / ours
        L.append(f"ImageMagick's default PNG write of the 4000 × 6000 Composite: {im_write:.3f} s for the process "
                 f"that reads the raw pixels and writes the PNG file, {im_raw:.3f} s for the same process writing "
                 f"nothing, so {im_only:.3f} s for the write itself; the program's write: {ours:.3f} s, "
                 f"{ratio:.2f}× faster (goal ≥ 3×){' ✓' if ratio >= 3 else ' ✗'}.")
        L.append("")
    L.append("The peers' commands are in `bench/png_bench.py`; ffmpeg and ImageMagick write 8-bit RGB PNG "
             "with their own default compression.")
    L.append("")
    if errors:
        L += [f"- failure: {e}" for e in sorted(set(errors))] + [""]
    replace_section(args.out, L)
    print("\n".join(L))
    print(f"written to {os.path.relpath(args.out)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
