#!/usr/bin/env bash
# The batch run as a whole process: "Sorb32 /EXE" of a one-step query joining the
# reference database's 100,000 customers with its 1,000,000 orders (about 990,000 rows)
# into a delimited text file, timed side by side with sqlite3 writing the rows of the
# same statement as CSV; then the batch run's peak memory.
# Goals: wall time at most 1.0 x sqlite3, peak memory at most 64 MB.
# usage: bench/batch-run-benchmark.sh BUILD_DIR   (make bench runs it with build/release)
set -euo pipefail
build_dir=$(cd "${1:?usage: batch-run-benchmark.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
install="$build_dir/sorbelin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# the benchmarks' reference database, made once (SORBELIN_BENCH_REFDB may name another copy)
db=${SORBELIN_BENCH_REFDB:-${TMPDIR:-/tmp}/sorbelin-reference-1.db}
if [ ! -f "$db" ]; then
  "$install/make_reference_db" "$db"
fi

export XDG_CONFIG_HOME="$work/config"
export SORBELIN_USER=Admin SORBELIN_PASSWORD=
"$install/batch_bench_setup" "$db" "$work" > "$work/query.sql"

hyperfine --style basic --warmup 1 --runs 5 --export-json "$work/times.json" \
  --command-name "Sorb32 /EXE" "'$install/Sorb32' /EXE '$work/BENCH.MQR'" \
  --command-name "sqlite3 -csv" "sqlite3 -csv '$db' < '$work/query.sql' > '$work/sqlite.csv'"
/usr/bin/time -v "$install/Sorb32" /EXE "$work/BENCH.MQR" > /dev/null 2> "$work/time.txt"

python3 - "$work/times.json" "$work/time.txt" "$work/batch.TXT" "$work/sqlite.csv" <<'PY'
import json, re, sys, os
runs = {r['command']: r['mean'] for r in json.load(open(sys.argv[1]))['results']}
ours, theirs = runs['Sorb32 /EXE'], runs['sqlite3 -csv']
peak = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', open(sys.argv[2]).read()).group(1)) / 1024
rows = sum(1 for _ in open(sys.argv[3], 'rb'))
print(f"Sorb32 /EXE {ours:.2f} s, sqlite3 -csv {theirs:.2f} s: {ours / theirs:.2f} x (goal 1.0 x)"
      f" {'met' if ours <= theirs else 'MISSED'}")
print(f"peak memory {peak:.1f} MB (goal 64 MB) {'met' if peak <= 64 else 'MISSED'};"
      f" {rows} lines, {os.path.getsize(sys.argv[3]) / 1e6:.1f} MB written")
PY
