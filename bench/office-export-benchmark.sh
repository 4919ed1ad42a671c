#!/usr/bin/env bash
# The Excel destination as a whole process, in two measures:
# 1. "Sorb32 /EXE" of a one-step query joining the reference database's customers and
#    orders (about 990,000 rows, 4 columns) into a new workbook, timed side by side with
#    a plain libxlsxwriter program (xlsx_plain_writer, constant-memory mode) writing the
#    rows of the same statement, typed the same way; peak memory of both.
#    Goals: at most 1.1 x the plain program's time and memory, peak at most 64 MB.
# 2. "Sorb32 /EXE" of a query writing the 100,000 customers into the data sheet of an
#    existing workbook of about 10 MB whose other sheet is kept. Goal: at most 3 s.
# usage: bench/office-export-benchmark.sh BUILD_DIR   (a build with -DSORBELIN_BENCH=ON)
set -euo pipefail
build_dir=$(cd "${1:?usage: office-export-benchmark.sh BUILD_DIR}" && pwd)
install="$build_dir/sorbelin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in Sorb32 QD32MSOF.so batch_bench_setup make_reference_db xlsx_plain_writer; do
  [ -e "$install/$program" ] || { echo "missing $install/$program (build with -DSORBELIN_BENCH=ON)" >&2; exit 1; }
done

# the benchmarks' reference database, made once (SORBELIN_BENCH_REFDB may name another copy)
db=${SORBELIN_BENCH_REFDB:-${TMPDIR:-/tmp}/sorbelin-reference-1.db}
if [ ! -f "$db" ]; then
  "$install/make_reference_db" "$db"
fi

export XDG_CONFIG_HOME="$work/config"
export SORBELIN_USER=Admin SORBELIN_PASSWORD=
"$install/batch_bench_setup" "$db" "$work" > "$work/query.sql"

# --- 1. a new workbook of the join ---
hyperfine --style basic --warmup 1 --runs 5 --export-json "$work/new.json" \
  --prepare "rm -f '$work/batch.XLSX' '$work/plain.xlsx'" \
  --command-name "Sorb32 /EXE" "'$install/Sorb32' /EXE '$work/BENCHXLS.MQR'" \
  --command-name "xlsx_plain_writer" "'$install/xlsx_plain_writer' export '$db' '$work/query.sql' '$work/plain.xlsx'"
rm -f "$work/batch.XLSX" "$work/plain.xlsx"
/usr/bin/time -v "$install/Sorb32" /EXE "$work/BENCHXLS.MQR" > /dev/null 2> "$work/ours.txt"
/usr/bin/time -v "$install/xlsx_plain_writer" export "$db" "$work/query.sql" "$work/plain.xlsx" \
  > /dev/null 2> "$work/plain.txt"

# --- 2. the data sheet of a large existing workbook replaced ---
"$install/xlsx_plain_writer" filler "$work/big-original.xlsx" 450000
hyperfine --style basic --warmup 1 --runs 5 --export-json "$work/existing.json" \
  --prepare "cp '$work/big-original.xlsx' '$work/big.XLSX'" \
  --command-name "Sorb32 /EXE into an existing workbook" "'$install/Sorb32' /EXE '$work/BENCHCUST.MQR'"

python3 - "$work" <<'PY'
import json, os, re, sys, zipfile
work = sys.argv[1]
def mean(name): return {r['command']: r['mean'] for r in json.load(open(f"{work}/{name}"))['results']}
def peak(name): return int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', open(f"{work}/{name}").read()).group(1)) / 1024
new = mean('new.json')
ours, plain = new['Sorb32 /EXE'], new['xlsx_plain_writer']
ours_mb, plain_mb = peak('ours.txt'), peak('plain.txt')
print(f"new workbook: Sorb32 /EXE {ours:.2f} s, xlsx_plain_writer {plain:.2f} s: {ours / plain:.2f} x"
      f" (goal 1.1 x) {'met' if ours <= 1.1 * plain else 'MISSED'}")
print(f"  peak memory {ours_mb:.1f} MB against {plain_mb:.1f} MB: {ours_mb / plain_mb:.2f} x (goal 1.1 x)"
      f" {'met' if ours_mb <= 1.1 * plain_mb else 'MISSED'}; 64 MB {'met' if ours_mb <= 64 else 'MISSED'};"
      f" {os.path.getsize(work + '/batch.XLSX') / 1e6:.1f} MB written, {os.path.getsize(work + '/plain.xlsx') / 1e6:.1f} MB by the plain program")
existing = mean('existing.json')['Sorb32 /EXE into an existing workbook']
size = os.path.getsize(f"{work}/big-original.xlsx") / 1e6
with zipfile.ZipFile(f"{work}/big.XLSX") as book:
    sheets = [n for n in book.namelist() if n.startswith('xl/worksheets/sheet')]
print(f"existing workbook ({size:.1f} MB, {len(sheets)} sheets kept): 100,000 rows replaced the data sheet in"
      f" {existing:.2f} s (goal 3 s) {'met' if existing <= 3 else 'MISSED'}")
PY
