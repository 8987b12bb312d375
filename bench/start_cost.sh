#!/usr/bin/env bash
# What a start of vrexodbcd costs before it does any work: every client handler is the program
# started afresh, so what passes before main (loading, relocation, static initialisation) is paid
# per connection. Builds Release in build/rel (bench/stack.sh) and measures the CPU time (user and
# system, from the children's resource use) and the wall time of --starts starts of
# "vrexodbcd -version" in one warm-up round and --runs measured rounds (default 9); /bin/true runs
# in the same rounds as the floor of any start. With --against PATH another build's vrexodbcd (an
# older tree's) runs in the same rounds, the order turning each round, and the ratio of the two is
# taken round by round. Prints a Markdown table of the medians per start with their spread
# (lowest-highest).
#
#   bench/start_cost.sh [--runs N] [--starts N] [--against PATH]
#
# Needs python3 (the loop that starts the programs).
set -euo pipefail

stack_name=start_cost.sh
# shellcheck source=bench/stack.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack.sh"
runs=9
starts=300
against=""
usage() {
  echo "usage: bench/start_cost.sh [--runs N] [--starts N] [--against PATH]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
  --runs | --starts)
    stack_positive "$1" "$2"
    case "$1" in --runs) runs="$2" ;; *) starts="$2" ;; esac
    ;;
  --against) against="$2" ;;
  *) usage ;;
  esac
  shift 2
done

stack_build
programs=("vrexodbcd=$build/src/server/vrexodbcd" "true=/bin/true")
[ -z "$against" ] || programs+=("vrexodbcd-against=$against")

python3 - "$runs" "$starts" "${programs[@]}" <<'EOF'
import os
import statistics
import sys
import time

runs, starts = int(sys.argv[1]), int(sys.argv[2])
programs = [p.split("=", 1) for p in sys.argv[3:]]
null = os.open(os.devnull, os.O_WRONLY)


def one_round(path):
    """CPU and wall milliseconds per start over `starts` starts of path -version."""
    cpu = 0.0
    begin = time.perf_counter()
    for _ in range(starts):
        pid = os.posix_spawn(path, [path, "-version"], os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status, usage = os.wait4(pid, 0)
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            sys.exit(f"start_cost.sh: {path} -version failed ({status})")
        cpu += usage.ru_utime + usage.ru_stime
    wall = time.perf_counter() - begin
    return cpu * 1000 / starts, wall * 1000 / starts


results = {name: [] for name, _ in programs}
for run in range(runs + 1):
    order = programs if run % 2 else list(reversed(programs))
    measured = {name: one_round(path) for name, path in order}
    if run > 0:
        for name in measured:
            results[name].append(measured[name])


def spread(values, fmt="%.2f"):
    values = sorted(values)
    return f"{fmt % statistics.median(values)} ({fmt % values[0]}-{fmt % values[-1]})"


load = open("/proc/loadavg").read().split()[:3]
print(f"bench/start_cost.sh: medians of {runs} interleaved rounds of {starts} starts each (lowest-highest); "
      f"load average {' '.join(load)} at the end")
print()
print("| program | CPU ms per start | wall ms per start |")
print("|---|---:|---:|")
for name, _ in programs:
    print(f"| {name} | {spread([c for c, _ in results[name]])} | {spread([w for _, w in results[name]])} |")
if "vrexodbcd-against" in results:
    ratios = [a[0] / b[0] for a, b in zip(results["vrexodbcd"], results["vrexodbcd-against"])]
    print()
    print(f"- CPU per start, this build to the other, round by round: {spread(ratios)}")
EOF
