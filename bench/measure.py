#!/usr/bin/env python3
"""Runs the benchmarks of a Release build and prints one table.

usage: measure.py BUILD_DIR

Every figure is a median over repeated runs, with the interquartile range as
its spread. The process rows alternate the program and its bare Qt yardstick
run by run, so a load that comes and goes on the machine falls on both; their
ratios are the medians of the per-pair ratios.
"""

import json
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile
import time

PROCESS_RUNS = 20
CALLGRIND_RUNS = 3
# Evaluations in the long callgrind run; the short one does one, so the
# difference is the cost of LONG_RUN - 1 evaluations without start-up.
LONG_RUN = 201


class BenchError(Exception):
    pass


def quartiles(values):
    values = sorted(values)
    if len(values) < 4:
        return values[0], statistics.median(values), values[-1]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[1], q[2]


def run_checked(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise BenchError("{} failed ({}):\n{}".format(" ".join(args), result.returncode, result.stderr[-2000:]))
    return result


def spawn(args, env):
    """Wall time in seconds and peak resident memory in KiB of one run."""
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(args[0], args, env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 0),
                                           (os.POSIX_SPAWN_DUP2, devnull, 1),
                                           (os.POSIX_SPAWN_DUP2, devnull, 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        raise BenchError("{} ended with status {}".format(" ".join(args), os.waitstatus_to_exitcode(status)))
    return wall, usage.ru_maxrss


def machine_line(build):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    memory = "{:.1f} GiB RAM".format(int(line.split()[1]) / 1024 / 1024)
                    break
    except OSError:
        pass
    system = platform.system()
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    system = line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    qt = run_checked([os.path.join(build, "bench", "bench_counts"), "--qt-version"]).stdout.strip()
    return "Machine: {}, {} cores, {}, {} (kernel {}), Qt {}".format(
        cpu, os.cpu_count(), memory, system, platform.release(), qt)


def google_benchmark(binary, name):
    """CPU and wall time per iteration in seconds, one of each per repetition."""
    out = run_checked([binary, "--benchmark_repetitions=20", "--benchmark_min_time=0.1",
                       "--benchmark_format=json"]).stdout
    runs = [b for b in json.loads(out)["benchmarks"]
            if b.get("run_type") == "iteration" and b["name"].startswith(name)]
    if not runs:
        raise BenchError("{} reported no runs of {}".format(binary, name))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    cpu = [b["cpu_time"] * scale[b["time_unit"]] for b in runs]
    wall = [b["real_time"] * scale[b["time_unit"]] for b in runs]
    return cpu, wall


def callgrind_total(binary, n, work):
    out_file = os.path.join(work, "callgrind.out.{}".format(n))
    run_checked(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file, binary, str(n)])
    with open(out_file) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise BenchError("no totals in " + out_file)


def instructions_per_evaluation(binary, work):
    per_eval = []
    for _ in range(CALLGRIND_RUNS):
        short = callgrind_total(binary, 1, work)
        long = callgrind_total(binary, LONG_RUN, work)
        per_eval.append((long - short) / (LONG_RUN - 1))
    return per_eval


def keystroke(binary, env):
    out = run_checked([binary, "15", "40"], env=env).stdout.split("\n")
    pairs = [line.split() for line in out if line.strip()]
    cpu = [float(p[0]) * 1e-6 for p in pairs]
    wall = [float(p[1]) * 1e-6 for p in pairs]
    return cpu, wall


def alternate(program, yardstick, env):
    """PROCESS_RUNS alternating runs after one unmeasured run of each."""
    spawn(program, env)
    spawn(yardstick, env)
    a, b = [], []
    for i in range(PROCESS_RUNS):
        # Who goes first swaps every pair, so neither always follows the other.
        if i % 2 == 0:
            a.append(spawn(program, env))
            b.append(spawn(yardstick, env))
        else:
            b.append(spawn(yardstick, env))
            a.append(spawn(program, env))
    return a, b


def time_text(seconds):
    if seconds < 1e-3:
        return "{:.2f} µs".format(seconds * 1e6)
    return "{:.3f} ms".format(seconds * 1e3)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, measure, values, fmt, target=None, limit=None, note=""):
        low, mid, high = quartiles(values)
        met = ""
        if limit is not None:
            met = "yes" if mid <= limit else "NO"
        self.rows.append((measure, fmt(mid), "{}–{}".format(fmt(low), fmt(high)), target or "", met, note))

    def print(self, machine):
        head = ("Measure", "Median", "Spread (IQR)", "Target", "Met", "Also")
        widths = [max(len(r[i]) for r in self.rows + [head]) for i in range(len(head))]
        print(machine)
        line = "  ".join(h.ljust(w) for h, w in zip(head, widths)).rstrip()
        print(line)
        print("-" * len(line))
        for r in self.rows:
            print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    bench = os.path.join(build, "bench")
    with tempfile.TemporaryDirectory(prefix="vorb-bench-") as work:
        return measure(build, bench, work)


def measure(build, bench, work):
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
    table = Table()
    ratio = lambda v: "{:.2f}×".format(v)
    mib = lambda kib: "{:.1f} MiB".format(kib / 1024)

    machine = machine_line(build)

    cpu, wall = google_benchmark(os.path.join(bench, "bench_evaluate"), "BM_EvaluateCounts")
    table.add("1. EvaluateCounts, 100 samples: CPU time", cpu, time_text, "≤ 10 µs", 10e-6,
              "wall " + time_text(statistics.median(wall)))
    instr = instructions_per_evaluation(os.path.join(bench, "bench_evaluate_instr"), work)
    table.add("   instructions per evaluation (callgrind)", instr, lambda v: "{:,.0f}".format(v))

    cpu, wall = keystroke(os.path.join(bench, "bench_keystroke"), env)
    table.add("2. Keystroke, 100 counts, with repaints: CPU", cpu, time_text, "≤ 2 ms", 2e-3,
              "wall " + time_text(statistics.median(wall)))

    cpu, wall = google_benchmark(os.path.join(bench, "bench_report"), "BM_SaveTextReport")
    table.add("3. Text report of 100 samples to a file: wall", wall, time_text, "≤ 1 ms", 1e-3,
              "CPU " + time_text(statistics.median(cpu)))

    startup_env = dict(env, VORB_QUIT_WHEN_SHOWN="1")
    vorb, bare = alternate([os.path.join(build, "app", "vorb")],
                           [os.path.join(bench, "bench_bare_window")], startup_env)
    table.add("4. Start-up to main window shown: vorb", [w for w, _ in vorb], time_text)
    table.add("   bare Qt window", [w for w, _ in bare], time_text)
    table.add("   ratio", [a[0] / b[0] for a, b in zip(vorb, bare)], ratio, "≤ 1.15×", 1.15)
    table.add("   Peak memory: vorb", [m for _, m in vorb], mib)
    table.add("   bare Qt window", [m for _, m in bare], mib)
    table.add("   ratio", [a[1] / b[1] for a, b in zip(vorb, bare)], ratio, "≤ 1.15×", 1.15)
    # Against a replica of the main window in stock widgets: what the
    # program adds to the window it shows (its other windows, records and
    # libraries).
    vorb, replica = alternate([os.path.join(build, "app", "vorb")],
                              [os.path.join(bench, "bench_replica_window")], startup_env)
    table.add("   Start-up: vorb", [w for w, _ in vorb], time_text)
    table.add("   replica of its main window", [w for w, _ in replica], time_text)
    table.add("   ratio", [a[0] / b[0] for a, b in zip(vorb, replica)], ratio)
    table.add("   Peak memory: vorb", [m for _, m in vorb], mib)
    table.add("   replica of its main window", [m for _, m in replica], mib)
    table.add("   ratio", [a[1] / b[1] for a, b in zip(vorb, replica)], ratio, "≤ 1.10×", 1.10)

    counts = os.path.join(work, "counts.txt")
    with open(counts, "w") as f:
        f.write(run_checked([os.path.join(bench, "bench_counts")]).stdout)
    cli, core = alternate([os.path.join(build, "cli", "vorb-cli"), "--json", "--counts", counts,
                           "--locale", "en_US"],
                          [os.path.join(bench, "bench_bare_core")], env)
    table.add("5. vorb-cli --json, 100 samples: wall", [w for w, _ in cli], time_text)
    table.add("   bare QCoreApplication", [w for w, _ in core], time_text)
    table.add("   ratio", [a[0] / b[0] for a, b in zip(cli, core)], ratio, "≤ 1.2×", 1.2)

    table.print(machine)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BenchError as e:
        print("bench: " + str(e), file=sys.stderr)
        sys.exit(1)
