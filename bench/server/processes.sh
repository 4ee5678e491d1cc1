#!/usr/bin/env bash
# Load of several bonbon-server processes over one PostgreSQL database, against one process on
# SQLite, run by hand. The machine is split as small machines would be: PostgreSQL (fsync on) on
# four cores, each server process on two cores of its own, the SQLite process on the same eight
# cores as the four server processes together, the clients on the cores left. Two clients measure
# each set-up in turn on the same servers: bench_server (the game mix, err_code checked) and wrk
# (the same mix from wrk-requests.py and mix.lua, status checked). Set-ups take turns over the
# rounds, each on a fresh database. Prints each run and a table with the ratios.
#   bench/server/processes.sh [--clients 200] [--seconds 15] [--processes 4] [--rounds 2]
#                             [--database-connections 16]   (each process's pool)
#                             [--cpus-db 0-3] [--cpus-servers 4-11] [--cpus-clients 12-14]
# Needs a build (BONBON_BUILD_DIR, build/ by default), PostgreSQL's server and wrk
# (scripts/setup installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
clients=200 seconds=15 processes=4 connections=16 rounds=2
cpus_db=0-3 cpus_servers=4-11 cpus_clients=12-14
usage() {
  sed -n '10,13p' "$0" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --clients) clients=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --processes) processes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --database-connections) connections=$2; shift 2 ;;
    --cpus-db) cpus_db=$2; shift 2 ;;
    --cpus-servers) cpus_servers=$2; shift 2 ;;
    --cpus-clients) cpus_clients=$2; shift 2 ;;
    *) usage ;;
  esac
done
command -v wrk >/dev/null || { echo "processes.sh: wrk is not installed (scripts/setup)" >&2; exit 1; }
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

server_cpus=()
for range in ${cpus_servers//,/ }; do
  if [[ $range == *-* ]]; then server_cpus+=($(seq "${range%-*}" "${range#*-}")); else server_cpus+=("$range"); fi
done

PG_SCRATCH_OPTIONS="-c fsync=on -c shared_buffers=512MB -c max_wal_size=4GB" \
  taskset -c "$cpus_db" scripts/pg-scratch start "$work/pg" >/dev/null
base=$(cat "$work/pg/url")
mkdir -p "$work/content/pomvale/map"
echo '[{"map_no":1,"url":"http://127.0.0.1/pomvale/map/map_1.zip","date":"2024-01-01 00:00:00"}]' \
  >"$work/content/pomvale/map/manifest.json"

# start NAME COUNT [DATABASE]: COUNT processes on the database, two cores each (SQLite in its data
# folder when none, on all the servers' cores); sets `ports`.
start() {
  local name=$1 count=$2 database=${3:-} i log cpus
  ports=""
  for ((i = 0; i < count; i++)); do
    mkdir -p "$work/$name/$i"
    log=$work/$name/$i/server.log
    if [ -z "$database" ]; then
      cpus=$cpus_servers
    else
      cpus=${server_cpus[$((2 * i % ${#server_cpus[@]}))]},${server_cpus[$(((2 * i + 1) % ${#server_cpus[@]}))]}
    fi
    BONBON_DATABASE=$database BONBON_APP_SECRET=$secret BONBON_STORE_KEY=load-store-key-0123456789 \
      taskset -c "$cpus" "$server" --port 0 --data "$work/$name/$i" --content "$work/content" \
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

# wrk_run NAME: one wrk per process, the clients shared out, all at once; writes NAME.wrk.json.
wrk_run() {
  local name=$1 port count i=0 wrk_pids=()
  count=$(echo "$ports" | tr ',' '\n' | wc -l)
  taskset -c "$cpus_clients" bench/server/wrk-requests.py --ports "$ports" --players "$clients" \
    --app-secret "$secret" --out "$work/$name.requests"
  for port in ${ports//,/ }; do
    local threads=$((3 / count)); [ "$threads" -ge 1 ] || threads=1
    taskset -c "$cpus_clients" wrk -t "$threads" -c $((clients / count)) -d "${seconds}s" --latency \
      -s bench/server/mix.lua "http://127.0.0.1:$port" -- "$work/$name.requests" \
      >"$work/$name.wrk.$i" 2>&1 &
    wrk_pids+=($!)
    i=$((i + 1))
  done
  wait "${wrk_pids[@]}"
  python3 - "$work" "$name" "$count" >"$work/$name.wrk.json" <<'PY'
import json, re, sys
work, name, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
units = {"us": 0.001, "ms": 1.0, "s": 1000.0}
total, p99, non2xx, socket = 0.0, 0.0, 0, 0
for i in range(count):
    text = open("%s/%s.wrk.%d" % (work, name, i)).read()
    total += float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
    m = re.search(r"^\s+99%\s+([\d.]+)(us|ms|s)\s*$", text, re.M)
    p99 = max(p99, float(m.group(1)) * units[m.group(2)])
    m = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
    non2xx += int(m.group(1)) if m else 0
    m = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", text)
    socket += sum(int(x) for x in m.groups()) if m else 0
print(json.dumps({"requestsPerSecond": total, "p99Ms": p99, "errors": non2xx + socket}))
PY
}

# run NAME COUNT [postgres]
run() {
  local name=$1 count=$2 database=""
  if [ "${3:-}" = postgres ]; then
    psql -q "$base" -c "DROP DATABASE IF EXISTS $name" -c "CREATE DATABASE $name" >/dev/null
    database=${base%/*}/$name
  fi
  start "$name" "$count" "$database"
  echo "== $name (round $round): $count process(es), $clients clients, ${seconds}s" >&2
  taskset -c "$cpus_clients" "$load" --clients "$clients" --seconds "$seconds" --port "$ports" \
    --app-secret "$secret" >"$work/$name.$round.json" || true
  wrk_run "$name"
  cp "$work/$name.wrk.json" "$work/$name.$round.wrk.json"
  stop_all
  python3 -c 'import json, sys; a = json.load(open(sys.argv[1])); b = json.load(open(sys.argv[2])); print("  bench_server %.0f req/s p99 %.2f ms errors %d; wrk %.0f req/s p99 %.2f ms errors %d" % (a["requestsPerSecond"], a["p99Ms"], a["errors"], b["requestsPerSecond"], b["p99Ms"], b["errors"]))' \
    "$work/$name.$round.json" "$work/$name.$round.wrk.json" >&2
}

for ((round = 1; round <= rounds; round++)); do
  if [ $((round % 2)) = 1 ]; then
    run sqlite 1; run postgres1 1 postgres; run "postgres$processes" "$processes" postgres
  else
    run "postgres$processes" "$processes" postgres; run postgres1 1 postgres; run sqlite 1
  fi
done

python3 - "$work" "$processes" "$rounds" <<'PY'
import json, sys, os
work, n, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = [("postgres1", "1 process on PostgreSQL"), ("postgres" + n, n + " processes on PostgreSQL"),
         ("sqlite", "1 SQLite process, same 8 cores")]
def mean(name, client, key):
    values = []
    for r in range(1, rounds + 1):
        path = os.path.join(work, "%s.%d.%s" % (name, r, "wrk.json" if client == "wrk" else "json"))
        values.append(json.load(open(path))[key])
    return max(values) if key != "requestsPerSecond" else sum(values) / len(values)
print("\n| set-up | bench_server req/s | p99 ms | errors | wrk req/s | p99 ms | non-2xx + socket errors |")
print("|---|---|---|---|---|---|---|")
for name, label in names:
    print("| %s | %.0f | %.2f | %d | %.0f | %.2f | %d |" % (
        label, mean(name, "own", "requestsPerSecond"), mean(name, "own", "p99Ms"),
        mean(name, "own", "errors"), mean(name, "wrk", "requestsPerSecond"),
        mean(name, "wrk", "p99Ms"), mean(name, "wrk", "errors")))
for client in ("own", "wrk"):
    top = mean("postgres" + n, client, "requestsPerSecond")
    print("\n%s: %s processes over 1 process on PostgreSQL %.2fx; over 1 SQLite process %.2fx" % (
        "bench_server" if client == "own" else "wrk", n,
        top / mean("postgres1", client, "requestsPerSecond"),
        top / mean("sqlite", client, "requestsPerSecond")))
print("(means over %d rounds; p99 and errors: the worst round; wrk's p99: the worst of its processes)" % rounds)
PY
