#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those that are missing.
# Quiet when everything is there; runs apt-get update only when something must be installed.
# Usage: scripts/install-deps.sh [build|fuzz|bench|check|package|all]   (default: build)
set -euo pipefail

build_packages=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev googletest libcrypt-dev libsqlite3-dev
  qt6-base-dev
  qt6-translations-l10n  # Qt's own texts in French (message boxes, file dialogs)
  # the automation tests: dbus-run-session, gdbus and the Python client
  dbus-daemon libglib2.0-bin python3
  unixodbc unixodbc-dev odbc-postgresql libsqliteodbc postgresql
  mariadb-server odbc-mariadb  # the MariaDB server of the server engines' tests, and its ODBC driver
  libpq-dev  # the PostgreSQL engine library
  libreoffice-calc-nogui libreoffice-base-drivers python3-dbfread pxlib-dev  # readers checking our table files
  # the office destinations: new workbooks, and the edited packages of existing ones;
  # openpyxl reads the cell types back in the tests
  libxlsxwriter-dev libzip-dev libpugixml-dev python3-openpyxl
  libreoffice-writer-nogui python3-docx  # open the merged documents in the tests
  poppler-utils  # pdftotext reads the reports written as PDF back in the tests
)
fuzz_packages=(clang libclang-rt-14-dev)
# the whole-process benchmark of the batch run times it against sqlite3
bench_packages=(libbenchmark-dev python3 hyperfine time sqlite3)
# the format check and clang-tidy of CI
check_packages=(clang-format clang-tidy)
# make package (dpkg-shlibdeps, and file, which CPack uses to find the binaries) and the
# check of the installed package (scripts/package-check.sh)
package_packages=(dpkg-dev file gzip desktop-file-utils xdg-utils shared-mime-info gcc)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  fuzz) wanted=("${build_packages[@]}" "${fuzz_packages[@]}") ;;
  bench) wanted=("${build_packages[@]}" "${bench_packages[@]}") ;;
  check) wanted=("${check_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  all) wanted=("${build_packages[@]}" "${fuzz_packages[@]}" "${bench_packages[@]}" "${check_packages[@]}" "${package_packages[@]}") ;;
  *) echo "usage: $0 [build|fuzz|bench|check|package|all]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
