#!/usr/bin/env python3
"""A run of many jobs against the same work done by several processes (run by `make bench` and
`make bench-batch`).

A wildcard compose over 200 JPEG pairs of 1000 x 750, side by side in one run, as medians of
several rounds of whole processes (each run through vx-run, which reports the wall time and the
peak resident memory of the largest process of the run):
  * one `vellamorix-cli` wildcard run, with the default thread budget (the jobs worked on several
    at once) and with VELLAMORIX_THREADS=1 (one job after the other);
  * the same 200 pairs as 200 `vellamorix-cli` single jobs, eight processes at a time
    (`xargs -P 8`);
  * the same Composites made by ImageMagick, eight processes at a time, with its default threads
    and with one thread each (the faster of the two is the reference): each frame's rows doubled
    (`-sample 100%x200%`), Image 2 moved one row down, and the two put together through a mask of
    alternate rows, then coded as JPEG with the quality (75) and the chroma sampling (2 x 1) of
    the program's rows Composite. On the pairs as BMP its pixels equal the program's.
The ratios are medians over the rounds of each round's ratio; the goals are those of the issue
that asked for the parallel runs. The files of the parallel run are compared with those of the
one-at-a-time run and of the single jobs. Writes bench/BATCH.md.
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

PAIRS = 200
WIDTH, HEIGHT = 1000, 750
GOAL_XARGS = 1.10
GOAL_MAGICK = 0.50


def run(tools, argv, cwd, env):
    """(seconds, peak KiB, exit status, stderr) of one process tree through vx-run."""
    proc = subprocess.run([tools["run"]] + argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    try:
        seconds, rss, _faults, status = proc.stdout.split()
        return float(seconds), int(rss), int(status), proc.stderr
    except ValueError:
        return 0.0, 0, proc.returncode or 1, proc.stderr + proc.stdout


def outputs(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith("_C.JPG"))


def remove_outputs(folder):
    for name in outputs(folder):
        os.unlink(os.path.join(folder, name))


def digests(folder):
    result = {}
    for name in outputs(folder):
        with open(os.path.join(folder, name), "rb") as f:
            result[name] = hashlib.sha256(f.read()).hexdigest()
    return result


def commands(tools, cli_env, magick_env):
    """Runner name -> (argv, environment), all run in the data folder."""
    cli = tools["cli"]
    single = f"{cli} e+ c- o- d- f1{{}}_1.JPG f2{{}}_2.JPG ti r"
    pairs = "ls WILD/*_1.JPG | sed 's/_1[.]JPG$//'"
    wildcard = [cli, "e+", "c-", "o-", "d-", "f1WILD/*_1.JPG", "ti", "r"]
    runners = {
        "wildcard": (wildcard, cli_env),
        "one at a time": (wildcard, dict(cli_env, VELLAMORIX_THREADS="1")),
        "xargs -P 8": (["/bin/sh", "-c", f"{pairs} | xargs -P 8 -I{{}} {single}"], cli_env),
    }
    if tools["convert"]:
        magick = (f"{tools['convert']} {{}}_1.JPG -sample 100%x200% '(' {{}}_2.JPG -sample 100%x200% -roll +0+1 ')' "
                  f"'(' -size 1x1 xc:black xc:white -append -write mpr:rows +delete -size {WIDTH}x{2 * HEIGHT} "
                  f"tile:mpr:rows ')' -composite -quality 75 -sampling-factor 2x1 {{}}_1_C.JPG")
        shell = ["/bin/sh", "-c", f"{pairs} | xargs -P 8 -I{{}} {magick}"]
        runners["ImageMagick × 8"] = (shell, magick_env)
        runners["ImageMagick × 8, 1 thread each"] = (shell, dict(magick_env, MAGICK_THREAD_LIMIT="1"))
    return runners


def median_ratio(times, a, b):
    x, y = times.get(a, []), times.get(b, [])
    if not x or len(x) != len(y):
        return None
    return statistics.median(p / q for p, q in zip(x, y) if q > 0)


def fmt(v, unit=""):
    return "—" if v is None else f"{v:.3f}{unit}"


def fmt_x(v):
    return "—" if v is None else f"{v:.2f}×"


def mark(ratio, goal):
    return "" if ratio is None else (" ✓" if ratio <= goal else " ✗")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"))
    parser.add_argument("--data", default=os.environ.get("BENCH_DATA"),
                        help="data folder (default: /dev/shm/vx-bench-batch, else BUILD/bench-batch)")
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "7")))
    parser.add_argument("--out", default=os.path.join(here, "BATCH.md"))
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    data = args.data
    if not data:
        shm = "/dev/shm"
        data = os.path.join(shm, f"vx-bench-batch-{os.getuid()}") if os.access(shm, os.W_OK) \
            else os.path.join(build, "bench-batch")
    data = os.path.abspath(data)
    tools = {
        "gen": os.path.join(build, "bench", "vx-benchgen"),
        "run": os.path.join(build, "bench", "vx-run"),
        "cli": os.path.join(build, "vellamorix-cli"),
        "convert": shutil.which("convert-im6.q16") or shutil.which("magick"),
    }
    wild = os.path.join(data, "WILD")
    if not os.path.isdir(wild) or len([n for n in os.listdir(wild) if n.endswith("_1.JPG")]) != PAIRS:
        shutil.rmtree(wild, ignore_errors=True)
        os.makedirs(data, exist_ok=True)
        subprocess.run([tools["gen"], "--pairs", wild, str(PAIRS), str(WIDTH), str(HEIGHT)], check=True)
    remove_outputs(wild)
    config = tempfile.mkdtemp(prefix="vx-bench-config-")
    cli_env = dict(os.environ, VELLAMORIX_CONFIG_DIR=config)
    cli_env.pop("VELLAMORIX_THREADS", None)
    magick_env = dict(os.environ)
    magick_env.pop("MAGICK_THREAD_LIMIT", None)
    runners = commands(tools, cli_env, magick_env)
    names = list(runners)
    times, peaks, errors = {}, {}, []
    reference = {}
    same = {}
    print(f"{PAIRS} pairs of {WIDTH} x {HEIGHT} in {wild}: {args.rounds} rounds ...", flush=True)
    for rnd in range(args.rounds):
        # Each round in another order, so that no runner always follows the same one.
        order = names[rnd % len(names):] + names[:rnd % len(names)]
        for name in order:
            argv, env = runners[name]
            seconds, rss, status, err = run(tools, argv, data, env)
            made = len(outputs(wild))
            if status != 0 or made != PAIRS or (not name.startswith("ImageMagick") and err.strip()):
                errors.append(f"{name}: exit {status}, {made} Composites {err.strip()[:200]}")
            else:
                times.setdefault(name, []).append(seconds)
                peaks[name] = max(peaks.get(name, 0), rss)
            if rnd == 0 and not name.startswith("ImageMagick"):
                reference[name] = digests(wild)
            remove_outputs(wild)
        print(f"  round {rnd + 1} done", flush=True)
    shutil.rmtree(config, ignore_errors=True)
    for name in ("one at a time", "xargs -P 8"):
        if "wildcard" in reference and name in reference:
            same[name] = reference["wildcard"] == reference[name]

    magicks = [n for n in names if n.startswith("ImageMagick") and n in times]
    magick = min(magicks, key=lambda n: statistics.median(times[n])) if magicks else None
    L = ["# Runs of many jobs", ""]
    L.append(f"Made by `make bench` / `make bench-batch`: a wildcard compose (Insert) over {PAIRS} JPEG pairs of "
             f"{WIDTH} × {HEIGHT} in one folder on tmpfs, whole processes, medians of {args.rounds} rounds on a "
             f"shared {os.cpu_count()}-CPU machine, every runner once a round (commands in `bench/batch_bench.py`). "
             "Peak memory is that of the largest single process of a run: for the runs of eight processes at a "
             "time, eight of them hold about that much together.")
    L.append("")
    L.append("| Runner | Median s | per pair ms | × wildcard run | Peak MiB |")
    L.append("|---|---|---|---|---|")
    for name in names:
        if name not in times:
            L.append(f"| {name} | — | — | — | — |")
            continue
        med = statistics.median(times[name])
        ratio = median_ratio(times, name, "wildcard")
        L.append(f"| {name} | {fmt(med)} | {med / PAIRS * 1000:.2f} | {fmt_x(ratio)} | {peaks[name] / 1024:.0f} |")
    L.append("")
    to_xargs = median_ratio(times, "wildcard", "xargs -P 8")
    to_magick = median_ratio(times, "wildcard", magick) if magick else None
    to_serial = median_ratio(times, "wildcard", "one at a time")
    L.append(f"- wildcard run ÷ `xargs -P 8` of the program itself (goal ≤ {GOAL_XARGS:.2f}×): "
             f"{fmt_x(to_xargs)}{mark(to_xargs, GOAL_XARGS)}")
    if magick:
        L.append(f"- wildcard run ÷ eight ImageMagick processes ({magick[len('ImageMagick × 8'):].strip(', ') or 'default threads'}, "
                 f"the faster; goal ≤ {GOAL_MAGICK:.2f}×): {fmt_x(to_magick)}{mark(to_magick, GOAL_MAGICK)}")
    else:
        L.append("- ImageMagick (`convert-im6.q16` or `magick`) is not installed: no comparison with it")
    L.append(f"- wildcard run ÷ the same run one job at a time (`VELLAMORIX_THREADS=1`): {fmt_x(to_serial)}")
    for name, equal in same.items():
        L.append(f"- the Composites of the wildcard run {'equal' if equal else 'DIFFER FROM'} those of {name}, byte for byte")
    L += [f"- failure: {e}" for e in sorted(set(errors))]
    text = "\n".join(L) + "\n"
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    print(f"written to {os.path.relpath(args.out)}")
    return 0 if not errors else 1


if __name__ == "__main__":
    sys.exit(main())
