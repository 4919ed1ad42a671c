#!/usr/bin/env bash
# The main job of the build until the windows exist: run the demo query of the
# installation directory with the query program's batch run, as a user would, and show
# the file it wrote.
set -euo pipefail
install_dir=$(cd "${1:?usage: run-demo.sh INSTALL_DIR}" && pwd)
output="$install_dir/DEMO.TXT"
rm -f "$output"

echo "Running: Sorb32 /EXE DEMO.MQR -USER demo   (password from SORBELIN_PASSWORD)"
# the demo's own settings, whatever the user's configuration says
export XDG_CONFIG_HOME="$install_dir/demo-config"
SORBELIN_PASSWORD=demo "$install_dir/Sorb32" /EXE "$install_dir/DEMO.MQR" -USER demo -P:Ville Paris

echo
echo "Wrote $output ($(wc -l < "$output") lines, code page 1252). First lines:"
head -n 8 "$output" | iconv -f CP1252 -t UTF-8 | tr -d '\r'
