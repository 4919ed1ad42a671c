#!/usr/bin/env bash
# Runs every benchmark and prints one table: each figure, its goal and whether it is met.
set -euo pipefail
build_dir=${1:?usage: run-benchmarks.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for program in "$build_dir"/sorbelin/bench_*; do
  "$program" --benchmark_format=json --benchmark_min_time=0.5 > "$results.$(basename "$program")" 2> /dev/null
done
python3 - "$root/bench/goals.txt" "$results".bench_* <<'PY'
import json, sys
goals = {}
for line in open(sys.argv[1]):
    if line.strip() and not line.startswith('#'):
        name, goal, *_ = line.split()
        goals[name] = float(goal)
print(f"{'benchmark':28} {'measured ms':>12} {'goal ms':>8}  verdict")
for path in sys.argv[2:]:
    for run in json.load(open(path))['benchmarks']:
        name = run['name']
        ms = run['real_time'] * {'ms': 1, 'us': 1e-3, 'ns': 1e-6, 's': 1e3}[run['time_unit']]
        goal = goals.get(name)
        verdict = '-' if goal is None else ('met' if ms <= goal else 'MISSED')
        print(f"{name:28} {ms:12.2f} {goal if goal else '':>8}  {verdict}")
PY
rm -f "$results".bench_*
