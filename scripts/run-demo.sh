#!/usr/bin/env bash
# The main job of the build: with a display, the query program's designer window opened
# on the demo query, ready to run; without one (or with SORBELIN_BATCH=1), the demo query
# run by the query program's batch run, as a user would, and the file it wrote shown.
set -euo pipefail
install_dir=$(cd "${1:?usage: run-demo.sh INSTALL_DIR}" && pwd)
output="$install_dir/DEMO.TXT"
workbook="$install_dir/VENTES.XLSX"

# the demo's own settings, whatever the user's configuration says
export XDG_CONFIG_HOME="$install_dir/demo-config"

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && "${SORBELIN_BATCH:-0}" != 1 ]]; then
  echo "Opening the designer on $install_dir/DEMO.MQR"
  echo "  log in as demo, password demo; F8 or the Run button runs the query (city: Paris)"
  exec "$install_dir/Sorb32" "$install_dir/DEMO.MQR"
fi

rm -f "$output" "$workbook"

echo "No display: running Sorb32 /EXE DEMO.MQR -USER demo   (password from SORBELIN_PASSWORD)"
SORBELIN_PASSWORD=demo "$install_dir/Sorb32" /EXE "$install_dir/DEMO.MQR" -USER demo -P:Ville Paris

echo
echo "Wrote $output ($(wc -l < "$output") lines, code page 1252). First lines:"
head -n 8 "$output" | iconv -f CP1252 -t UTF-8 | tr -d '\r'
echo
echo "Wrote $workbook too: the first step's sales per client, one typed cell per value"
echo "(open it with a spreadsheet program)."
