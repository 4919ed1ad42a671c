#!/bin/sh
# Drives the session-bus server of the query program with gdbus, the way a client script
# would. Runs inside a private session bus (dbus-run-session) and prints what the client
# saw, one line each; the calling test checks the lines.
# Usage: bus_session.sh SORB32 QUERY USER PASSWORD WORKDIR
set -u
sorb32=$1 query=$2 user=$3 password=$4 work=$5
system="--session --dest org.sorbelin.Sorb32 --object-path /System"

"$sorb32" --dbus-server 2>"$work/server.err" &
server=$!
if ! gdbus wait --session --timeout 30 org.sorbelin.Sorb32; then
  echo "the server did not take its name"
  cat "$work/server.err"
  kill "$server"
  exit 1
fi

# The signals, heard until the end. The monitor subscribes in its own time: ask for Data
# until the first signal shows.
gdbus monitor $system >"$work/monitor.txt" 2>&1 &
monitor=$!
tries=0
until grep -q DataChanged "$work/monitor.txt" || [ $tries -ge 100 ]; do
  gdbus call $system --method org.sorbelin.Sorb32.System.Execute "GETEOF(NOTHING)" >/dev/null
  sleep 0.1
  tries=$((tries + 1))
done

macro=$(printf "LOAD( 'q1' , %s, %s, %s)\nRUN(Q1)\nFIRST(q1)\nNEXT(Q1)\nGETRECORD(Q1)" \
  "$query" "$user" "$password")
printf "%s\n" "execute $(gdbus call $system --method org.sorbelin.Sorb32.System.Execute "$macro")"
printf "%s\n" "request $(gdbus call $system --method org.sorbelin.Sorb32.System.Request)"
printf "%s\n" "property $(gdbus call $system --method org.freedesktop.DBus.Properties.Get \
  org.sorbelin.Sorb32.System Data)"
gdbus call $system --method org.sorbelin.Sorb32.System.Execute "$(printf 'NEXT(Q1)\nNEXT(Q1)\nGETEOF(Q1)')" >/dev/null
printf "%s\n" "eof $(gdbus call $system --method org.sorbelin.Sorb32.System.Request)"
# what the server maps once it has run a query, for the calling test
cp "/proc/$server/maps" "$work/server.maps"

"$sorb32" --dbus-server 2>"$work/second.err"
printf "%s\n" "second server $? $(head -n 1 "$work/second.err")"

kill -TERM "$server"
wait "$server"
printf "%s\n" "server stopped $?"
sleep 0.2
kill "$monitor"
wait "$monitor" 2>/dev/null
grep -o "DataChanged ([^)]*)" "$work/monitor.txt" | sort -u | sed 's/^/signal /'
