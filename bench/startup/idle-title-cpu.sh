#!/usr/bin/env bash
# The CPU share of the game left on its title screen, in a real window: starts build/game/bonbon
# (no server needed: the title waits for the player), lets the title settle, then reads the
# process's user and system time from /proc/PID/stat over a measuring window. Twice: a first
# launch (the language prompt over the title) and a returning player's plain title.
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/startup/idle-title-cpu.sh [SECONDS] [BUILD_DIR]
# Prints the share of one core the title used, and beside it, as a yardstick from the same run,
# the share of a process that only sleeps in 1/60 s steps (what any program woken 60 times a
# second costs here). BONBON_IDLE_SIZE=WIDTHxHEIGHT sets the window's size.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
build_dir=${2:-build}
settle=4

if [ -z "${DISPLAY:-}" ]; then
  echo "idle-title-cpu: no display; run under xvfb-run" >&2
  exit 2
fi
data=$(mktemp -d)
game=
trap '[ -n "$game" ] && kill "$game" 2>/dev/null; rm -rf "$data"' EXIT

ticks=$(getconf CLK_TCK)
# Clock ticks of user plus system time of the process (fields 14 and 15 of its stat line; the
# name in field 2 may hold spaces, so count from after its closing parenthesis).
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat")
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}

# share PID: the CPU share of PID over the measuring window, in percent of one core.
share() {
  local before after start end
  before=$(cpu_ticks "$1")
  start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$1")
  end=$(date +%s.%N)
  awk -v t=$(( after - before )) -v hz="$ticks" -v s="$start" -v e="$end" \
    'BEGIN { printf "%.1f", 100 * t / hz / (e - s) }'
}

# measure_title LABEL: starts the game on $data, measures its idle title and stops it.
measure_title() {
  BONBON_AUDIO=silent "$build_dir/game/bonbon" --data "$data" ${BONBON_IDLE_SIZE:+--size "$BONBON_IDLE_SIZE"} \
    >"$data/game.log" 2>&1 &
  game=$!
  sleep "$settle"
  if ! kill -0 "$game" 2>/dev/null; then
    echo "idle-title-cpu: the game ended early; its log:" >&2
    cat "$data/game.log" >&2
    exit 1
  fi
  echo "idle title, $1: $(share "$game")% of a core over ${seconds} s"
  kill "$game"
  wait "$game" 2>/dev/null || true
}

measure_title "first launch (language prompt)"
# A player who chose a language and agreed to the terms before.
"$build_dir/tools/bonbon-tool" save set --dir "$data" user_language 0 >/dev/null
"$build_dir/tools/bonbon-tool" save set --dir "$data" already_agree_rule 1 >/dev/null
measure_title "returning player"

python3 -c 'import time
while True: time.sleep(1 / 60)' &
yardstick=$!
echo "yardstick, a process woken 60 times a second: $(share "$yardstick")% of a core"
kill "$yardstick"
