#!/usr/bin/env python3
"""Reads the benchmark programs' JSON results (one run) and prints one table."""
import json
import os
import sys

results_dir, cores = sys.argv[1], sys.argv[2]
runs = {}
context = {}
for name in ("soap_bench", "wsdl_bench", "command_bench", "window_bench", "platform_bench"):
    path = os.path.join(results_dir, name + ".json")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    context = data.get("context", context)
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("%s: %s failed: %s" % (name, b["name"], b.get("error_message")))
        runs[b["name"]] = b

US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def us(b, key="real_time"):
    return b[key] * US[b["time_unit"]]


def find(prefix, aggregate=None):
    for name, b in runs.items():
        if not name.startswith(prefix + "/") and name != prefix:
            continue
        if aggregate is None and b.get("run_type") != "aggregate":
            return b
        if aggregate is not None and b.get("aggregate_name") == aggregate:
            return b
    sys.exit("missing result: %s %s" % (prefix, aggregate or ""))


def single(prefix):
    """The median of repetitions when the run was repeated, else the one run."""
    for b in runs.values():
        base = b.get("run_name", b["name"])
        if (base.startswith(prefix + "/") or base == prefix) and b.get("aggregate_name") == "median":
            return b
    return find(prefix)


def median_p90(prefix):
    return us(find(prefix, "median")), us(find(prefix, "p90"))


def fmt_us(v):
    if v >= 10000:
        return "%.1f ms" % (v / 1000)
    if v >= 100:
        return "%.0f us" % v
    return "%.2f us" % v


rows = []  # (figure, value, floor, ratio, target, result)
sections = []


def section(title):
    sections.append((title, []))


def row(figure, value, floor="", ratio="", target="", ok=None):
    result = "" if ok is None else ("PASS" if ok else "MISS")
    sections[-1][1].append((figure, value, floor, ratio, target, result))


ops = ("RemainCreditByApiKey", "GetStatusByApikey", "SendSimpleByApikey")
pairs = int(find("command/direct/%s" % ops[0]).get("pairs", 0))
section("1. Per command, fresh proxy each time, loopback nginx (median / p90 of {:,}, floor alternating)".format(pairs))
for mode, limit in (("description", 1.15), ("direct", 1.08)):
    for op in ops:
        b = find("command/%s/%s" % (mode, op))
        ratio = b["ratio"]
        row("%s %s" % (mode, op), "%s / %s" % (fmt_us(b["proxy_median_us"]), fmt_us(b["proxy_p90_us"])),
            "%s / %s" % (fmt_us(b["floor_median_us"]), fmt_us(b["floor_p90_us"])), "%.2fx" % ratio,
            "<= %.2fx" % limit, ratio <= limit)

section("2. Inside a command (median of 5 runs)")
for op in ops:
    b = single("write/" + op)
    row("write request %s" % op, fmt_us(us(b)), target="< 5 us", ok=us(b) < 5)
for op in ops:
    b = single("read/" + op)
    row("read answer %s" % op, fmt_us(us(b)), target="< 10 us", ok=us(b) < 10)
b = single("read/fault")
row("read fault (raised as ERemotableException)", fmt_us(us(b)))
small, big = single("read/href/10000"), single("read/href/160000")
row("read answer with 10,000 / 160,000 references",
    "%s / %s" % (fmt_us(us(small)), fmt_us(us(big))))
per_small, per_big = us(small) / small["references"], us(big) / big["references"]
row("  cost per reference", "%.2f -> %.2f us" % (per_small, per_big), "", "%.2fx" % (per_big / per_small))
real = single("description/load+lookups/realistic")
large = single("description/load+lookups/x100")
row("description %.0f KB: load + 3 lookups" % (real["bytes"] / 1000), fmt_us(us(real)),
    target="< 200 us", ok=us(real) < 200)
per_real = us(real) / (real["bytes"] / 1024)
per_large = us(large) / (large["bytes"] / 1024)
row("description x100 (%.1f MB): load + 3 lookups" % (large["bytes"] / 1e6), fmt_us(us(large)))
row("  cost per KiB, realistic -> x100", "%.2f -> %.2f us" % (per_real, per_large), "",
    "%.2fx" % (per_large / per_real), "flat (<= 1.25x)", per_large / per_real <= 1.25)
pr, pl = single("description/parse/realistic"), single("description/parse/x100")
row("  of which parse, realistic / x100", "%s / %s" % (fmt_us(us(pr)), fmt_us(us(pl))))
rr, rl = single("description/load+lookups-reused/realistic"), single("description/load+lookups-reused/x100")
row("  model kept for equal bytes (each later command), realistic / x100",
    "%s / %s" % (fmt_us(us(rr)), fmt_us(us(rl))))

section("3. Large bodies, direct mode (median; peak = rise of peak RSS in a fresh process)")
for what, label in (("send-1MiB", "1 MiB message sent"), ("read-1MiB", "1 MiB answer read")):
    pm, pp = median_p90("large/%s/proxy" % what)
    fm, _ = median_p90("large/%s/floor" % what)
    peak = find("large/%s/peak" % what)["peak_rise_KiB"]
    if what == "read-1MiB":
        row(label, "%s / %s" % (fmt_us(pm), fmt_us(pp)), fmt_us(fm), "%.2fx" % (pm / fm),
            "<= 8x", pm / fm <= 8)
    else:
        row(label, "%s / %s" % (fmt_us(pm), fmt_us(pp)), fmt_us(fm), "%.2fx" % (pm / fm))
    row("  peak memory rise", "%.1f MiB" % (peak / 1024))

section("4. The window (offscreen platform)")
sm, sp = median_p90("window/start")
start = find("window/start", "median")
row("start to window shown (median / p90)", "%s / %s" % (fmt_us(sm), fmt_us(sp)), target="< 300 ms",
    ok=sm < 300000)
row("  resident memory after start", "%.1f MiB" % (start["rss_after_start_KiB"] / 1024))
c = find("window/1000-commands")
batches = int(c["batches"])
row("Get Remain Credit through BitBtn3Click (median / p90)",
    "%s / %s" % (fmt_us(c["command_median_us"]), fmt_us(c["command_p90_us"])))
row("  resident memory before / after %d x 1,000 commands (1,000 before them)" % batches,
    "%.1f / %.1f MiB" % (c["rss_before_KiB"] / 1024, c["rss_after_KiB"] / 1024))
growth = c["heap_growth_median_KiB"]
row("  heap in use over 1,000 commands (log emptied; median of %d batches)" % batches,
    "%+.0f KiB (%.0f B/command)" % (growth, growth * 1024 / c["commands"]), target="no growth (< 64 KiB)",
    ok=growth < 64)
row("    each batch", " ".join("%+.0f" % c["heap_delta_%d_KiB" % i] for i in range(1, batches + 1)) + " KiB")
with_log = c["heap_growth_with_log_median_KiB"]
row("  heap over 1,000 commands with their log lines (kept by design)",
    "%+.0f KiB (%.0f B/line)" % (with_log, with_log * 1024 / c["commands"]))

section("5. Platform pieces of a campaign's import (median of 5 runs; peak = rise of peak RSS in a fresh process)")
one, four = single("phone/read/real_time/threads:1"), single("phone/read/real_time/threads:4")
row("read a receiver's number (libphonenumber), 1 thread", "%.2f us" % us(one))
row("  4 threads sharing one reader, per number", "%.2f us" % us(four), "", "%.1fx" % (us(one) / us(four)))
rows_run = single("csv/read/1M-rows")
row("read a CSV file of {:,} rows".format(int(rows_run["rows"])), fmt_us(us(rows_run)))
row("  per row", "%.0f ns" % (us(rows_run) * 1000 / rows_run["rows"]))
for work, label in (("csv-1M-rows", "1,000,000 rows"), ("csv-unclosed-quote-200MiB", "a quoted field of 200 MiB never closed"),
                    ("csv-line-100MiB", "one line of 100 MiB")):
    peak = single("csv/peak/" + work)["peak_rise_KiB"]
    row("  peak memory rise, %s" % label, "%.1f MiB" % (peak / 1024), target="< 64 MiB", ok=peak < 64 * 1024)

headers = ("figure", "value", "floor", "ratio", "target", "")
widths = [len(h) for h in headers]
for _, lines in sections:
    for line in lines:
        widths = [max(w, len(x)) for w, x in zip(widths, line)]


def line(cells):
    return "  ".join(c.ljust(w) for c, w in zip(cells, widths)).rstrip()


print("Tolumbra SMS benchmarks: %s cores (nproc), %s, one run" % (cores, context.get("date", "")))
print(line(headers))
print("  ".join("-" * w for w in widths))
for title, lines in sections:
    print(title)
    for l in lines:
        print(line(l))
misses = sum(1 for _, lines in sections for l in lines if l[5] == "MISS")
print("%d target(s) missed" % misses if misses else "all targets met")
