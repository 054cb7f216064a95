#!/usr/bin/env python3
"""The sandbox benchmark: requests per second with 200 concurrent keep-alive
clients (wrk posting RemainCreditByApiKey), for the sandbox of this tree and
the previous one side by side; then, for each, how long a normal call from
the tool takes and how much memory the sandbox holds while 2,000 idle
connections are open, and while 500 connections each trickle a body one byte
a second.

    sandbox_bench.py TOOL SANDBOX [PREVIOUS_SANDBOX] [SECONDS]
"""
import os
import resource
import socket
import subprocess
import sys
import threading
import time

tool = sys.argv[1]
current = sys.argv[2]
previous = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
lua = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sandbox_post.lua")
KEY = "demo-key-0001"
CALL_LIMIT = 1.0      # seconds, for the tool's call under load
MEMORY_LIMIT = 100.0  # MiB, for the sandbox under load
IDLE = 2000
TRICKLING = 500

# Thousands of sockets here and in the sandbox: raise the soft limits where
# the hard ones allow (the sandbox inherits them).
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
wanted = 3 * IDLE + 1000
if soft != resource.RLIM_INFINITY and soft < wanted:
    resource.setrlimit(resource.RLIMIT_NOFILE, (wanted if hard == resource.RLIM_INFINITY else min(wanted, hard), hard))


class Sandbox:
    def __init__(self, program):
        self.program = program

    def __enter__(self):
        self.proc = subprocess.Popen([self.program, "--port", "0"], stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        self.url = line.split()[4].rsplit("/soap/", 1)[0]
        self.port = int(self.url.rsplit(":", 1)[1])
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()

    def resident_mib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return 0.0


def tool_call(url):
    """Seconds the tool takes for RemainCreditByApiKey; None when it failed."""
    env = dict(os.environ, TOLUMBRA_APIKEY=KEY, no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
    start = time.monotonic()
    run = subprocess.run([tool, "--service-url", url, "--timeout", "10", "RemainCreditByApiKey"],
                         env=env, capture_output=True, text=True)
    took = time.monotonic() - start
    return took if run.returncode == 0 and run.stdout.startswith("50000\n") else None


def requests_per_second(sandbox):
    run = subprocess.run(["wrk", "-t4", "-c200", "-d%ds" % seconds, "-s", lua, sandbox.url + "/soap/v1.asmx"],
                         capture_output=True, text=True)
    rate, wrong, errors = 0.0, None, ""
    for line in run.stdout.splitlines():
        if line.startswith("Requests/sec:"):
            rate = float(line.split()[1])
        elif line.startswith("wrong answers:"):
            wrong = int(line.split()[2])
        elif "Socket errors" in line or "Non-2xx" in line:
            errors += line.strip() + "; "
    if wrong is None:
        sys.exit("sandbox_bench: wrk failed: " + run.stdout + run.stderr)
    return rate, wrong, errors


def connect(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(5)
    s.connect(("127.0.0.1", port))
    return s


def under_load(sandbox, open_load, calls):
    """Opens the load, makes `calls` tool calls a second apart, and returns
    (connections opened, slowest call in seconds or None when one failed,
    peak resident MiB)."""
    load = open_load(sandbox)
    opened = load.opened
    slowest, peak = 0.0, sandbox.resident_mib()
    try:
        for _ in range(calls):
            took = tool_call(sandbox.url)
            peak = max(peak, sandbox.resident_mib())
            slowest = None if took is None or slowest is None else max(slowest, took)
            time.sleep(max(0.0, 1.0 - (took or 0)))
            peak = max(peak, sandbox.resident_mib())
    finally:
        load.close()
    return opened, slowest, peak


class Idle:
    """Connections that send nothing."""

    def __init__(self, sandbox):
        self.sockets = []
        for _ in range(IDLE):
            try:
                self.sockets.append(connect(sandbox.port))
            except OSError:
                break
        self.opened = len(self.sockets)

    def close(self):
        for s in self.sockets:
            s.close()


class Trickling:
    """Connections that each sent a POST's head and send its body one byte a
    second."""

    def __init__(self, sandbox):
        head = ("POST /soap/v1.asmx HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: text/xml\r\n"
                "Content-Length: 100000\r\n\r\n" % sandbox.port).encode()
        self.sockets = []
        for _ in range(TRICKLING):
            try:
                s = connect(sandbox.port)
                s.sendall(head)
                self.sockets.append(s)
            except OSError:
                break
        self.opened = len(self.sockets)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.stop.wait(1.0):
            for s in self.sockets:
                try:
                    s.send(b" ")
                except OSError:
                    pass

    def close(self):
        self.stop.set()
        self.thread.join()
        for s in self.sockets:
            s.close()


def row(label, value, unit="", verdict=""):
    print("  %-64s %10s %-5s %s" % (label, value, unit, verdict))


def verdict(ok, target):
    return ("PASS" if ok else "MISS") + " (" + target + ")"


programs = [("this tree", current)] + ([("previous (cpp-httplib)", previous)] if previous else [])
print("== sandbox: 200 concurrent keep-alive clients (wrk -t4 -c200, %d s, RemainCreditByApiKey)" % seconds)
rates = {}
for round_ in range(2):  # alternating, so both meet the same moments of a shared machine
    for name, program in (programs if round_ == 0 else programs[::-1]):
        with Sandbox(program) as sandbox:
            rate, wrong, errors = requests_per_second(sandbox)
        rates.setdefault(name, []).append(rate)
        row("%s, round %d" % (name, round_ + 1), "%.0f" % rate, "req/s",
            ("%d wrong answers; %s" % (wrong, errors)) if wrong or errors else "")
if previous:
    best = {name: max(r) for name, r in rates.items()}
    ratio = best["this tree"] / best["previous (cpp-httplib)"] if best["previous (cpp-httplib)"] else float("inf")
    row("this tree over previous (best rounds)", "%.2f" % ratio, "x", verdict(ratio >= 1.0, "target >= 1"))

for title, load, calls in [("%d idle connections" % IDLE, Idle, 3),
                           ("%d connections trickling a body, 1 byte/s" % TRICKLING, Trickling, 5)]:
    print("== sandbox: a tool call while %s are open" % title)
    for name, program in programs:
        with Sandbox(program) as sandbox:
            base = sandbox.resident_mib()
            opened, slowest, peak = under_load(sandbox, load, calls)
        mine = name == "this tree"
        row(name + ": connections opened", "%d" % opened)
        if slowest is None:
            row(name + ": slowest of %d calls" % calls, "failed", "",
                verdict(False, "target < %.0f s" % CALL_LIMIT) if mine else "(no answer within 10 s)")
        else:
            row(name + ": slowest of %d calls" % calls, "%.3f" % slowest, "s",
                verdict(slowest < CALL_LIMIT, "target < %.0f s" % CALL_LIMIT) if mine else "")
        row(name + ": sandbox resident memory (idle %.1f MiB)" % base, "%.1f" % peak, "MiB",
            verdict(peak < MEMORY_LIMIT, "target < %.0f MiB" % MEMORY_LIMIT) if mine else "")
