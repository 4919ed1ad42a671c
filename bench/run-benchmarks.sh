#!/usr/bin/env bash
# Runs every benchmark and prints one table: each figure, its goal and whether it is met.
# Each benchmark runs five times and its median counts: on a shared machine single runs
# vary by tens of per cent, which a ratio of two single runs doubles.
set -euo pipefail
build_dir=${1:?usage: run-benchmarks.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for program in "$build_dir"/sorbelin/bench_*; do
  "$program" --benchmark_format=json --benchmark_min_time=0.5 --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true > "$results.$(basename "$program")" 2> /dev/null
done
python3 - "$root/bench/goals.txt" "$results".bench_* <<'PY'
import json, re, sys
# A goal is a time in ms, a ratio to another benchmark's time ("x1.1:BM_OTHER"), or a peak
# memory in MB ("64MB", read from the benchmark's peak_MB counter).
goals = {}
for line in open(sys.argv[1]):
    if line.strip() and not line.startswith('#'):
        name, goal, *_ = line.split()
        goals[name] = goal
every = [run for path in sys.argv[2:] for run in json.load(open(path))['benchmarks']]
# a benchmark with a fixed iteration count is reported as "NAME/iterations:N"
for run in every:
    run['run_name'] = re.sub(r'/iterations:\d+$', '', run['run_name'])
runs = [run for run in every if run.get('aggregate_name') == 'median']
# a benchmark that failed its own check (SkipWithError) has no figure to compare
failed = {run['run_name']: run.get('error_message', '') for run in every
          if run.get('error_occurred')}
unit = {'ms': 1, 'us': 1e-3, 'ns': 1e-6, 's': 1e3}
times = {run['run_name']: run['real_time'] * unit[run['time_unit']] for run in runs}
print(f"{'benchmark (median of 5)':28} {'measured':>12} {'goal':>8}  verdict")
for name, message in failed.items():
    print(f"{name:28} {'':>12} {goals.get(name, ''):>8}  FAILED: {message}")
for run in runs:
    name, ms = run['run_name'], times[run['run_name']]
    goal = goals.get(name)
    if goal is None:
        print(f"{name:28} {ms:10.2f}ms {'':>8}  -")
    elif goal.startswith('x'):
        factor, other = goal[1:].split(':')
        ratio = ms / times[other] if times.get(other) else float('inf')
        verdict = 'met' if ratio <= float(factor) else 'MISSED'
        print(f"{name:28} {ratio:11.2f}x {factor + 'x':>8}  {verdict} (against {other})")
    elif goal.endswith('MB'):
        peak = run.get('peak_MB', float('inf'))
        verdict = 'met' if peak < float(goal[:-2]) else 'MISSED'
        print(f"{name:28} {peak:10.1f}MB {goal:>8}  {verdict}")
    else:
        verdict = 'met' if ms <= float(goal) else 'MISSED'
        print(f"{name:28} {ms:10.2f}ms {goal + 'ms':>8}  {verdict}")
PY
rm -f "$results".bench_*
