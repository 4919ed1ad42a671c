#!/usr/bin/env bash
# The server engines as whole processes: "Sorb32 /EXE -dbeng ODBC" (psqlODBC) and
# "Sorb32 /EXE -dbeng PG" (libpq) exporting the reference join (customer joined with
# orders: name, city, odate, amount; about 990,000 rows) from a throwaway PostgreSQL
# server into a delimited text file, timed side by side with psql copying the same
# statement's rows to a CSV file (and, for reference, psql --csv, which reads the whole
# result before writing it); then each batch run's peak memory, and whether both engines
# wrote the same file.
# Goals: wall time at most 1.2 x psql \copy (ODBC), 1.3 x (PG); peak memory at most 64 MB.
# usage: bench/odbc-export-benchmark.sh BUILD_DIR   (a build with -DSORBELIN_BENCH=ON)
set -euo pipefail
build_dir=$(cd "${1:?usage: odbc-export-benchmark.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
install="$build_dir/sorbelin"
fixture="$root/tests/plugins/odbc/server-fixture.sh"
work=$(mktemp -d)
chmod 755 "$work"
state="$work/pg"
trap '"$fixture" cleanup "$state" || true; rm -rf "$work"' EXIT

for program in Sorb32 QD32ODBC.so QD32PG.so QD32LIST.so batch_bench_setup make_reference_db; do
  [ -e "$install/$program" ] || { echo "missing $install/$program (build with -DSORBELIN_BENCH=ON)" >&2; exit 1; }
done

# the benchmarks' reference database, made once (SORBELIN_BENCH_REFDB may name another copy)
db=${SORBELIN_BENCH_REFDB:-${TMPDIR:-/tmp}/sorbelin-reference-1.db}
if [ ! -f "$db" ]; then
  "$install/make_reference_db" "$db"
fi

# --- a PostgreSQL server holding the same rows ---
"$fixture" setup "$state"
# shellcheck disable=SC1091
source "$state/odbc.env"
export PGPASSWORD=$PG_PASSWORD
psql_run() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_PORT" -U "$PG_USER" -d "$PG_DATABASE" "$@"; }
psql_run -c "CREATE TABLE customer(custno integer PRIMARY KEY, name varchar(60), city varchar(40),
               country varchar(2), since date);
             CREATE TABLE orders(orderno integer PRIMARY KEY, custno integer, odate date,
               amount numeric(12,2), status varchar(12), note varchar(80));"
sqlite3 -csv "$db" "SELECT * FROM customer" | psql_run -c "\\copy customer FROM STDIN CSV"
sqlite3 -csv "$db" "SELECT * FROM orders" | psql_run -c "\\copy orders FROM STDIN CSV"
psql_run -c "ANALYZE customer, orders"

# --- the model and query (database BENCH), reached as an ODBC data source and as a
# service of pg_service.conf ---
export XDG_CONFIG_HOME="$work/config"
export SORBELIN_USER=Admin SORBELIN_PASSWORD=
"$install/batch_bench_setup" "$db" "$work" > /dev/null
export ODBCSYSINI=$state ODBCINI="$work/odbc.ini"
cat "$state/odbc.ini" > "$ODBCINI"
cat >> "$ODBCINI" <<EOF

[BENCH]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$PG_PORT
Database=$PG_DATABASE
Username=$PG_USER
Password=$PG_PASSWORD
EOF
export PGSERVICEFILE="$work/pg_service.conf" PGSYSCONFDIR=$work
printf '[BENCH]\nhost=127.0.0.1\nport=%s\ndbname=%s\nuser=%s\n' "$PG_PORT" "$PG_DATABASE" "$PG_USER" \
  > "$PGSERVICEFILE"
sql="SELECT c.name, c.city, o.odate, o.amount FROM customer c JOIN orders o ON o.custno = c.custno"

hyperfine --style basic --warmup 1 --runs 5 --export-json "$work/times.json" \
  --command-name "Sorb32 /EXE -dbeng ODBC" "'$install/Sorb32' /EXE '$work/BENCH.MQR' -dbeng ODBC" \
  --command-name "Sorb32 /EXE -dbeng PG" "'$install/Sorb32' /EXE '$work/BENCH.MQR' -dbeng PG" \
  --command-name "psql \\copy" "psql -X -q -h 127.0.0.1 -p $PG_PORT -U $PG_USER -d $PG_DATABASE -c \"\\copy ($sql) TO '$work/psql.csv' CSV\"" \
  --command-name "psql --csv" "psql -X -q --csv -h 127.0.0.1 -p $PG_PORT -U $PG_USER -d $PG_DATABASE -c \"$sql\" -o '$work/psql-plain.csv'"
/usr/bin/time -v "$install/Sorb32" /EXE "$work/BENCH.MQR" -dbeng ODBC > /dev/null 2> "$work/time-odbc.txt"
mv "$work/batch.TXT" "$work/odbc.TXT"
/usr/bin/time -v "$install/Sorb32" /EXE "$work/BENCH.MQR" -dbeng PG > /dev/null 2> "$work/time-pg.txt"
# the statement has no order: a server cursor (the ODBC driver's) may get another plan
if cmp -s "$work/odbc.TXT" "$work/batch.TXT"; then
  same="yes"
elif cmp -s <(LC_ALL=C sort "$work/odbc.TXT") <(LC_ALL=C sort "$work/batch.TXT"); then
  same="the same rows in another order"
else
  same="NO"
fi

python3 - "$work/times.json" "$work/time-odbc.txt" "$work/time-pg.txt" "$work/batch.TXT" "$work/psql.csv" "$same" <<'PY'
import json, re, sys, os
runs = {r['command']: r['mean'] for r in json.load(open(sys.argv[1]))['results']}
theirs, plain = runs['psql \\copy'], runs['psql --csv']
def peak(path):
    return int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', open(path).read()).group(1)) / 1024
for engine, goal, times in (('ODBC', 1.2, sys.argv[2]), ('PG', 1.3, sys.argv[3])):
    ours, memory = runs[f'Sorb32 /EXE -dbeng {engine}'], peak(times)
    print(f"Sorb32 /EXE -dbeng {engine} {ours:.2f} s, psql \\copy {theirs:.2f} s: {ours / theirs:.2f} x"
          f" (goal {goal} x) {'met' if ours <= goal * theirs else 'MISSED'};"
          f" peak memory {memory:.1f} MB (goal 64 MB) {'met' if memory <= 64 else 'MISSED'}")
    print(f"  (psql --csv of the same statement, which holds the whole result: {plain:.2f} s, {ours / plain:.2f} x)")
rows = sum(1 for _ in open(sys.argv[4], 'rb')) - 1  # the title line
copied = sum(1 for _ in open(sys.argv[5], 'rb'))
print(f"{rows} rows ({copied} by psql), {os.path.getsize(sys.argv[4]) / 1e6:.1f} MB written;"
      f" the same file through both engines: {sys.argv[6]}")
PY
