#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (no display needed): first on trfp.mdb files,
# then on a PostgreSQL cluster of its own (scripts/pg-cluster.sh), which is stopped however the run ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"

# On the server: every test executable labelled "server" (tests/*/CMakeLists.txt); each TestDatabase is a
# database of its own there.
cluster=$(mktemp -d)
trap '../scripts/pg-cluster.sh stop "$cluster"' EXIT
eval "$(../scripts/pg-cluster.sh start "$cluster")"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" -L server
