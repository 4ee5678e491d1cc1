#!/usr/bin/env bash
# A trial deployment on this machine: a throw-away PostgreSQL (commits flushed to disk), N
# bonbon-server processes sharing it, and nginx in front of them, with a health watcher that
# takes a process out of nginx's list while it answers but is not ready, and back once it is.
#   deploy/trial.sh start DIR [--processes 4] [--port PORT] [--content DIR] [--threads N]
#                             [--database-connections N] [--cpus LIST]
#       starts everything; prints nginx's address; DIR keeps the logs, pids and settings
#       (DIR/env: the secret and store key the processes share). --cpus pins the processes, two
#       cores each, to the CPUs of LIST in turn (taskset list, e.g. 4-11).
#   deploy/trial.sh stop DIR      stops nginx, the watcher, the processes and the database
# Needs a build (BONBON_BUILD_DIR, build/ by default), nginx and PostgreSQL's server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
  sed -n '2,11p' "$0" >&2
  exit 2
fi
shift 2
# nginx and the watcher run from other folders: DIR is used by its full path.
if [ "$command" = start ]; then mkdir -p "$dir"; fi
if [ -d "$dir" ]; then dir=$(cd "$dir" && pwd); fi
build=${BONBON_BUILD_DIR:-$root/build}
server=$build/server/bonbon-server

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The state of a process: "ready" when /readyz answers 200 (on a server without /readyz, a 404,
# when a request that reads the database does), "silent" when it does not answer at all, and
# "unready" when it answers anything else.
state() {
  local code
  code=$(curl -s -o /dev/null -m 2 -w '%{http_code}' "http://127.0.0.1:$1/readyz" || true)
  if [ "$code" = 404 ]; then
    code=$(curl -s -o /dev/null -m 2 -w '%{http_code}' \
      "http://127.0.0.1:$1/api/v1/app/purchase/items?user_id=" || true)
  fi
  case "$code" in
    200) echo ready ;;
    000) echo silent ;;
    *) echo unready ;;
  esac
}

# nginx's list of the processes. A process that answers but is not ready (its database is out of
# reach) is marked down. One that does not answer at all stays: nginx itself finds a refused
# connection at once, passes the request on where that is safe, and leaves the process out for
# fail_timeout; a reload for it would close every client's idle keep-alive connection for
# nothing.
write_upstreams() {
  local port
  for port in $(cat "$dir/ports"); do
    if [ "$(state "$port")" = unready ]; then
      echo "server 127.0.0.1:$port down;"
    else
      echo "server 127.0.0.1:$port max_fails=1 fail_timeout=10s;"
    fi
  done
}

# Runs until stopped: every half second the list is written again, and nginx reloaded when it
# changed.
watch() {
  local list
  while true; do
    list=$(write_upstreams)
    if [ "$list" != "$(cat "$dir/nginx/upstreams.conf")" ]; then
      echo "$list" >"$dir/nginx/upstreams.conf"
      nginx -p "$dir/nginx/" -c "$dir/nginx/nginx.conf" -e stderr -s reload 2>>"$dir/watch.log" || true
      echo "$(date +%T.%N) $(echo "$list" | tr '\n' ' ')" >>"$dir/watch.log"
    fi
    sleep 0.5
  done
}

stop() {
  [ -d "$dir" ] || return 0
  if [ -f "$dir/watch.pid" ]; then kill "$(cat "$dir/watch.pid")" 2>/dev/null || true; fi
  if [ -f "$dir/nginx/nginx.pid" ]; then
    nginx -p "$dir/nginx/" -c "$dir/nginx/nginx.conf" -e stderr -s quit 2>/dev/null || true
  fi
  if [ -f "$dir/pids" ]; then
    for pid in $(cat "$dir/pids"); do kill "$pid" 2>/dev/null || true; done
    for pid in $(cat "$dir/pids"); do
      while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    done
  fi
  "$root/scripts/pg-scratch" stop "$dir/pg" >/dev/null 2>&1 || true
  rm -f "$dir/pids" "$dir/watch.pid"
}

case "$command" in
  start) ;;
  stop) stop; exit 0 ;;
  watch) watch; exit 0 ;;
  *) sed -n '2,11p' "$0" >&2; exit 2 ;;
esac

processes=4 port="" content="$root/content" threads=512 connections=16 cpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --processes) processes=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --content) content=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --database-connections) connections=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
done
command -v nginx >/dev/null || { echo "trial: nginx is not installed (scripts/setup)" >&2; exit 1; }
[ -x "$server" ] || { echo "trial: no $server (build first)" >&2; exit 1; }
stop
mkdir -p "$dir/nginx/logs" "$dir/nginx/temp"
trap 'stop' ERR

PG_SCRATCH_OPTIONS="-c fsync=on ${PG_SCRATCH_OPTIONS:-}" "$root/scripts/pg-scratch" start "$dir/pg" >/dev/null
database=$(cat "$dir/pg/url")
# One secret and one store key for every process: a receipt one signs, every one checks.
if [ ! -f "$dir/env" ]; then
  (umask 077; {
    echo "BONBON_APP_SECRET=${BONBON_APP_SECRET:-$(openssl rand -hex 16)}"
    echo "BONBON_STORE_KEY=${BONBON_STORE_KEY:-$(openssl rand -hex 32)}"
  } >"$dir/env")
fi
set -a; . "$dir/env"; set +a
export BONBON_DATABASE=$database

cpu_list=()
if [ -n "$cpus" ]; then
  for range in ${cpus//,/ }; do
    if [[ $range == *-* ]]; then cpu_list+=($(seq "${range%-*}" "${range#*-}")); else cpu_list+=("$range"); fi
  done
fi
: >"$dir/pids"
: >"$dir/ports"
for ((i = 0; i < processes; i++)); do
  log=$dir/server-$i.log
  mkdir -p "$dir/server-$i"
  pin=()
  if [ ${#cpu_list[@]} -gt 0 ]; then
    pin=(taskset -c "${cpu_list[$((2 * i % ${#cpu_list[@]}))]},${cpu_list[$(((2 * i + 1) % ${#cpu_list[@]}))]}")
  fi
  "${pin[@]}" "$server" --port 0 --data "$dir/server-$i" --content "$content" --threads "$threads" \
    --database-connections "$connections" --quiet 2>"$log" </dev/null &
  echo $! >>"$dir/pids"
  for _ in $(seq 300); do grep -q "serving http://127.0.0.1:[0-9]*/" "$log" && break; sleep 0.05; done
  p=$(sed -n 's/.*serving http:\/\/127.0.0.1:\([0-9]*\)\/.*/\1/p' "$log")
  [ -n "$p" ] || { echo "trial: process $i did not start:" >&2; cat "$log" >&2; exit 1; }
  echo "$p" >>"$dir/ports"
done

cp "$here/nginx.conf" "$dir/nginx/nginx.conf"
port=${port:-$(free_port)}
echo "listen 127.0.0.1:$port;" >"$dir/nginx/listen.conf"
write_upstreams >"$dir/nginx/upstreams.conf"
nginx -p "$dir/nginx/" -c "$dir/nginx/nginx.conf" -e stderr
setsid "$0" watch "$dir" </dev/null >/dev/null 2>&1 &
echo $! >"$dir/watch.pid"
echo "$port" >"$dir/port"
echo "trial: nginx on http://127.0.0.1:$port/ in front of $processes processes (ports $(tr '\n' ' ' <"$dir/ports")); stop with deploy/trial.sh stop $dir"
