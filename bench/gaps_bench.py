#!/usr/bin/env python3
"""The cases where the program was found behind its references, each against that reference, side
by side in one run (run by `make bench` and `make bench-gaps`; writes bench/GAPS.md).

Whole processes on tmpfs, every command of a round once, rounds in turn; a ratio is the median
over the rounds of each round's ratio (both commands ran within seconds of each other on the
shared machine). Wall, user and system time come from the process's resource usage (wait4, the
children of a shell included).

  * a wildcard compose over 200 JPEG pairs of 1000 x 750 against `xargs -P 8` of single jobs of
    the program itself and against eight ImageMagick processes (the commands of batch_bench.py);
  * PNG split (None) and compose (Insert) of the 4000 x 3000 frames against one thread of libspng
    doing the same job (`vx-png split|compose`: decode, move the rows, code with the writer's
    settings);
  * JPEG split (None) against one thread of libjpeg doing the same job (`vx-floor none`), JPEG
    compose (Insert) against the floor coding with the same chroma sampling (`vx-floor insert`);
  * an MPO split (the data set's two JPEG frames as one MPO file) against a byte copy of the file;
  * a BMP split (None) against `cat` of the Composite;
  * the system time of the fresh pages: the system time of one BMP split process and of each job
    of a wildcard run of sixteen of them (four at a time: the later jobs reuse the blocks of the
    earlier ones), its median and its swing (max - min) over the rounds, beside the swing of `cat`
    of the same bytes (the noise).
The CLI runs with the displays off, as a script runs it (nobody sees them).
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
import batch_bench  # noqa: E402
from stereo_bench import mpo  # noqa: E402

W, H = 4000, 3000
KEPT_SECTION = "## Measured once"
SPLITS_IN_RUN = 16
RUN_THREADS = "4"  # so that the run's jobs come in four rounds, the later ones reusing the blocks


def run(argv, cwd, env):
    """(wall s, user s, system s, peak KiB, exit status, stderr) of one process and its children."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        text = err.read().decode(errors="replace")
    return wall, usage.ru_utime, usage.ru_stime, usage.ru_maxrss, proc.returncode, text


def shell(command):
    return ["/bin/sh", "-c", command]


def median(values):
    return statistics.median(values) if values else None


def ratio_of(walls, a, b):
    x, y = walls.get(a, []), walls.get(b, [])
    if not x or len(x) != len(y):
        return None
    return statistics.median(p / q for p, q in zip(x, y) if q > 0)


def fmt_s(v):
    return "—" if v is None else f"{v:.3f}"


def fmt_x(v):
    return "—" if v is None else f"{v:.2f}×"


def mark(ratio, goal):
    return "" if ratio is None or goal is None else (" ✓" if ratio <= goal else " ✗")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"))
    parser.add_argument("--data", default=os.environ.get("BENCH_DATA"))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "7")))
    parser.add_argument("--out", default=os.path.join(here, "GAPS.md"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    data = os.path.abspath(args.data or (f"/dev/shm/vx-bench-data-{os.getuid()}" if os.access("/dev/shm", os.W_OK)
                                         else os.path.join(build, "bench-data")))
    tools = {
        "gen": os.path.join(build, "bench", "vx-benchgen"),
        "run": os.path.join(build, "bench", "vx-run"),
        "floor": os.path.join(build, "bench", "vx-floor"),
        "png": os.path.join(build, "bench", "vx-png"),
        "cli": os.path.join(build, "vellamorix-cli"),
        "convert": shutil.which("convert-im6.q16") or shutil.which("magick"),
    }
    os.makedirs(data, exist_ok=True)
    subprocess.run([tools["gen"], data], check=True)
    if not os.path.exists(os.path.join(data, "C4000.PNG")):
        subprocess.run([tools["png"], "prepare", data], check=True)
    with open(os.path.join(data, "P4000_1.JPG"), "rb") as a, open(os.path.join(data, "P4000_2.JPG"), "rb") as b:
        pair = mpo(a.read(), b.read())
    with open(os.path.join(data, "PAIR4000.MPO"), "wb") as f:
        f.write(pair)
    run_dir = os.path.join(data, "GAPRUN")
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    for k in range(SPLITS_IN_RUN):
        os.link(os.path.join(data, "C4000.BMP"), os.path.join(run_dir, f"S{k}.BMP"))
    wild = os.path.join(data, "WILD")
    if not os.path.isdir(wild) or len([n for n in os.listdir(wild) if n.endswith("_1.JPG")]) != batch_bench.PAIRS:
        shutil.rmtree(wild, ignore_errors=True)
        subprocess.run([tools["gen"], "--pairs", wild, str(batch_bench.PAIRS), str(batch_bench.WIDTH),
                        str(batch_bench.HEIGHT)], check=True)
    batch_bench.remove_outputs(wild)

    config = tempfile.mkdtemp(prefix="vx-bench-config-")
    env = dict(os.environ, VELLAMORIX_CONFIG_DIR=config)
    env.pop("VELLAMORIX_THREADS", None)
    magick_env = dict(os.environ)
    magick_env.pop("MAGICK_THREAD_LIMIT", None)
    cli = [tools["cli"], "e+", "c-", "o-", "d-"]
    procs = {name: argv for name, (argv, _env) in batch_bench.commands(tools, env, magick_env).items()
             if name in ("wildcard", "xargs -P 8") or name.startswith("ImageMagick")}
    envs = {name: e for name, (_argv, e) in batch_bench.commands(tools, env, magick_env).items()}
    envs["bmp run"] = dict(env, VELLAMORIX_THREADS=RUN_THREADS)
    procs.update({
        "png split": cli + ["fcC4000.PNG", "f1XG_PN_1.PNG", "f2XG_PN_2.PNG", "tn", "r"],
        "libspng split": [tools["png"], "split", "C4000.PNG", "XG_LN_1.PNG", "XG_LN_2.PNG"],
        "png compose": cli + ["f1P4000_1.PNG", "f2P4000_2.PNG", "fcXG_PI.PNG", "ti", "r"],
        "libspng compose": [tools["png"], "compose", "P4000_1.PNG", "P4000_2.PNG", "XG_LI.PNG"],
        "jpeg split": cli + ["fcC4000.JPG", "f1XG_JN_1.JPG", "f2XG_JN_2.JPG", "tn", "r"],
        "libjpeg split": [tools["floor"], "none", "C4000.JPG", "XG_FN_1.JPG", "XG_FN_2.JPG"],
        "jpeg compose": cli + ["f1P4000_1.JPG", "f2P4000_2.JPG", "fcXG_JI.JPG", "ti", "r"],
        "libjpeg compose": [tools["floor"], "insert", "P4000_1.JPG", "P4000_2.JPG", "XG_FI.JPG"],
        "mpo split": cli + ["fcPAIR4000.MPO", "f1XG_M_1.JPG", "f2XG_M_2.JPG", "tn", "r"],
        "mpo copy": ["cp", "PAIR4000.MPO", "XG_MCOPY.MPO"],
        "bmp split": cli + ["fcC4000.BMP", "f1XG_BN_1.BMP", "f2XG_BN_2.BMP", "tn", "r"],
        "bmp cat": shell("cat C4000.BMP > XG_BCAT.BMP"),
        "bmp run": cli + ["fcGAPRUN/S*.BMP", "tn", "r"],
        "start-up": [tools["cli"], "--version"],
        "bmp run cat": shell(f"for k in $(seq 0 {SPLITS_IN_RUN - 1}); do cat GAPRUN/S$k.BMP > GAPRUN/X$k.BMP; done"),
    })
    names = list(procs)
    walls, systems, peaks, errors = {}, {}, {}, []

    def clean():
        batch_bench.remove_outputs(wild)
        for folder in (data, run_dir):
            for name in os.listdir(folder):
                if name.startswith("XG_") or (folder == run_dir and ("_" in name or name.startswith("X"))):
                    os.unlink(os.path.join(folder, name))

    print(f"gaps: {len(names)} commands, {args.rounds} rounds ...", flush=True)
    for rnd in range(args.rounds):
        for name in names:
            wall, _user, system, peak, status, err = run(procs[name], data, envs.get(name, env))
            if status != 0 or (not name.startswith("ImageMagick") and err.strip()):
                errors.append(f"{name}: exit {status} {err.strip()[:200]}")
            else:
                walls.setdefault(name, []).append(wall)
                systems.setdefault(name, []).append(system)
                peaks[name] = max(peaks.get(name, 0), peak)
            if name in ("wildcard", "xargs -P 8") and len(batch_bench.outputs(wild)) != batch_bench.PAIRS:
                errors.append(f"{name}: {len(batch_bench.outputs(wild))} Composites")
            clean()
        print(f"  round {rnd + 1} done", flush=True)
    shutil.rmtree(config, ignore_errors=True)
    shutil.rmtree(run_dir, ignore_errors=True)

    magicks = [n for n in names if n.startswith("ImageMagick") and n in walls]
    magick = min(magicks, key=lambda n: median(walls[n])) if magicks else None
    # Where a goal is missed, what the code does that the measurement points to.
    reasons = {
        "png split": "the frames are coded one after the other once the whole Composite is decoded: no PNG "
                     "frame is coded on a worker from the rows as they are decoded (as the JPEG frames are)",
        "png compose": "the Composite's PNG encode starts once both frames are read and runs on one thread",
        "jpeg split": "one serial decode of the Composite is the critical path (the frames are coded from its "
                      "rows on two workers as it goes)",
        "jpeg compose": "one JPEG encode of the whole Composite on one thread is the critical path",
        "mpo split": "the process start-up (below) is itself more than the whole copy",
        "bmp split": "the Composite is read into a fresh block (its pages faulted in) before its rows are written",
    }
    rows = [
        ("200-pair wildcard run (1000 × 750 JPEG)", "wildcard", "xargs -P 8", "`xargs -P 8` of the program itself", 1.10),
        ("200-pair wildcard run (1000 × 750 JPEG)", "wildcard", magick, f"eight ImageMagick processes ({magick})", 0.50),
        ("PNG split (None)", "png split", "libspng split", "one-thread libspng", 0.60),
        ("PNG compose (Insert)", "png compose", "libspng compose", "one-thread libspng", 0.60),
        ("JPEG split (None)", "jpeg split", "libjpeg split", "one-thread libjpeg", 0.60),
        ("JPEG compose (Insert)", "jpeg compose", "libjpeg compose", "libjpeg floor, same sampling", 0.35),
        ("MPO split (None, 2 × 2 MB pictures)", "mpo split", "mpo copy", "`cp` of the file", 2.0),
        ("BMP split (None)", "bmp split", "bmp cat", "`cat` of the Composite", 1.30),
    ]
    L = ["# Where the program was behind", ""]
    L.append(f"Made by `make bench` / `make bench-gaps` ({time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs, "
             f"shared): whole processes on tmpfs, {args.rounds} rounds, every command once a round; the data set of "
             "`vx-benchgen` (4000 × 3000 frames, their 4000 × 6000 Insert Composite). Ratios are medians over the "
             "rounds of each round's ratio. Commands in `bench/gaps_bench.py`; the CLI runs with its displays off.")
    L.append("")
    missed = []
    L.append("| Case | Reference | Program s | Reference s | × reference | Goal | Program peak MiB |")
    L.append("|---|---|---|---|---|---|---|")
    for case, ours, ref, what, goal in rows:
        if ref is None:
            L.append(f"| {case} | {what} | {fmt_s(median(walls.get(ours, [])))} | — | — | ≤ {goal:.2f}× | — |")
            continue
        r = ratio_of(walls, ours, ref)
        L.append(f"| {case} | {what} | {fmt_s(median(walls.get(ours, [])))} | {fmt_s(median(walls.get(ref, [])))} | "
                 f"{fmt_x(r)}{mark(r, goal)} | ≤ {goal:.2f}× | {peaks.get(ours, 0) / 1024:.0f} |")
        if r is not None and r > goal and ours in reasons:
            missed.append(f"- {case}: {reasons[ours]}.")
    if missed:
        L.append("")
        L.append("Goals missed, and why:")
        L += missed
    startup = median(walls.get("start-up", []))
    mpo_split, mpo_copy = median(walls.get("mpo split", [])), median(walls.get("mpo copy", []))
    if startup and mpo_split and mpo_copy:
        L.append("")
        L.append(f"The CLI's start-up alone (`vellamorix-cli --version`) takes {startup * 1000:.1f} ms, "
                 f"{startup / mpo_copy:.2f}× the whole copy of the MPO file; the MPO split less the start-up is "
                 f"{(mpo_split - startup) * 1000:.1f} ms, {(mpo_split - startup) / mpo_copy:.2f}× the copy (each "
                 "picture's stream is walked to its end once to check it and once as it is copied).")
    L.append("")
    L.append("### System time of fresh pages")
    L.append("")
    L.append("| Process | System s, median | min | max | swing (max − min) | per BMP split job, median |")
    L.append("|---|---|---|---|---|---|")
    for name, jobs in (("bmp split", 1), ("bmp cat", 1), ("bmp run", SPLITS_IN_RUN), ("bmp run cat", SPLITS_IN_RUN),
                       ("png split", 1)):
        s = systems.get(name, [])
        if not s:
            L.append(f"| {name} | — | — | — | — | — |")
            continue
        L.append(f"| {name} | {fmt_s(median(s))} | {fmt_s(min(s))} | {fmt_s(max(s))} | {fmt_s(max(s) - min(s))} | "
                 f"{fmt_s(median(s) / jobs)} |")
    L.append("")
    L.append(f"`bmp run` is one wildcard split (None) over {SPLITS_IN_RUN} links to the 4000 × 6000 BMP Composite "
             f"with VELLAMORIX_THREADS={RUN_THREADS} (four jobs at a time: the later jobs reuse the blocks the earlier "
             "ones gave back), `bmp run cat` the same bytes copied by `cat` one file after the other; a single "
             "process faults its blocks' pages in once whatever it does.")
    L += [f"- failure: {e}" for e in sorted(set(errors))]
    text = "\n".join(L) + "\n"
    # Figures measured once with a build made for them (not repeatable by this script) stay.
    kept = ""
    if os.path.exists(args.out):
        with open(args.out) as f:
            old = f.read()
        at = old.find(KEPT_SECTION)
        if at >= 0:
            kept = "\n" + old[at:]
    with open(args.out, "w") as f:
        f.write(text + kept)
    print(text)


if __name__ == "__main__":
    main()
