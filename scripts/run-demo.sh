#!/usr/bin/env bash
# The main job of the build until the programs exist: turn the sample text into a
# scrambled object stream file in the installation directory with mxconvert, show that
# file as text, and check that the round trip changed nothing.
set -euo pipefail
install_dir=${1:?usage: run-demo.sh INSTALL_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
mxconvert="$install_dir/mxconvert"
sample="$root/samples/demo-tables.mxt"

"$mxconvert" --to-binary "$sample" "$install_dir/DEMO.MXF"
echo "Wrote $install_dir/DEMO.MXF ($(stat -c %s "$install_dir/DEMO.MXF") bytes, scrambled). Read back:"
"$mxconvert" --to-text "$install_dir/DEMO.MXF" | tee "$install_dir/DEMO.mxt"
grep -v '^//' "$sample" | diff -q - <(grep -v '^//' "$install_dir/DEMO.mxt") > /dev/null \
  && echo "Round trip: the text read back equals the sample."
