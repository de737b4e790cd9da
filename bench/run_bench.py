#!/usr/bin/env python3
"""Runs the benchmark and writes the results table (run by `make bench`).

Side by side in one run, as medians of several rounds:
  * in process (Google Benchmark, vx-bench-inproc): every format's read and write, the five jobs,
    and the streamed floors of each;
  * as whole processes: vellamorix-cli for each job, the floor program vx-floor for the same job,
    and ffmpeg and ImageMagick doing Insert and None on the same files;
  * a wildcard run over 200 small pairs against 200 single jobs;
  * the parallel jobs: vx-job with VELLAMORIX_THREADS=1 and with the default budget against the
    one-thread floor (also alone, with --threads-only, which rewrites that section of the table).
Peak memory is each child's ru_maxrss (from wait4).
"""
import argparse
import filecmp
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

JOBS = ["insert", "overwrite", "none", "duplicate", "average"]
FORMATS = ["BMP", "TGA", "JPG"]
SIZES = [(4000, 3000), (1920, 1080)]
CLI_TOKEN = {"insert": "ti", "overwrite": "to", "none": "tn", "duplicate": "td", "average": "ta"}
SMALL_PAIRS = 200


def stride(width):
    return (width * 3 + 3) & ~3


def job_blocks(job, width, height):
    """The job's three pixel blocks, in bytes (frames of height `height`, composite twice that)."""
    frame = stride(width) * height
    if job == "insert":
        return frame * 4
    if job == "overwrite":
        return frame * 3
    if job == "none":
        return frame * 4  # composite 2h, two frames of h
    return frame * 6      # composite 2h, two frames of 2h


def run(tools, argv, cwd, env=None):
    """Runs one process through vx-run; returns (seconds, maxrss KiB, minor faults, exit status, stderr)."""
    proc = subprocess.run([tools["run"]] + argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    try:
        seconds, rss, faults, status = proc.stdout.split()
        return float(seconds), int(rss), int(faults), int(status), proc.stderr
    except ValueError:
        return 0.0, 0, 0, proc.returncode or 1, proc.stderr + proc.stdout


def shell(command):
    return ["/bin/sh", "-c", command]


class Case:
    def __init__(self, kind, job, fmt, width, height):
        self.kind, self.job, self.fmt, self.width, self.height = kind, job, fmt, width, height
        self.tag = str(width)
        self.times = {}   # runner name -> list of seconds
        self.rss = {}     # runner name -> list of KiB
        self.faults = {}
        self.same = None
        self.errors = []

    def add(self, name, result):
        seconds, rss, faults, status, err = result
        if status != 0 or (name == "cli" and err.strip()):
            self.errors.append(f"{name}: exit {status} {err.strip()[:200]}")
            return
        self.times.setdefault(name, []).append(seconds)
        self.rss.setdefault(name, []).append(rss)
        self.faults.setdefault(name, []).append(faults)

    def median(self, name):
        values = self.times.get(name)
        return statistics.median(values) if values else None

    def paired(self, a, b):
        """Median over the rounds of a − b, each pair run one right after the other."""
        x, y = self.times.get(a, []), self.times.get(b, [])
        if not x or len(x) != len(y):
            return None
        return statistics.median(p - q for p, q in zip(x, y))

    def peak(self, name):
        values = self.rss.get(name)
        return max(values) if values else None


def commands(case, tools):
    """The commands of one case: runner name -> argv (run in the data folder)."""
    t, e, job = case.tag, case.fmt, case.job
    out = {}
    if job in ("insert", "overwrite"):
        in1, in2 = f"P{t}_1.{e}", f"P{t}_2.{e}"
        out["floor"] = [tools["floor"], job, in1, in2, f"F{t}_{job.upper()}.{e}"]
        out["job"] = [tools["job"], job, f"J{t}_{job.upper()}.{e}", in1, in2]
        if tools["cli"]:
            out["cli"] = [tools["cli"], "e+", "c-", "o-", "d-", f"f1{in1}", f"f2{in2}", f"fcO{t}_{job.upper()}.{e}",
                          CLI_TOKEN[job], "r"]
    else:
        comp = f"C{t}.{e}"
        out["floor"] = [tools["floor"], job, comp, f"F{t}_{job.upper()}_1.{e}", f"F{t}_{job.upper()}_2.{e}"]
        out["job"] = [tools["job"], job, comp, f"J{t}_{job.upper()}_1.{e}", f"J{t}_{job.upper()}_2.{e}"]
        if tools["cli"]:
            out["cli"] = [tools["cli"], "e+", "c-", "o-", "d-", f"fc{comp}", f"f1O{t}_{job.upper()}_1.{e}",
                          f"f2O{t}_{job.upper()}_2.{e}", CLI_TOKEN[job], "r"]
    if job in ("insert", "none"):
        out.update(peer_commands(case, tools))
    return out


def peer_commands(case, tools):
    t, e, w, h = case.tag, case.fmt, case.width, case.height
    out = {}
    ff_opts = {"BMP": [], "TGA": ["-rle", "0"], "JPG": ["-q:v", "4"]}[e]
    im_out = {"BMP": "-type truecolor BMP3:", "TGA": "-compress None TGA:", "JPG": "-quality 75 JPG:"}[e]
    if tools["ffmpeg"]:
        ff = [tools["ffmpeg"], "-v", "error", "-nostdin", "-y"]
        if case.job == "insert":
            out["ffmpeg"] = ff + ["-i", f"P{t}_1.{e}", "-i", f"P{t}_2.{e}", "-filter_complex",
                                  "[0:v][1:v]vstack=inputs=2,il=l=i:c=i:a=i", "-frames:v", "1"] + ff_opts + \
                [f"X{t}_FF.{e}"]
        else:
            out["ffmpeg"] = ff + ["-i", f"C{t}.{e}", "-filter_complex",
                                  "[0:v]il=l=d:c=d:a=d,split[a][b];[a]crop=iw:ih/2:0:0[o1];[b]crop=iw:ih/2:0:ih/2[o2]",
                                  "-map", "[o1]", "-frames:v", "1"] + ff_opts + [f"X{t}_FF1.{e}", "-map", "[o2]",
                                                                                "-frames:v", "1"] + ff_opts + \
                [f"X{t}_FF2.{e}"]
    if tools["convert"]:
        cv = tools["convert"]
        # Rows of the side-by-side pair, read as rows of half the width, are the interleaved rows.
        if case.job == "insert":
            out["imagemagick"] = shell(f"{cv} P{t}_1.{e} P{t}_2.{e} +append -depth 8 bgr:- | "
                                       f"{cv} -size {w}x{2 * h} -depth 8 bgr:- {im_out}X{t}_IM.{e}")
        else:
            out["imagemagick"] = shell(f"{cv} C{t}.{e} -depth 8 bgr:- | "
                                       f"{cv} -size {2 * w}x{h} -depth 8 bgr:- -crop 50%x100% +repage "
                                       f"{im_out}X{t}_IM%d.{e}")
    return out


def outputs(case, prefix):
    t, e, j = case.tag, case.fmt, case.job.upper()
    if case.job in ("insert", "overwrite"):
        return [f"{prefix}{t}_{j}.{e}"]
    return [f"{prefix}{t}_{j}_1.{e}", f"{prefix}{t}_{j}_2.{e}"]


def same_files(data, a, b):
    try:
        return filecmp.cmp(os.path.join(data, a), os.path.join(data, b), shallow=False)
    except OSError:
        return False


# Goals of the parallel jobs at 4000 × 3000: the default budget against the one-thread floor for
# JPEG; BMP and Targa no slower with the default budget than with one thread.
THREAD_GOALS = {"insert": 0.65, "none": 0.65, "duplicate": 0.75, "average": 0.75}
THREAD_SECTION = "## Parallel jobs"


def thread_commands(case, tools, env):
    """The parallel-jobs runners of one case: name -> (argv, env)."""
    argv = commands(case, tools)
    one = dict(env, VELLAMORIX_THREADS="1")
    many = {k: v for k, v in env.items() if k != "VELLAMORIX_THREADS"}
    return {"floor": (argv["floor"], env), "job1": (argv["job"], one), "job": (argv["job"], many)}


def run_threads_round(cases, tools, data, env, rnd):
    for case in cases:
        runners = list(thread_commands(case, tools, env).items())
        if rnd % 2:  # budget 1 and the default take turns at running first
            runners[1], runners[2] = runners[2], runners[1]
        for name, (argv, e) in runners:
            case.add(name, run(tools, argv, data, e))
        remove_outputs(data)


def threads_report(cases, base_rss):
    threads = len(os.sched_getaffinity(0))
    L = [THREAD_SECTION, ""]
    L.append(f"Whole processes, `vx-job` with `VELLAMORIX_THREADS=1` (budget 1) and with the default budget "
             f"({threads} threads: the processors of the affinity mask), against the one-thread floor process "
             "`vx-floor` (for JPEG libjpeg alone: each input decoded and each output encoded once, in one "
             "thread). Medians over the rounds, the three runs of a case one after the other in each round (budget 1 and the default taking turns at going first). "
             "Goals at 4000 × 3000: JPEG Insert and None ≤ 0.65× the floor, Duplicate and Average ≤ 0.75×; "
             "BMP and Targa: default ÷ budget 1 ≤ 1.03× (no slower, within the noise). Peak: the process's "
             "ru_maxrss less the start-up peak, over the job's pixel blocks.")
    L.append("")
    L.append("| Size | Format | Job | Floor s | Budget 1 s | Default s | Budget 1 ×floor | Default ×floor "
             "| Default ÷ budget 1 | Peak ÷ blocks, budget 1 | Peak ÷ blocks, default |")
    L.append("|---|---|---|---|---|---|---|---|---|---|---|")
    for c in cases:
        floor, one, many = c.median("floor"), c.median("job1"), c.median("job")
        r1 = one / floor if one and floor else None
        rm = many / floor if many and floor else None
        rr = many / one if many and one else None
        goal = THREAD_GOALS.get(c.job) if c.fmt == "JPG" and c.width == 4000 else None
        peaks = []
        for name in ("job1", "job"):
            peak = c.peak(name)
            peaks.append(fmt_x(((peak - base_rss) * 1024) / job_blocks(c.job, c.width, c.height)) if peak else "—")
        L.append(f"| {c.width}×{c.height} | {c.fmt} | {c.job} | {fmt_s(floor)} | {fmt_s(one)} | {fmt_s(many)} | "
                 f"{fmt_x(r1)} | {fmt_x(rm)}{mark(rm, goal) if goal else ''} | "
                 f"{fmt_x(rr)}{mark(rr, 1.03) if c.fmt != 'JPG' else ''} | {peaks[0]} | {peaks[1]} |")
    L.append("")
    return L


def replace_section(path, section):
    """Puts the section in place of the file's section of the same title (or at its end)."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        text = "# Benchmark results\n"
    title = section[0]
    start = text.find(title + "\n")
    if start < 0:
        text = text.rstrip("\n") + "\n\n" + "\n".join(section) + "\n"
    else:
        end = text.find("\n## ", start + len(title))
        rest = text[end + 1:] if end >= 0 else ""
        text = text[:start] + "\n".join(section) + "\n" + rest
    with open(path, "w") as f:
        f.write(text)


def remove_outputs(data):
    for name in os.listdir(data):
        if name[0] in "OFXJ" and "." in name:
            os.unlink(os.path.join(data, name))
    small = os.path.join(data, "SMALL")
    for name in os.listdir(small):
        if "_C." in name:
            os.unlink(os.path.join(small, name))


def run_inproc(tools, data, reps, min_time):
    out = os.path.join(data, "inproc.json")
    argv = [tools["inproc"], f"--data={data}", f"--benchmark_repetitions={reps}",
            "--benchmark_report_aggregates_only=true", "--benchmark_enable_random_interleaving=true",
            f"--benchmark_min_time={min_time}", f"--benchmark_out={out}", "--benchmark_out_format=json"]
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        report = json.load(f)
    medians, faults = {}, {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") != "median" or b.get("error_occurred"):
            continue
        name = b["run_name"].replace("/real_time", "")
        scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
        medians[name] = b["real_time"] * scale
        faults[name] = b.get("minflt")
    return medians, faults


def fmt_s(v):
    return "—" if v is None else f"{v:.3f}"


def fmt_x(v):
    return "—" if v is None else f"{v:.2f}×"


def mark(ratio, limit):
    if ratio is None:
        return ""
    return " ✓" if ratio <= limit else " ✗"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"))
    parser.add_argument("--data", default=os.environ.get("BENCH_DATA"),
                        help="data folder (default: /dev/shm/vx-bench-data, else BUILD/bench-data)")
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "7")))
    parser.add_argument("--min-time", default=os.environ.get("BENCH_MIN_TIME", "0.3"))
    parser.add_argument("--out", default=os.path.join(here, "RESULTS.md"))
    parser.add_argument("--skip-inproc", action="store_true")
    parser.add_argument("--threads-only", action="store_true",
                        help="only the parallel jobs; rewrites that section of the results file")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    data = args.data
    if not data:
        # tmpfs by default: the disk's write-back would measure the disk, and vary from run to run.
        shm = "/dev/shm"
        st = os.statvfs(shm) if os.path.isdir(shm) and os.access(shm, os.W_OK) else None
        data = os.path.join(shm, f"vx-bench-data-{os.getuid()}") if st and st.f_bavail * st.f_frsize > 3 << 30 \
            else os.path.join(build, "bench-data")
    data = os.path.abspath(data)
    cli = os.path.join(build, "vellamorix-cli")
    convert = shutil.which("convert-im6.q16") or shutil.which("magick")
    tools = {
        "gen": os.path.join(build, "bench", "vx-benchgen"),
        "floor": os.path.join(build, "bench", "vx-floor"),
        "inproc": os.path.join(build, "bench", "vx-bench-inproc"),
        "job": os.path.join(build, "bench", "vx-job"),
        "run": os.path.join(build, "bench", "vx-run"),
        "cli": cli if os.access(cli, os.X_OK) else None,
        "ffmpeg": shutil.which("ffmpeg"),
        "convert": convert,
    }
    fs_type = subprocess.run(["stat", "-f", "-c", "%T", os.path.dirname(data)], capture_output=True,
                             text=True).stdout.strip()
    print(f"data set in {data} ({fs_type})", flush=True)
    subprocess.run([tools["gen"], data], check=True)
    # The wildcard run's pairs as 200 single jobs in one process: one command-file line each.
    with open(os.path.join(data, "SINGLES.CMD"), "w") as f:
        for k in range(SMALL_PAIRS):
            f.write(f"f1SMALL/S{k:03d}_1.BMP f2SMALL/S{k:03d}_2.BMP fcSMALL/S{k:03d}_1_C.BMP r\n")
    config = tempfile.mkdtemp(prefix="vx-bench-config-")
    env = dict(os.environ, VELLAMORIX_CONFIG_DIR=config)

    thread_cases = [Case("threads", job, fmt, w, h) for (w, h) in SIZES for fmt in ["JPG", "BMP", "TGA"] for job in JOBS]
    if args.threads_only:
        base = Case("startup", "", "", 0, 0)
        print(f"parallel jobs: {args.rounds} rounds ...", flush=True)
        for rnd in range(args.rounds):
            if tools["cli"]:
                base.add("cli", run(tools, [tools["cli"], "--version"], data, env))
            run_threads_round(thread_cases, tools, data, env, rnd)
            print(f"  round {rnd + 1} done", flush=True)
        shutil.rmtree(config, ignore_errors=True)
        section = threads_report(thread_cases, base.peak("cli") or 0)
        errors = [f"{c.width} {c.fmt} {c.job}: {e}" for c in thread_cases for e in c.errors]
        section += [f"- failure: {e}" for e in sorted(set(errors))] + ([""] if errors else [])
        replace_section(args.out, section)
        print("\n".join(section))
        print(f"written to {os.path.relpath(args.out)}")
        return 0

    inproc, inproc_faults = ({}, {})
    if not args.skip_inproc:
        print("in-process benchmarks ...", flush=True)
        inproc, inproc_faults = run_inproc(tools, data, max(3, args.rounds // 2 + 1), args.min_time)

    cases = [Case("job", job, fmt, w, h) for (w, h) in SIZES for fmt in FORMATS for job in JOBS]
    startup = Case("startup", "", "", 0, 0)
    wildcard = Case("wildcard", "", "", 320, 240)
    print(f"processes: {args.rounds} rounds ...", flush=True)
    for rnd in range(args.rounds):
        startup.add("true", run(tools, ["/bin/true"], data))
        if tools["cli"]:
            startup.add("cli", run(tools, [tools["cli"], "--version"], data, env))
            wildcard.add("cli", run(tools, [tools["cli"], "e+", "c-", "o-", "d-", "f1SMALL/*_1.BMP", "ti", "r"], data,
                                    env))
            # What the CLI adds to one job, where the job itself is small enough not to drown it.
            for _ in range(9):
                startup.add("smalljob", run(tools, [tools["job"], "insert", "SMALL/S000_1_C.BMP", "SMALL/S000_1.BMP",
                                                    "SMALL/S000_2.BMP"], data))
                startup.add("smallcli", run(tools, [tools["cli"], "e+", "c-", "o-", "d-", "f1SMALL/S000_1.BMP",
                                                    "f2SMALL/S000_2.BMP", "fcSMALL/S000_1_C.BMP", "ti", "r"], data, env))
            remove_outputs(data)
            wildcard.add("cmdfile", run(tools, [tools["cli"], "e+", "c-", "o-", "d-", "fcSINGLES.CMD", "ti", "r"], data,
                                        env))
            remove_outputs(data)
            total = 0.0
            for k in range(SMALL_PAIRS):
                one = run(tools, [tools["cli"], "e+", "c-", "o-", "d-", f"f1SMALL/S{k:03d}_1.BMP",
                                  f"f2SMALL/S{k:03d}_2.BMP", "ti", "r"], data, env)
                total = total + one[0] if one[3] == 0 and total is not None else None
            if total is not None:
                wildcard.times.setdefault("singles", []).append(total)
        for case in cases:
            for name, argv in commands(case, tools).items():
                case.add(name, run(tools, argv, data, env))
            if rnd == 0 and "cli" in case.times:
                case.same = all(same_files(data, a, b) for a, b in zip(outputs(case, "O"), outputs(case, "F")))
            remove_outputs(data)
        run_threads_round(thread_cases, tools, data, env, rnd)
        print(f"  round {rnd + 1} done", flush=True)
    shutil.rmtree(config, ignore_errors=True)

    lines = report(cases, startup, wildcard, inproc, inproc_faults, args.rounds, tools, fs_type)
    lines += threads_report(thread_cases, startup.peak("cli") or 0)
    text = "\n".join(lines) + "\n"
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    print(f"written to {os.path.relpath(args.out)}")


def report(cases, startup, wildcard, inproc, inproc_faults, rounds, tools, fs_type):
    L = []
    L.append("# Benchmark results")
    L.append("")
    L.append(f"Made by `make bench` ({time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs). All figures are medians "
             f"measured side by side in one run: processes over {rounds} rounds, each round running every command "
             "once in turn; in-process figures from Google Benchmark repetitions with random interleaving. "
             "The data set is generated by `vx-benchgen` (a synthetic stereo scene with sensor noise; the 4000 × 3000 "
             f"JPEG frames are about 2 MB each), read and written on {fs_type}.")
    L.append("")
    L.append("Floors: for BMP and Targa `vx-floor` reads the frames row by row and writes the result row by row, "
             "no image held (the cost of the bytes); for JPEG it is libjpeg alone, decoding and encoding row by row "
             "with the same defaults. Limits: BMP/Targa ≤ 2.0× the floor (Average 2.5×), JPEG ≤ 1.05×; "
             "peak memory ≤ the job's three pixel blocks + 10 %; the CLI adds ≤ 5 ms to a job.")
    L.append("")

    L.append("## Jobs")
    L.append("")
    L.append("| Size | Format | Job | Floor s | Job s | ×floor | Fresh blocks s | ×(floor + blocks) | Floor process s "
             "| Job process s | CLI s | CLI ×floor | CLI − job process ms | CLI peak MiB | Blocks MiB | Peak ÷ blocks "
             "| (Peak − start-up) ÷ blocks | Same bytes as floor |")
    L.append("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    base_rss = startup.peak("cli") or 0
    for c in cases:
        limit = 1.05 if c.fmt == "JPG" else (2.5 if c.job == "average" else 2.0)
        key = f"{c.job}/{c.fmt}/{c.tag}"
        floor_in, job_in = inproc.get("floor/" + key), inproc.get("job/" + key)
        floor_p, cli = c.median("floor"), c.median("cli")
        r_in = job_in / floor_in if job_in and floor_in else None
        fresh = inproc.get(f"blocks/{c.job}/{c.tag}")
        r_fresh = job_in / (floor_in + fresh) if job_in and floor_in and fresh else None
        r_cli = cli / floor_p if cli and floor_p else None
        job_p = c.median("job")
        over = c.paired("cli", "job")
        over = over * 1000 if over is not None else None
        peak = c.peak("cli")
        blocks = job_blocks(c.job, c.width, c.height)
        peak_ratio = (peak * 1024) / blocks if peak else None
        net_ratio = ((peak - base_rss) * 1024) / blocks if peak else None
        L.append(f"| {c.width}×{c.height} | {c.fmt} | {c.job} | {fmt_s(floor_in)} | {fmt_s(job_in)} | "
                 f"{fmt_x(r_in)}{mark(r_in, limit)} | {fmt_s(fresh)} | {fmt_x(r_fresh)} | {fmt_s(floor_p)} | {fmt_s(job_p)} | "
                 f"{fmt_s(cli)} | {fmt_x(r_cli)}{mark(r_cli, limit)} | "
                 f"{'—' if over is None else f'{over:.1f}'}{'' if over is None else mark(over, 5.0)} | "
                 f"{'—' if not peak else f'{peak / 1024:.1f}'} | "
                 f"{blocks / 2**20:.1f} | {fmt_x(peak_ratio)}{mark(peak_ratio, 1.10)} | {fmt_x(net_ratio)}{mark(net_ratio, 1.10)} | "
                 f"{'—' if c.same is None else ('yes' if c.same else 'NO')} |")
    L.append("")
    L.append("Fresh blocks s: allocating the job's three pixel blocks and touching each page once, which any "
             "program that holds the three images pays in a new process (the kernel zero-fills the pages); "
             "×(floor + blocks) compares the job with that lower bound.")
    L.append("")
    L.append("Floor s and Job s are in process (the job over dialog services that do nothing); Floor process s, "
             "Job process s and CLI s are whole processes (`vx-floor`; `vx-job`, the same job over the same "
             "do-nothing services in a process of its own; `vellamorix-cli`), CLI ×floor the ratio of the CLI to the "
             "floor process, CLI − job process what the CLI adds (start-up, dialog, console, exit: the median of the differences of the two runs of each round, which ran one after the other). CLI peak is the "
             "CLI process's ru_maxrss; start-up is the peak of `vellamorix-cli --version` "
             f"({base_rss / 1024:.1f} MiB), the memory every run has before it holds an image. Split jobs read the "
             "Insert composite of the pair (twice the frame height).")
    L.append("")

    L.append("## Reads and writes (in process)")
    L.append("")
    L.append("| Size | Format | Read ms | Read floor ms | ×floor | Write ms | Write floor ms | ×floor | minor faults per read |")
    L.append("|---|---|---|---|---|---|---|---|---|")
    for (w, h) in SIZES:
        for fmt in FORMATS:
            key = f"{fmt}/{w}"
            rd, rf = inproc.get("read/" + key), inproc.get("floor_read/" + key)
            wr, wf = inproc.get("write/" + key), inproc.get("floor_write/" + key)
            faults = inproc_faults.get("read/" + key)
            L.append(f"| {w}×{h} | {fmt} | {fmt_ms(rd)} | {fmt_ms(rf)} | {fmt_x(rd / rf if rd and rf else None)} | "
                     f"{fmt_ms(wr)} | {fmt_ms(wf)} | {fmt_x(wr / wf if wr and wf else None)} | "
                     f"{'—' if faults is None else f'{faults:.0f}'} |")
    L.append("")
    L.append("Read floor: the file streamed through a row buffer (libjpeg decoding for JPEG); write floor: the same "
             "rows written from memory in the file's own layout (libjpeg encoding for JPEG).")
    L.append("")

    L.append("## Against other programs (whole processes, 4000 × 3000)")
    L.append("")
    L.append("| Job | Format | Floor s | vellamorix-cli s | ffmpeg s | ImageMagick s |")
    L.append("|---|---|---|---|---|---|")
    for c in cases:
        if c.width == 4000 and c.job in ("insert", "none"):
            L.append(f"| {c.job} | {c.fmt} | {fmt_s(c.median('floor'))} | {fmt_s(c.median('cli'))} | "
                     f"{fmt_s(c.median('ffmpeg'))} | {fmt_s(c.median('imagemagick'))} |")
    L.append("")
    L.append("The peers' commands are in `bench/run_bench.py` (`peer_commands`): ffmpeg stacks the frames and "
             "interleaves their lines with the `il` filter (deinterleaves and crops for None); ImageMagick appends the "
             "frames side by side and reads the raw result back at half the width (the reverse for None). Their BMP "
             "and Targa pixels equal ours; their JPEG settings differ.")
    L.append("")

    L.append("## Start-up and wildcard run")
    L.append("")
    small = inproc.get("small/insert/BMP/320x200")
    wild = wildcard.median("cli")
    L.append("| Measure | Median |")
    L.append("|---|---|")
    L.append(f"| spawning `/bin/true` | {fmt_ms(startup.median('true'))} ms |")
    L.append(f"| `vellamorix-cli --version` | {fmt_ms(startup.median('cli'))} ms |")
    small_over = startup.paired("smallcli", "smalljob")
    L.append(f"| one 320 × 240 BMP Insert job: `vx-job` process | {fmt_ms(startup.median('smalljob'))} ms |")
    L.append(f"| the same job: `vellamorix-cli` process | {fmt_ms(startup.median('smallcli'))} ms |")
    L.append(f"| what the CLI adds to a job (paired median of the two; limit 5 ms) | {fmt_ms(small_over)} ms"
             f"{'' if small_over is None else mark(small_over * 1000, 5.0)} |")
    singles = wildcard.median("singles")
    cmdfile = wildcard.median("cmdfile")
    L.append(f"| {SMALL_PAIRS} single 320 × 240 BMP Insert jobs, in process, relative names | {fmt_ms(small)} ms |")
    L.append(f"| {SMALL_PAIRS} single jobs as {SMALL_PAIRS} `vellamorix-cli` processes | {fmt_ms(singles)} ms |")
    L.append(f"| {SMALL_PAIRS} single jobs in one `vellamorix-cli` process (a command file, one job a line) | "
             f"{fmt_ms(cmdfile)} ms |")
    L.append(f"| wildcard run over the same {SMALL_PAIRS} pairs, one `vellamorix-cli` process | {fmt_ms(wild)} ms |")
    ratio = wild / cmdfile if wild and cmdfile else None
    L.append(f"| wildcard ÷ {SMALL_PAIRS} single jobs in one process (limit 1.10×) | {fmt_x(ratio)}{mark(ratio, 1.10)} |")
    ratio = wild / small if wild and small else None
    L.append(f"| wildcard ÷ {SMALL_PAIRS} single jobs in process | {fmt_x(ratio)} |")
    L.append("")
    errors = [f"{c.width} {c.fmt} {c.job}: {e}" for c in cases + [startup, wildcard] for e in c.errors]
    if errors:
        L.append("## Failures")
        L.append("")
        L.extend(f"- {e}" for e in sorted(set(errors)))
        L.append("")
    return L


def fmt_ms(v):
    return "—" if v is None else f"{v * 1000:.1f}"


if __name__ == "__main__":
    sys.exit(main())
