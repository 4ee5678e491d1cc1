#!/usr/bin/env bash
# Load of several bonbon-server processes over one PostgreSQL database, run by hand: the game mix
# of bench_server from many clients spread evenly over the processes, for 1, 2 and N processes on
# PostgreSQL and for one process on SQLite, each on a fresh database. Prints each run's JSON and a
# summary with the ratios.
#   bench/server/processes.sh [--clients 400] [--seconds 20] [--processes 4]
#                             [--database-connections 16]   (each process's pool)
# Needs a build (scripts/build) and PostgreSQL's server (scripts/setup installs it); the database
# server is a throw-away one of scripts/pg-scratch.
set -euo pipefail
cd "$(dirname "$0")/../.."
clients=400 seconds=20 processes=4 connections=16
while [ $# -gt 0 ]; do
  case "$1" in
    --clients) clients=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --processes) processes=$2; shift 2 ;;
    --database-connections) connections=$2; shift 2 ;;
    *) echo "usage: bench/server/processes.sh [--clients N] [--seconds S] [--processes N]" \
         "[--database-connections N]" >&2; exit 2 ;;
  esac
done
build=${BONBON_BUILD_DIR:-build}
server=$build/server/bonbon-server
load=$build/bench/server/bench_server
secret=load-secret
work=$(mktemp -d /tmp/bonbon-processes-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  scripts/pg-scratch stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

scripts/pg-scratch start "$work/pg" >/dev/null
base=$(cat "$work/pg/url")
mkdir -p "$work/content/pomvale/map"
echo '[{"map_no":1,"url":"http://127.0.0.1/pomvale/map/map_1.zip","date":"2024-01-01 00:00:00"}]' \
  >"$work/content/pomvale/map/manifest.json"

# start NAME COUNT [DATABASE]: COUNT processes on the database (SQLite in their data folder when
# none); sets `ports`.
start() {
  local name=$1 count=$2 database=${3:-} i log
  ports=""
  for ((i = 0; i < count; i++)); do
    mkdir -p "$work/$name/$i"
    log=$work/$name/$i/server.log
    BONBON_DATABASE=$database BONBON_APP_SECRET=$secret BONBON_STORE_KEY=load-store-key-0123456789 \
      "$server" --port 0 --data "$work/$name/$i" --content "$work/content" \
      --database-connections "$connections" --quiet 2>"$log" &
    pids+=($!)
    for _ in $(seq 300); do grep -q "serving http://127.0.0.1:[0-9]*/" "$log" && break; sleep 0.05; done
    ports+=${ports:+,}$(sed -n 's/.*serving http:\/\/127.0.0.1:\([0-9]*\)\/.*/\1/p' "$log")
  done
}
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}
# run NAME COUNT [postgres]
run() {
  local name=$1 count=$2 database=""
  if [ "${3:-}" = postgres ]; then
    psql -q "$base" -c "CREATE DATABASE $name" >/dev/null
    database=${base%/*}/$name
  fi
  start "$name" "$count" "$database"
  echo "== $name: $count process(es), $clients clients, ${seconds}s" >&2
  "$load" --clients "$clients" --seconds "$seconds" --port "$ports" --app-secret "$secret" \
    >"$work/$name.json" || true
  stop_all
  cat "$work/$name.json"
}
# Keeps the load program's JSON for the summary.
trap - EXIT
trap 'cp "$work"/*.json /tmp/ 2>/dev/null; cleanup' EXIT

run sqlite 1
run postgres1 1 postgres
if [ "$processes" -gt 2 ]; then run postgres2 2 postgres; fi
run "postgres$processes" "$processes" postgres

python3 - "$work" "$processes" <<'PY'
import json, sys, os
work, n = sys.argv[1], sys.argv[2]
names = ["sqlite", "postgres1"] + (["postgres2"] if int(n) > 2 else []) + ["postgres" + n]
runs = {name: json.load(open(os.path.join(work, name + ".json"))) for name in names}
print("\n%-12s %10s %8s %8s %7s" % ("run", "req/s", "p50 ms", "p99 ms", "errors"))
for name in names:
    r = runs[name]
    print("%-12s %10.0f %8.2f %8.2f %7d" % (name, r["requestsPerSecond"], r["p50Ms"], r["p99Ms"], r["errors"]))
top = runs["postgres" + n]["requestsPerSecond"]
print("\n%s processes over 1 process on PostgreSQL: %.2fx" % (n, top / runs["postgres1"]["requestsPerSecond"]))
print("%s processes on PostgreSQL over 1 process on SQLite: %.2fx" % (n, top / runs["sqlite"]["requestsPerSecond"]))
PY
