#!/usr/bin/env bash
# A PostgreSQL cluster of our own for the tests and benches: initdb into DIR, the server on a free local
# port with its socket in DIR, trust authentication for local connections only, no durability (fsync off:
# the cluster is thrown away afterwards).
#
#   scripts/pg-cluster.sh start DIR   prints the lines to eval: TRFP_TEST_BACKEND=postgres and
#                                     TRFP_TEST_PGHOST / _PGPORT / _PGUSER / _PGPASSWORD
#   scripts/pg-cluster.sh stop DIR    stops the server and removes DIR (nothing to do when it is gone)
#
# PostgreSQL refuses to run as root: as root the cluster belongs to the user postgres (from the Debian
# package) and every server command runs as that user.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
command=$1
dir=$2

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL is not installed (run scripts/install-deps.sh)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case "$command" in
  start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ -n "$(ls -A "$dir")" ]; then
      echo "$dir is not empty; a cluster is started only in an empty folder" >&2
      exit 1
    fi
    if [ "$(id -u)" -eq 0 ]; then
      chown postgres: "$dir"
      runuser -u postgres -- test -w "$dir" || {
        echo "the user postgres cannot reach $dir (a folder above it is closed to others)" >&2
        exit 1
      }
    fi
    as_owner "$bindir/initdb" -D "$dir/data" -U trfp -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    # The port is free when asked; another program may take it before the server does, so try a few.
    for attempt in 1 2 3 4 5; do
      port=$(free_port)
      if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c max_connections=300 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        >/dev/null; then
        echo "$port" >"$dir/port"
        cat <<EOF
export TRFP_TEST_BACKEND=postgres
export TRFP_TEST_PGHOST=127.0.0.1
export TRFP_TEST_PGPORT=$port
export TRFP_TEST_PGUSER=trfp
export TRFP_TEST_PGPASSWORD=
EOF
        exit 0
      fi
      echo "the server did not start on port $port (attempt $attempt)" >&2
    done
    cat "$dir/server.log" >&2
    exit 1
    ;;
  stop)
    [ -d "$dir" ] || exit 0
    # Only a folder this script made a cluster in (or left empty) is removed.
    if [ ! -f "$dir/initdb.log" ] && [ -n "$(ls -A "$dir")" ]; then
      echo "$dir holds no cluster of this script; nothing removed" >&2
      exit 1
    fi
    if [ -f "$dir/data/postmaster.pid" ]; then
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    usage
    ;;
esac
