#!/usr/bin/env python3
"""The campaign benchmark: a campaign of ROWS receivers against tolumbra-sandbox
on loopback at 4 and at 16 calls at once (messages per second, peak memory,
journal size), each beside the plain libcurl floor posting the same requests
at the same concurrency just before it, and the peak memory of a campaign of
MEMORY_ROWS receivers at the default concurrency. Each run gets a fresh
sandbox.

    campaign_bench.py BUILD_DIR [ROWS [MEMORY_ROWS]] [--latency MS ...] [--before TOOL]

--latency runs everything but the memory campaign once for each service
latency given (the sandbox's --latency: each call answered MS milliseconds
late; default 0). --before measures another build of the tool right after
each measurement of this one, against the same sandbox and floor, so that
both meet the same moments of a shared machine.
"""
import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("rows", nargs="?", type=int, default=100_000)
parser.add_argument("memory_rows", nargs="?", type=int, default=1_000_000)
parser.add_argument("--latency", type=int, nargs="+", default=[0])
parser.add_argument("--before")
arguments = parser.parse_args()
build = arguments.build
rows = arguments.rows
memory_rows = arguments.memory_rows
tool = os.path.join(build, "src/cli/tolumbra")
sandbox = os.path.join(build, "sandbox/tolumbra-sandbox")
floor = os.path.join(build, "bench/campaign_floor")
MESSAGE = "Hello from the campaign benchmark"
KEY = "demo-key-0001"


class Sandbox:
    def __init__(self, latency=0):
        self.latency = latency

    def __enter__(self):
        self.proc = subprocess.Popen([sandbox, "--port", "0", "--credit", str(10**15),
                                      "--latency", str(self.latency)],
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        self.url = line.split()[4].rsplit("/soap/", 1)[0]
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def receivers(directory, count):
    path = os.path.join(directory, "receivers-%d.csv" % count)
    with open(path, "w") as f:
        f.write("receiver\n")
        for i in range(1, count + 1):
            f.write("0912%07d\n" % i)
    return path


def run_child(args, env, keep_output=False):
    """Runs args; returns (seconds, peak resident KiB of that child), and its
    standard output with keep_output."""
    start = time.monotonic()
    with tempfile.TemporaryFile("w+") as out:
        proc = subprocess.Popen(args, env=env, stdout=out if keep_output else subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        errors = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.monotonic() - start
        out.seek(0)
        output = out.read()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("campaign_bench: %s failed (%d): %s" % (args[0], proc.returncode, errors))
    return (seconds, usage.ru_maxrss, output) if keep_output else (seconds, usage.ru_maxrss)


def campaign(directory, count, parallel=None, latency=0, program=tool):
    journal = tempfile.mktemp(suffix=".db", prefix="journal-%d-" % count, dir=directory)
    csv = receivers(directory, count)
    env = dict(os.environ, TOLUMBRA_APIKEY=KEY, no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
    extra = [] if parallel is None else ["--parallel", str(parallel)]
    with Sandbox(latency) as sb:
        seconds, peak = run_child([program, "--service-url", sb.url, "campaign", "start", journal,
                                   "--receivers", csv, "--message", MESSAGE] + extra, env)
    size = sum(os.path.getsize(journal + s) for s in ("", "-wal") if os.path.exists(journal + s))
    return count / seconds, peak, size


def refused_url():
    """An address on loopback where nothing listens: a connection is refused."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return "http://127.0.0.1:%d" % port


def sending_only(directory, count, parallel, latency=0, program=tool):
    """Messages per second of the sending alone, and of the whole resume: the
    rows are imported by a start whose service refuses the connection (every
    row stays pending), then a resume moved to the sandbox sends them. The
    sending is timed as the floor times its posting, from the first request
    to the last answer: the tool's own figure for its run (`--json`'s
    "seconds"), without the process's start, the journal's opening and the
    preparation of the rows, which the floor does not do either. The whole
    resume, as the process took it, is the earlier definition."""
    journal = tempfile.mktemp(suffix=".db", prefix="journal-sending-%d-" % count, dir=directory)
    csv = receivers(directory, count)
    env = dict(os.environ, TOLUMBRA_APIKEY=KEY, no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
    imported = subprocess.run([program, "--service-url", refused_url(), "campaign", "start", journal,
                               "--receivers", csv, "--message", MESSAGE, "--parallel", str(parallel)],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if imported.returncode != 1:
        sys.exit("campaign_bench: the import-only start ended with %d: %s"
                 % (imported.returncode, imported.stderr))
    with Sandbox(latency) as sb:
        seconds, _, out = run_child([program, "--json", "campaign", "resume", journal, "--retarget",
                                     sb.url, "--parallel", str(parallel)], env, keep_output=True)
    summary = json.loads(out.strip().splitlines()[-1])
    if summary["sent"] != count:
        sys.exit("campaign_bench: the resume sent %d of %d rows" % (summary["sent"], count))
    return count / summary["seconds"], count / seconds


def floor_rate(parallel, latency=0):
    with Sandbox(latency) as sb:
        return float(subprocess.run([floor, "--server=" + sb.url, "--rows=%d" % rows,
                                     "--parallel=%d" % parallel, "--message=" + MESSAGE],
                                    check=True, stdout=subprocess.PIPE, text=True).stdout)


CONCURRENCY = (4, 16)
TARGET = 0.9
START_TARGET = 0.85


def verdict(ratio, target):
    return "%12.2f       %s (target >= %.2f)" % (ratio, "PASS" if ratio >= target else "MISS", target)


with tempfile.TemporaryDirectory(prefix="tolumbra-campaign-bench.") as work:
    # Each campaign right after its floor (and the earlier build right after
    # it), so that they meet the same moment of a shared machine.
    measured = []
    for latency in arguments.latency:
        for parallel in CONCURRENCY:
            base = floor_rate(parallel, latency)
            rate, peak, size = campaign(work, rows, parallel, latency)
            before = campaign(work, rows, parallel, latency, arguments.before)[0] \
                if arguments.before else None
            sending, resume = sending_only(work, rows, parallel, latency)
            sending_before, resume_before = \
                sending_only(work, rows, parallel, latency, arguments.before) \
                if arguments.before else (None, None)
            measured.append((latency, parallel, base, rate, peak, size, sending, resume, before,
                             sending_before, resume_before))
    big_rate, big_peak, big_size = campaign(work, memory_rows)

MIB = 1024.0
for (latency, parallel, base, rate, peak, size, sending, resume, before, sending_before,
     resume_before) in measured:
    print("== campaign (%d receivers, batch 100, parallel %d, no rate limit; sandbox on loopback, "
          "latency %d ms)" % (rows, parallel, latency))
    print("  %-44s %12.0f msg/s" % ("tolumbra campaign start", rate))
    print("  %-44s %12.0f msg/s" % ("floor: plain libcurl, same requests", base))
    print("  %-44s %s" % ("ratio", verdict(rate / base, START_TARGET)))
    if before is not None:
        print("  %-44s %12.0f msg/s  ratio %.2f" % ("the earlier build, start", before, before / base))
    print("  %-44s %12.1f MiB" % ("peak memory", peak / MIB))
    print("  %-44s %12.1f MiB" % ("journal size", size / (MIB * MIB)))
    print("  %-44s %12.0f msg/s" % ("sending alone (the resume's sending run)", sending))
    print("  %-44s %s" % ("ratio, sending alone", verdict(sending / base, TARGET)))
    print("  %-44s %12.0f msg/s  ratio %.2f" % ("whole resume process (earlier definition)",
                                               resume, resume / base))
    if sending_before is not None:
        print("  %-44s %12.0f msg/s  ratio %.2f" % ("the earlier build, sending alone",
                                                   sending_before, sending_before / base))
        print("  %-44s %12.0f msg/s  ratio %.2f" % ("the earlier build, whole resume",
                                                   resume_before, resume_before / base))
print("== campaign (%d receivers)" % memory_rows)
print("  %-44s %12.0f msg/s" % ("tolumbra campaign start", big_rate))
print("  %-44s %12.1f MiB  %s (target < 50)" % ("peak memory", big_peak / MIB,
                                                "PASS" if big_peak / MIB < 50 else "MISS"))
print("  %-44s %12.1f MiB" % ("journal size", big_size / (MIB * MIB)))
