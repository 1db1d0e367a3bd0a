#!/usr/bin/env bash
# Installs, with apt-get, what building, running and testing the program needs and the machine lacks.
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev libqt6sql6-sqlite libsqlite3-dev libxlsxwriter-dev
          libfreexl-dev libminizip-dev zlib1g-dev fonts-noto-cjk qt6-translations-l10n xvfb xauth python3-xlwt libbenchmark-dev xdg-utils poppler-utils
          libsodium-dev)
# QR codes of note numbers; zbarimg reads them back off rendered pages in the tests.
packages+=(libqrencode-dev zbar-tools)
# Faces of the same widths as the Latin fonts print templates name (Arial, Times New Roman, Courier New).
packages+=(fonts-liberation2)
# A PostgreSQL server instead of trfp.mdb: Qt's QPSQL driver, libpq's cancel request for a statement a
# newer one supersedes, and the server the tests start a cluster of.
packages+=(postgresql libqt6sql6-psql libpq-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
