#!/usr/bin/env bash
# Throwaway database servers for the server engines' tests (a PostgreSQL cluster and a
# MariaDB server), and the ODBC settings that reach them.
#
#   server-fixture.sh setup   STATE_DIR   both servers on 127.0.0.1 (free ports), a test
#                                         database and login on each, odbcinst.ini +
#                                         odbc.ini; STATE_DIR/odbc.env tells the tests where
#                                         everything is
#   server-fixture.sh stop    STATE_DIR   stops the PostgreSQL server, keeps its cluster (tests
#   server-fixture.sh start   STATE_DIR   that cut it off in the middle of a run start it again)
#   server-fixture.sh cleanup STATE_DIR   stops both servers whatever their state, removes
#                                         everything
#
# PostgreSQL refuses to run as root: as root the cluster belongs to the system account
# sorbelin-pg (created when missing); otherwise to the current user. MariaDB runs as the
# current user (as root too, told so), its data in a temporary directory.
set -euo pipefail

action=${1:?usage: server-fixture.sh setup|start|stop|cleanup STATE_DIR}
state=$(realpath -m "${2:?usage: server-fixture.sh setup|start|stop|cleanup STATE_DIR}")
env_file="$state/odbc.env"

# Test login and database; the password exists only for these throwaway clusters.
db_name=sorbtest
db_user=sorbelin
db_password=sorbelin-test-pw

pg_bin() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [[ -z "$dir" || ! -x "$dir/initdb" ]]; then
    echo "server-fixture: the PostgreSQL server programs are missing (no /usr/lib/postgresql/*/bin/initdb);" \
         "install them with scripts/install-deps.sh (package postgresql)" >&2
    exit 1
  fi
  echo "$dir"
}

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u sorbelin-pg -- "$@"
  else
    "$@"
  fi
}

odbc_driver() {  # the shared object of a driver package, by file name
  local package=$1 file=$2 path
  path=$(dpkg -L "$package" 2>/dev/null | grep "/$file\$" | head -n 1 || true)
  if [[ -z "$path" ]]; then
    echo "server-fixture: the ODBC driver $file is missing; install the package $package" >&2
    exit 1
  fi
  echo "$path"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

read_state() {
  [[ -f "$env_file" ]] || { echo "server-fixture: no server set up in $state" >&2; exit 1; }
  # shellcheck disable=SC1090
  source "$env_file"
}

maria_bin() {  # the MariaDB programs
  local program
  for program in mariadbd mariadb-install-db mariadb; do
    if ! command -v "$program" >/dev/null && [[ ! -x "/usr/sbin/$program" ]]; then
      echo "server-fixture: the MariaDB program $program is missing; install the package" \
           "mariadb-server with scripts/install-deps.sh" >&2
      exit 1
    fi
  done
}

mariadbd_path() {
  command -v mariadbd || echo /usr/sbin/mariadbd
}

maria_client() {  # statements on stdin, as the server's root through its socket
  mariadb --no-defaults --socket="$MARIA_DIR/socket" -u root --batch "$@"
}

start_maria() {
  local user_option=()
  [[ $(id -u) -eq 0 ]] && user_option=(--user=root)
  # small buffers and no durability: the server lives for one test run
  "$(mariadbd_path)" --no-defaults --datadir="$MARIA_DIR/data" "${user_option[@]}" \
    --bind-address=127.0.0.1 --port="$MARIA_PORT" --socket="$MARIA_DIR/socket" \
    --pid-file="$MARIA_DIR/mariadbd.pid" --log-error="$MARIA_DIR/server.log" \
    --skip-name-resolve --innodb-buffer-pool-size=32M --innodb-log-file-size=16M \
    --innodb-flush-log-at-trx-commit=0 --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_bin >/dev/null 2>&1 </dev/null &
  local waited
  for waited in $(seq 1 300); do
    maria_client -e "SELECT 1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "server-fixture: the MariaDB server did not start:" >&2
  tail -n 20 "$MARIA_DIR/server.log" >&2 || true
  exit 1
}

stop_maria() {
  [[ -n "${MARIA_DIR:-}" && -f "$MARIA_DIR/mariadbd.pid" ]] || return 0
  local pid waited
  pid=$(head -n 1 "$MARIA_DIR/mariadbd.pid")
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  for waited in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

start_server() {
  as_owner "$PG_BIN/pg_ctl" -D "$PG_DATA" -l "$PG_DATA/server.log" -w -t 30 start >/dev/null
}

case "$action" in
  setup)
    bin=$(pg_bin)
    psql_so=$(odbc_driver odbc-postgresql psqlodbcw.so)
    sqlite_so=$(odbc_driver libsqliteodbc libsqlite3odbc.so)
    maria_so=$(odbc_driver odbc-mariadb libmaodbc.so)
    maria_bin
    if [[ $(id -u) -eq 0 ]] && ! id sorbelin-pg >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin sorbelin-pg
    fi
    # a cluster left by an interrupted run goes first
    [[ -f "$env_file" ]] && "$0" cleanup "$state" || true
    mkdir -p "$state"
    cluster=$(mktemp -d /tmp/sorbelin-pg.XXXXXX)
    chmod 755 "$cluster"
    [[ $(id -u) -eq 0 ]] && chown sorbelin-pg "$cluster"
    data="$cluster/data"
    port=$(free_port)
    maria_dir=$(mktemp -d /tmp/sorbelin-maria.XXXXXX)
    maria_port=$(free_port)
    cat >"$env_file" <<EOF
PG_BIN=$bin
PG_CLUSTER=$cluster
PG_DATA=$data
PG_PORT=$port
PG_DATABASE=$db_name
PG_USER=$db_user
PG_PASSWORD=$db_password
MARIA_DIR=$maria_dir
MARIA_PORT=$maria_port
MARIA_DATABASE=$db_name
MARIA_USER=$db_user
MARIA_PASSWORD=$db_password
ODBCSYSINI=$state
ODBCINI=$state/odbc.ini
EOF
    read_state
    as_owner "$bin/initdb" -D "$data" -U postgres -E UTF8 --locale=C.UTF-8 \
      --auth-local=trust --auth-host=scram-sha-256 >"$cluster/initdb.log" 2>&1 ||
      { cat "$cluster/initdb.log" >&2; exit 1; }
    cat >>"$data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$cluster'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 20
shared_buffers = 32MB
EOF
    start_server
    as_owner "$bin/psql" -q -h "$cluster" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 <<EOF
CREATE ROLE $db_user LOGIN PASSWORD '$db_password';
CREATE DATABASE $db_name OWNER $db_user;
EOF
    install_options=(--no-defaults --datadir="$maria_dir/data" --skip-test-db
                     --auth-root-authentication-method=socket)
    [[ $(id -u) -eq 0 ]] && install_options+=(--user=root)
    mariadb-install-db "${install_options[@]}" >"$maria_dir/install.log" 2>&1 ||
      { cat "$maria_dir/install.log" >&2; exit 1; }
    start_maria
    maria_client <<EOF
CREATE DATABASE $db_name CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
CREATE USER '$db_user'@'127.0.0.1' IDENTIFIED BY '$db_password';
GRANT ALL ON $db_name.* TO '$db_user'@'127.0.0.1';
EOF
    # The tests' ODBC settings: the drivers by the names the packages give them, and
    # one data source on the test database. Rows come through a server cursor in
    # blocks (UseDeclareFetch, Fetch) so that a large result never sits whole in memory.
    cat >"$state/odbcinst.ini" <<EOF
[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode version)
Driver=$psql_so

[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$sqlite_so

[MariaDB Unicode]
Description=MariaDB Connector/ODBC
Driver=$maria_so
EOF
    cat >"$state/odbc.ini" <<EOF
[SORBPG]
Description=Sorbelin test database
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$port
Database=$db_name
UseDeclareFetch=1
Fetch=1000

[SORBMARIA]
Description=Sorbelin test database on MariaDB
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$maria_port
Database=$db_name
EOF
    ;;
  start)
    read_state
    start_server
    ;;
  stop)
    read_state
    as_owner "$PG_BIN/pg_ctl" -D "$PG_DATA" -m fast -w -t 30 stop >/dev/null
    ;;
  cleanup)
    [[ -f "$env_file" ]] || exit 0
    read_state
    as_owner "$PG_BIN/pg_ctl" -D "$PG_DATA" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    if [[ -f "$PG_DATA/postmaster.pid" ]]; then  # pg_ctl could not stop it
      pid=$(head -n 1 "$PG_DATA/postmaster.pid")
      [[ "$pid" =~ ^[0-9]+$ ]] && kill -9 "$pid" 2>/dev/null || true
    fi
    case "$PG_CLUSTER" in /tmp/sorbelin-pg.*) rm -rf "$PG_CLUSTER" ;; esac
    stop_maria
    case "${MARIA_DIR:-}" in /tmp/sorbelin-maria.*) rm -rf "$MARIA_DIR" ;; esac
    rm -f "$env_file" "$state/odbc.ini" "$state/odbcinst.ini"
    ;;
  *)
    echo "usage: server-fixture.sh setup|start|stop|cleanup STATE_DIR" >&2
    exit 2
    ;;
esac
