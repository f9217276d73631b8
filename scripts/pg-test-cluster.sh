#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests and the benchmark: initdb in a fresh temporary
# folder, run as an unprivileged user (the `postgres` user of Debian's postgresql package when
# this runs as root, else the caller), listening on 127.0.0.1 at a free port with a random
# password, stopped and removed by `stop`.
#
#   scripts/pg-test-cluster.sh start STATE_DIR [--durable]   # writes STATE_DIR/url, prints it
#   scripts/pg-test-cluster.sh stop STATE_DIR
#
# --durable keeps fsync on (the benchmark measures durable commits); the tests run without it,
# as nothing they check survives a crash of the machine. A step that fails stops the script
# with a line naming it; nothing is skipped.
set -euo pipefail

fail() {
  echo "pg-test-cluster: $*" >&2
  exit 1
}

command=${1:-}
state=${2:-}
[[ -n "$command" && -n "$state" ]] || fail "usage: $0 start|stop STATE_DIR [--durable]"
durable=0
[[ "${3:-}" == "--durable" ]] && durable=1

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
[[ -n "$bindir" && -x "$bindir/initdb" && -x "$bindir/pg_ctl" ]] ||
  fail "no PostgreSQL server programs (initdb, pg_ctl) under /usr/lib/postgresql: install Debian's postgresql package (scripts/setup.sh installs it)"

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    # From a folder the postgres user may enter (a clone under /root is closed to it).
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

stop_cluster() {
  [[ -f "$state/folder" ]] || return 0
  local folder
  folder=$(cat "$state/folder")
  if [[ -f "$folder/data/postmaster.pid" ]]; then
    as_owner "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
  rm -f "$state/folder" "$state/url"
}

case "$command" in
  stop)
    stop_cluster
    ;;
  start)
    mkdir -p "$state"
    stop_cluster  # a cluster an interrupted run left behind
    if [[ $(id -u) -eq 0 ]]; then
      id postgres >/dev/null 2>&1 ||
        fail "running as root, but there is no 'postgres' user to run the cluster as: install Debian's postgresql package"
    fi
    folder=$(mktemp -d /tmp/ringfall-pg.XXXXXX) || fail "cannot make a temporary folder"
    echo "$folder" >"$state/folder"
    password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    umask 077
    printf '%s\n' "$password" >"$folder/password"
    if [[ $(id -u) -eq 0 ]]; then
      chown postgres "$folder" "$folder/password" || fail "cannot hand $folder to the postgres user"
    fi
    as_owner "$bindir/initdb" -D "$folder/data" -U ringfall --pwfile="$folder/password" --auth=scram-sha-256 \
      -E UTF8 --locale=C.UTF-8 >"$folder/initdb.log" 2>&1 ||
      fail "initdb failed (as $(as_owner id -un)); its output: $(tail -5 "$folder/initdb.log")"
    settings=(-c listen_addresses=127.0.0.1 -c "unix_socket_directories=$folder" -c max_connections=300
      -c shared_buffers=128MB -c log_min_messages=warning)
    if ((durable == 0)); then
      settings+=(-c fsync=off -c full_page_writes=off -c synchronous_commit=off)
    fi
    started=0
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
      if as_owner "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 \
        -o "-p $port ${settings[*]}" start >/dev/null 2>&1; then
        started=1
        break
      fi
      grep -q "could not bind\|Address already in use" "$folder/server.log" 2>/dev/null ||
        fail "pg_ctl start failed; the server log says: $(tail -5 "$folder/server.log" 2>/dev/null)"
    done
    ((started == 1)) || fail "no free port for PostgreSQL after 8 tries"
    url="postgresql://ringfall:$password@127.0.0.1:$port/postgres"
    printf '%s\n' "$url" >"$state/url"
    echo "$url"
    ;;
  *)
    fail "unknown command $command (start or stop)"
    ;;
esac
