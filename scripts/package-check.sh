#!/usr/bin/env bash
# The Debian package as a user meets it, on a throwaway machine, as root: builds it with
# `make package`, installs it with apt, checks the desktop files and the MIME types,
# runs the demo query as an unprivileged user from the installed programs (Sorb32 /EXE,
# then a C program built with pkg-config against the automation library), checks that
# the runs wrote into the user's home and nothing under the installation, then purges
# the package and checks that none of its files is left. Stops at the first failed
# check with a message saying which; cleans up in every case.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

fail() {
  echo "package-check: FAILED: $*" >&2
  exit 1
}
step() { echo "package-check: $*"; }

[[ $(id -u) -eq 0 ]] || fail "run it as root: it installs and removes the package"
if dpkg-query -W -f='${Status}' sorbelin 2>/dev/null | grep -q "ok installed"; then
  fail "the package sorbelin is already installed here; remove it first"
fi

bash scripts/install-deps.sh package
make package
deb=$(ls -t build/run/sorbelin_*.deb | head -n 1)
step "built $deb"

work=$(mktemp -d)
user="sorbcheck$$"
installed=0
cleanup() {
  status=$?
  if [[ $installed == 1 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sorbelin > /dev/null 2>&1 || true
  fi
  if id "$user" > /dev/null 2>&1; then userdel -r "$user" > /dev/null 2>&1 || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# --- what the package holds and needs
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/contents"
for path in /usr/bin/Sorb32 /usr/bin/SorbAdm32 /usr/bin/mxconvert /usr/lib/sorbelin/Sorb32 \
  /usr/lib/sorbelin/SorbAdm32 \
  /usr/lib/sorbelin/OPER.MXF /usr/lib/sorbelin/LINGO32.so /usr/lib/sorbelin/QD32LIST.so \
  /usr/lib/sorbelin/QD32MSOF.so /usr/lib/sorbelin/QD32ODBC.so /usr/lib/sorbelin/QD32PG.so \
  /usr/lib/sorbelin/PGDRIV.MXF /usr/lib/sorbelin/libsorbmxi.so \
  /usr/lib/sorbelin/libsorbwindows.so /usr/lib/sorbelin/libsorbbus.so \
  /usr/lib/sorbelin/defmodel.mxf /usr/lib/sorbelin/DefQuery.mxf \
  /usr/lib/sorbelin/SORBELIN.INI /usr/lib/sorbelin/ALIASES.INI \
  /etc/sorbelin/sorbelin.conf /etc/sorbelin/SORBELIN.INI /etc/sorbelin/ALIASES.INI \
  /usr/share/doc/sorbelin/examples/DEMO.MQR /usr/share/doc/sorbelin/examples/data/DEMO.DB; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
if grep -E '/(mkdemo|[^/]*_tests?)$|/(DEMO\.TXT|VENTES\.XLSX)$' "$work/contents"; then
  fail "the package holds build or test leftovers (above)"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libsqlite3-0 libodbc libxlsxwriter qt6-translations-l10n; do
  grep -q "$library" <<< "$depends" || fail "the package does not depend on $library: $depends"
done
dpkg-deb --info "$deb" conffiles | grep -qx /etc/sorbelin/ALIASES.INI ||
  fail "the site's settings are not configuration files of the package"

# --- installing
step "installing the package"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt could not install the package"; }
dpkg -L sorbelin > "$work/files"

# --- desktop integration
for desktop in /usr/share/applications/org.sorbelin.*.desktop; do
  desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
done
grep -q 'application/x-sorbelin-query:\*\.mqr' /usr/share/mime/globs2 ||
  fail "the MIME database does not know *.mqr"
grep -q 'application/x-sorbelin-model:\*\.mdd' /usr/share/mime/globs2 ||
  fail "the MIME database does not know *.mdd"
default=$(XDG_DATA_DIRS=/usr/share xdg-mime query default application/x-sorbelin-query)
[[ "$default" == org.sorbelin.Sorb32.desktop ]] ||
  fail "xdg-mime names '$default' for a query file, not org.sorbelin.Sorb32.desktop"
default=$(XDG_DATA_DIRS=/usr/share xdg-mime query default application/x-sorbelin-model)
[[ "$default" == org.sorbelin.SorbAdm32.desktop ]] ||
  fail "xdg-mime names '$default' for a data model file, not org.sorbelin.SorbAdm32.desktop"
[[ -s /usr/share/man/man1/Sorb32.1.gz && -s /usr/share/man/man1/SorbAdm32.1.gz &&
   -s /usr/share/man/man1/mxconvert.1.gz ]] ||
  fail "a manual page is missing"
zcat /usr/share/man/man1/Sorb32.1.gz | grep -q -- 'PASSWORD' ||
  fail "the manual page of Sorb32 does not show its options"

# --- a user's runs
# Everything of the installation, with checksums, to compare after the runs.
snapshot() {
  find /usr/lib/sorbelin /etc/sorbelin /usr/share/doc/sorbelin -xdev -printf '%p %y %m %U\n' | sort
  find /usr/lib/sorbelin /etc/sorbelin /usr/share/doc/sorbelin -xdev -type f -print0 |
    sort -z | xargs -0 sha256sum
}
snapshot > "$work/before"

useradd -m -s /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
as_user() { runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }

step "running the demo query as $user"
as_user mkdir -p "$home/demo"
as_user cp /usr/share/doc/sorbelin/examples/DEMO.MQR /usr/share/doc/sorbelin/examples/DEMO.MDD "$home/demo/"
as_user SORBELIN_PASSWORD=demo Sorb32 /EXE "$home/demo/DEMO.MQR" -USER demo -P:Ville Paris -q ||
  fail "Sorb32 /EXE did not run the demo query"
output="$home/DEMO.TXT"
[[ -s "$output" ]] || fail "the run did not write $output"
[[ $(stat -c %U "$output") == "$user" ]] || fail "$output does not belong to $user"
lines=$(wc -l < "$output")
((lines > 1)) || fail "$output holds no rows"
step "the run wrote $output ($lines lines)"
workbook="$home/VENTES.XLSX"
[[ -s "$workbook" ]] || fail "the run did not write the workbook $workbook"
[[ $(stat -c %U "$workbook") == "$user" ]] || fail "$workbook does not belong to $user"
step "and the workbook $workbook"

step "building and running a C client of the automation library as $user"
as_user cp "$repo/tests/install/run-demo.c" "$home/run-demo.c"
as_user sh -c 'cc -o "$HOME/run-demo" "$HOME/run-demo.c" $(pkg-config --cflags --libs sorbelin-mxi)' ||
  fail "the C client does not build with pkg-config sorbelin-mxi"
as_user "$home/run-demo" "$home/demo/DEMO.MQR" > "$work/client.out" ||
  { cat "$work/client.out"; fail "the C client did not run the demo query"; }
grep -q "rows of step" "$work/client.out" || fail "the C client printed no rows"
step "the C client read $(tail -n 1 "$work/client.out")"

snapshot > "$work/after"
diff "$work/before" "$work/after" || fail "the runs changed the installation (above)"

# --- removing: apt remove keeps only the site's settings, apt purge removes them too
step "removing the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq sorbelin > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt could not remove the package"; }
[[ ! -e /usr/lib/sorbelin && ! -e /usr/bin/Sorb32 ]] || fail "apt remove left the programs"
[[ -f /etc/sorbelin/ALIASES.INI ]] || fail "apt remove did not keep the site's settings"
step "purging the package"
installed=0
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sorbelin > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt could not purge the package"; }
left=()
while read -r path; do
  [[ "$path" == /. ]] && continue
  if [[ -L "$path" || -f "$path" ]]; then
    left+=("$path")
  elif [[ -d "$path" ]] && ! dpkg -S "$path" > /dev/null 2>&1; then
    left+=("$path/")  # a directory of ours alone, still there
  fi
done < "$work/files"
[[ ${#left[@]} -eq 0 ]] || fail "left after purging: ${left[*]}"
if grep -q x-sorbelin /usr/share/mime/globs2; then fail "the MIME types are still known"; fi
if grep -rq org.sorbelin /usr/share/applications/mimeinfo.cache 2> /dev/null; then
  fail "the desktop database still names Sorb32"
fi
[[ -s "$output" ]] || fail "purging the package removed the user's file"
step "passed"
