# Shared by the measuring scripts (sourced, not run): private X and sound servers,
# programs started through map-watch, and what /proc says about them. Everything
# started is stopped on exit, programs before their servers.
# shellcheck shell=bash disable=SC2034

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZENTROVA_BUILD_DIR:-$root/build}"
zentrova="$build/bin/zentrova"
bare="$build/bench/bare-window"
watch="$build/bench/map-watch"
ticks="$build/bench/flight-ticks"
cpuclock="$build/bench/cpu-clock"
work="$(mktemp -d)"
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do gone "${pids[i]}"; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

need_build() {
  local f
  for f in "$zentrova" "$bare" "$watch" "$ticks" "$cpuclock" "$build/bench/private-pulse" "$@"; do
    [ -x "$f" ] || { echo "missing $f: build the project first (Release)" >&2; exit 1; }
  done
}

cpu_ns() { "$cpuclock" "$1" || true; } # all threads of a process, ended ones included
main_ns() { local t; read -r t _ < /proc/"$1"/task/"$1"/schedstat; echo "$t"; } # the UI thread alone
hwm_kb() { awk '/^VmHWM/ {print $2}' /proc/"$1"/status 2>/dev/null; }
rss_kb() { awk '/^VmRSS/ {print $2}' /proc/"$1"/status 2>/dev/null; }
now_ns() { date +%s%N; }
uptime_s() { local u; read -r u _ < /proc/uptime; echo "$u"; }

alive() { # running, not a zombie
  local s
  s=$(sed 's/.*) //' /proc/"$1"/stat 2>/dev/null) || return 1
  [ -n "$s" ] && [ "${s%% *}" != Z ]
}
# gone PID: waits up to 3 s for a process (not necessarily our child) to end, then kills it
gone() {
  local _
  for _ in $(seq 60); do alive "$1" || return 0; sleep 0.05; done
  kill -9 "$1" 2>/dev/null || true
  sleep 0.1
}
# stop PID: ends a process we started and forgets it, so that cleanup never signals a reused id
stop() {
  local i
  kill "$1" 2>/dev/null || true
  gone "$1"
  for i in "${!pids[@]}"; do [ "${pids[i]}" = "$1" ] && unset 'pids[i]'; done
  pids=("${pids[@]}")
}

# The tests' private PulseAudio server with a null sink, so that songs really play; sets
# PULSE and PULSE_PID (the server itself, for its CPU).
start_pulse() {
  "$build/bench/private-pulse" > "$work/pulse.txt" &
  pids+=("$!")
  local _
  for _ in $(seq 200); do [ -n "$(value pid "$work/pulse.txt")" ] && break; sleep 0.05; done
  PULSE=$(value server "$work/pulse.txt")
  PULSE_PID=$(value pid "$work/pulse.txt")
  [ -n "$PULSE_PID" ] || { echo "the private sound server did not start" >&2; exit 1; }
}

# sink_latency_ms: the configured latency of the private server's null sink, in ms (the
# buffer the streams playing into it asked for; the server wakes about that often)
sink_latency_ms() {
  PULSE_SERVER="$PULSE" pactl list sinks 2>/dev/null |
    awk '/configured [0-9]+ usec/ {for (i = 1; i < NF; i++) if ($i == "configured") {printf "%.1f\n", $(i + 1) / 1000; exit}}'
}

# start_x NAME: a private 1920 x 1080 screen; sets X_PID and X_DISPLAY
start_x() {
  local fdfile="$work/$1.display" _
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  X_PID=$!
  pids+=("$X_PID")
  for _ in $(seq 250); do [ -s "$fdfile" ] && break; sleep 0.02; done
  X_DISPLAY=":$(head -n1 "$fdfile")"
}

# home_for NAME CODE: a private home with a settings code; prints its path
home_for() {
  local h="$work/home-$1"
  mkdir -p "$h/.config/zentrova" "$h/run"
  chmod 700 "$h/run"
  printf '%s\r\n' "$2" > "$h/.config/zentrova/Zentrova.ini"
  echo "$h"
}

# in_session NAME CODE CMD...: runs CMD in a clean environment on X_DISPLAY with a
# private home, from the songs' folder so that they are found by their bare names
in_session() {
  local name=$1 code=$2; shift 2
  local h; h=$(home_for "$name" "$code")
  (cd "$build/bin" && env -i PATH=/usr/bin:/bin HOME="$h" XDG_CONFIG_HOME="$h/.config" XDG_RUNTIME_DIR="$h/run" \
      LANG=C.UTF-8 DISPLAY="$X_DISPLAY" QT_QPA_PLATFORM=xcb PULSE_SERVER="$PULSE" "$@")
}

# value KEY [FILE]: the value of the first "KEY=value" line (the measuring tools print
# their figures so); empty when there is none
value() { awk -v k="$1" 'index($0, k "=") == 1 {print substr($0, length(k) + 2); exit}' "${2:--}"; }

# run_on NAME CODE [--any-size] CMD...: starts CMD through map-watch on the screen X_DISPLAY;
# sets P_PID and P_MAPPED_MS (-1: never mapped)
run_on() {
  local name=$1 code=$2; shift 2
  in_session "$name" "$code" "$watch" "$@" > "$work/$name.watch" 2>/dev/null || true
  P_PID=$(value pid "$work/$name.watch")
  P_MAPPED_MS=$(value mapped_ms "$work/$name.watch")
  pids+=("$P_PID")
}

# launch NAME CODE CMD...: run_on on a fresh screen of its own; also sets X_PID
launch() {
  start_x "$1"
  run_on "$@"
}

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else printf "%.3f\n", (a[NR/2]+a[NR/2+1])/2}'; }
percent() { awk -v d="$1" -v t="$2" 'BEGIN {printf "%.2f", 100 * d / t}'; } # ns of CPU over ns of time
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

# One whole cycle at WIDTH x HEIGHT in ticks of the 64 Hz clock: title and intro
# (320 each), the flights, the pause (320). Prints "first later".
cycle_ticks() {
  local out; out=$("$ticks" "$1" "$2" 2>/dev/null)
  echo "$(value cycle_first_ticks <<< "$out") $(value cycle_later_ticks <<< "$out")"
}
