#!/usr/bin/python3
"""The body of scripts/measure-startup, run inside one X server (xvfb-run).

Runs a bare Qt window (kalvex-bare-window) and each Kalvex program given in
turn, N rounds, the order of the programs rotating from round to round.
Each run gets fresh folders of its own; a Kalvex program runs `--demo` with
KALVEX_TRACE_STARTUP set. Every program writes CLOCK_MONOTONIC nanoseconds
of its first paint (and Kalvex of its first paint with cards) on standard
error; the time of a run is from just before the process was started.
Prints the medians in milliseconds and each median's ratio to the bare
window's first paint.

Usage: measure-startup.py BARE ROUNDS LABEL=KALVEX [LABEL=KALVEX ...]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUN_BOUND_S = 60


def run_once(command, env):
    """Milliseconds from start to each line "<what> <ns>" the program wrote."""
    started = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        _, err = process.communicate(timeout=RUN_BOUND_S)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise SystemExit("%s did not quit within %d s" % (command[0], RUN_BOUND_S))
    marks = {}
    for line in err.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] in ("first-paint", "first-cards"):
            marks.setdefault(fields[0], (int(fields[1]) - started) / 1e6)
    if "first-paint" not in marks:
        raise SystemExit("%s reported no first paint:\n%s" % (command[0], err))
    return marks


def main():
    bare = sys.argv[1]
    rounds = int(sys.argv[2])
    programs = [("bare Qt window", [bare], False)]
    for spec in sys.argv[3:]:
        label, path = spec.split("=", 1)
        programs.append((label, [path, "--demo"], True))
    times = {label: {} for label, _, _ in programs}
    for round_index in range(rounds):
        shift = round_index % len(programs)
        for label, command, traced in programs[shift:] + programs[:shift]:
            home = tempfile.mkdtemp(prefix="kalvex-startup-")
            env = dict(os.environ)
            env.update({
                "HOME": home,
                "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CACHE_HOME": os.path.join(home, "cache"),
                "QT_QPA_PLATFORM": "xcb",
            })
            if traced:
                env["KALVEX_TRACE_STARTUP"] = "1"
            try:
                for what, ms in run_once(command, env).items():
                    times[label].setdefault(what, []).append(ms)
            finally:
                shutil.rmtree(home, ignore_errors=True)
    floor = statistics.median(times["bare Qt window"]["first-paint"])
    print("%d rounds, medians (ms from process start; ratio to the bare window's first paint)"
          % rounds)
    for label, _, _ in programs:
        for what in ("first-paint", "first-cards"):
            values = times[label].get(what)
            if values:
                median = statistics.median(values)
                print("%-24s %-12s %8.1f ms  %5.2fx  (min %.1f, max %.1f, n %d)"
                      % (label, what, median, median / floor, min(values), max(values),
                         len(values)))


main()
