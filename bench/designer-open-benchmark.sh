#!/usr/bin/env bash
# Opening a query in the designer window, the whole program timed: Sorb32 started on a
# query file (offscreen platform) until its designer window is usable, that is exposed,
# with the query's steps listed, the first step's field headers shown with their check
# boxes and the first step's statement in the SQL view; then the window is closed and the
# program ends. The watch that answers the login and waits for all that is a library
# preloaded into Sorb32 (bench/DesignerReadyWatch.cpp), the program itself is unchanged;
# a window that never becomes usable ends the run with status 3 and fails the benchmark.
# Two queries: the installation's demo query (DEMO.MQR, two steps), goal 1 s; and a
# ten-step query over the generated 1,000-table model (bench/DesignerQuery.h), goal 2 s.
# usage: bench/designer-open-benchmark.sh BUILD_DIR   (make bench runs it with build/release)
set -euo pipefail
build_dir=$(cd "${1:?usage: designer-open-benchmark.sh BUILD_DIR}" && pwd)
install="$build_dir/sorbelin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
"$install/designer_bench_setup" "$work"

# the command hyperfine starts without a shell: env sets the watch and starts Sorb32
open_command() {  # QUERY EXPECTED LOGIN
  echo "env SORBELIN_WATCH_EXPECT=$2 SORBELIN_WATCH_LOGIN=$3" \
    "LD_PRELOAD=$install/libdesigner_ready_watch.so $install/Sorb32 $1"
}
demo=$(open_command "$install/DEMO.MQR" "$work/DEMO.expected" demo:demo)
big=$(open_command "$work/BIG.MQR" "$work/BIG.expected" Admin:)
# once each with the watch's report shown (a window never usable stops the script here)
for command in "$demo" "$big"; do
  $command 2>&1 | grep -F "designer window"
done

hyperfine --style basic -N --warmup 1 --runs 5 --export-json "$work/times.json" \
  --command-name "open DEMO.MQR" "$demo" --command-name "open 10 steps" "$big"

python3 - "$work/times.json" <<'PY'
import json, sys
goals = {'open DEMO.MQR': 1.0, 'open 10 steps': 2.0}
for run in json.load(open(sys.argv[1]))['results']:
    name, mean = run['command'], run['mean']
    goal = goals[name]
    print(f"{name}: {mean * 1000:.0f} ms ± {run['stddev'] * 1000:.0f} (goal {goal * 1000:.0f} ms)"
          f" {'met' if mean <= goal else 'MISSED'}")
PY
