#!/usr/bin/env bash
# Two builds of the programs side by side in one hyperfine run, so that a change is told
# from the load of the machine: the reference export into a delimited file (against
# sqlite3 -csv), the same join into a new workbook (against xlsx_plain_writer), and the
# batch run of the demo query from start to end; then the peak memory of each.
# usage: bench/before-after-benchmark.sh BEFORE_INSTALL AFTER_INSTALL [RUNS]
#   each INSTALL an installation directory laid out by a build with -DSORBELIN_BENCH=ON
#   (build/run/sorbelin, for instance); the helper programs are taken from AFTER_INSTALL.
set -euo pipefail
before=$(cd "${1:?usage: before-after-benchmark.sh BEFORE_INSTALL AFTER_INSTALL [RUNS]}" && pwd)
after=$(cd "${2:?usage: before-after-benchmark.sh BEFORE_INSTALL AFTER_INSTALL [RUNS]}" && pwd)
runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in batch_bench_setup make_reference_db xlsx_plain_writer; do
  [ -e "$after/$program" ] || { echo "missing $after/$program (build with -DSORBELIN_BENCH=ON)" >&2; exit 1; }
done
db=${SORBELIN_BENCH_REFDB:-${TMPDIR:-/tmp}/sorbelin-reference-1.db}
[ -f "$db" ] || "$after/make_reference_db" "$db"

export XDG_CONFIG_HOME="$work/config"
export SORBELIN_USER=Admin SORBELIN_PASSWORD=
"$after/batch_bench_setup" "$db" "$work" > "$work/query.sql"
demo() {  # the command line of the demo's batch run of an installation (it writes there)
  local dir=$1
  echo "SORBELIN_PASSWORD=demo '$dir/Sorb32' /EXE '$dir/DEMO.MQR' -USER demo -P:Ville Paris -q"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/text.json" \
  --command-name "before: Sorb32 /EXE (text)" "'$before/Sorb32' /EXE '$work/BENCH.MQR'" \
  --command-name "after: Sorb32 /EXE (text)" "'$after/Sorb32' /EXE '$work/BENCH.MQR'" \
  --command-name "sqlite3 -csv" "sqlite3 -csv '$db' < '$work/query.sql' > '$work/sqlite.csv'"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/xlsx.json" \
  --prepare "rm -f '$work/batch.XLSX' '$work/plain.xlsx'" \
  --command-name "before: Sorb32 /EXE (workbook)" "'$before/Sorb32' /EXE '$work/BENCHXLS.MQR'" \
  --command-name "after: Sorb32 /EXE (workbook)" "'$after/Sorb32' /EXE '$work/BENCHXLS.MQR'" \
  --command-name "xlsx_plain_writer" "'$after/xlsx_plain_writer' export '$db' '$work/query.sql' '$work/plain.xlsx'"
hyperfine --style basic --warmup 2 --runs $((runs * 3)) --export-json "$work/demo.json" \
  --command-name "before: Sorb32 /EXE DEMO.MQR" "$(demo "$before")" \
  --command-name "after: Sorb32 /EXE DEMO.MQR" "$(demo "$after")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

peak() {  # peak resident memory in MB of a command line
  /usr/bin/time -v bash -c "$1" > /dev/null 2> "$work/time.txt"
  python3 -c "import re,sys; print(int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', open(sys.argv[1]).read()).group(1)) / 1024)" "$work/time.txt"
}
for side in before after; do
  dir=$([ $side = before ] && echo "$before" || echo "$after")
  text=$(peak "'$dir/Sorb32' /EXE '$work/BENCH.MQR'")
  cp "$work/batch.TXT" "$work/$side.TXT"
  echo "$side: peak text $text MB," \
       "workbook $(rm -f "$work/batch.XLSX"; peak "'$dir/Sorb32' /EXE '$work/BENCHXLS.MQR'") MB," \
       "demo $(peak "$(demo "$dir")") MB, --version $(peak "'$dir/Sorb32' --version") MB"
done
rm -f "$work/plain.xlsx"
echo "xlsx_plain_writer: peak $(peak "'$after/xlsx_plain_writer' export '$db' '$work/query.sql' '$work/plain.xlsx'") MB"
echo "the same text file before and after: $(cmp -s "$work/before.TXT" "$work/after.TXT" && echo yes || echo NO)"

python3 - "$work" <<'PY'
import json, statistics, sys
work = sys.argv[1]
for name in ("text", "xlsx", "demo"):
    runs = json.load(open(f"{work}/{name}.json"))["results"]
    times = {r["command"]: (statistics.median(r["times"]), r["mean"], r["stddev"] or 0) for r in runs}
    base = [c for c in times if not c.startswith(("before", "after"))]
    for command, (median, mean, stddev) in times.items():
        ratio = f", {median / times[base[0]][0]:.2f} x {base[0]}" if base and command not in base else ""
        print(f"{command}: median {median:.3f} s (mean {mean:.3f} ± {stddev:.3f}){ratio}")
PY
