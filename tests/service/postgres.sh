#!/usr/bin/env bash
# Starts or stops a PostgreSQL server of its own for the service tests and benchmarks: a new cluster in
# a temporary folder, owned by an unprivileged user (nobody when run as root, as CI does), listening
# on 127.0.0.1 on a free port with trust sign-in for that address only.
#
#   postgres.sh start STATE_DIR [durable]   writes STATE_DIR/url (postgresql://...) or STATE_DIR/skipped;
#                                           durable keeps fsync on (the benchmarks), the tests turn it off
#   postgres.sh stop STATE_DIR
set -euo pipefail
cmd=${1:-}
state=${2:-}
durability="-c fsync=off -c synchronous_commit=off"
if [ "${3:-}" = "durable" ]; then durability=""; fi
if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "usage: postgres.sh start|stop STATE_DIR" >&2
  exit 2
fi
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi

stop() {
  if [ -f "$state/data-dir" ]; then
    data=$(cat "$state/data-dir")
    if [ -f "$data/postmaster.pid" ]; then
      "${as_owner[@]}" "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$(dirname "$data")"
  fi
  rm -rf "$state"
}

case "$cmd" in
start)
  stop
  mkdir -p "$state"
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "PostgreSQL is not installed (postgresql-15): the PostgreSQL tests are skipped"
    echo "PostgreSQL is not installed" >"$state/skipped"
    exit 0
  fi
  root=$(mktemp -d /tmp/skarvel-pg.XXXXXX)
  chmod 755 "$root"
  data=$root/data
  mkdir "$data"
  if [ "$(id -u)" -eq 0 ]; then chown 65534:65534 "$data"; fi
  echo "$data" >"$state/data-dir"
  "${as_owner[@]}" "$bin/initdb" -D "$data" -U skarvel -A trust -E UTF8 --no-sync >"$root/initdb.log" 2>&1 || {
    cat "$root/initdb.log" >&2
    exit 1
  }
  # Another run may take the port between the choice and the start: try a few.
  for attempt in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if "${as_owner[@]}" "$bin/pg_ctl" -D "$data" -l "$data/server.log" -w -t 30 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $data $durability -c max_connections=300 -c shared_buffers=256MB" \
      start >/dev/null 2>&1; then
      echo "postgresql://skarvel@127.0.0.1:$port/postgres" >"$state/url"
      echo "PostgreSQL started on 127.0.0.1:$port"
      exit 0
    fi
  done
  cat "$data/server.log" >&2 || true
  exit 1
  ;;
stop)
  stop
  ;;
*)
  echo "usage: postgres.sh start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
