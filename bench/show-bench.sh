#!/usr/bin/env bash
# Whole-process measurements of the show on private 1920 x 1080 Xvfb screens, side by
# side with bare Qt windows (bare-window). Needs a Release build.
#
#   bench/show-bench.sh startup [RUNS]   time to map, CPU in the title phase, peak RSS
#   bench/show-bench.sh cycle [CODE]     CPU over one whole cycle with a settings code (4, music
#                                        off, unless given), against a bare window moving one
#                                        image (rectangles / whole), and the show's threads
#   bench/show-bench.sh ticks            spread of the flight ticks with songs playing (code 2)
#                                        into a private PulseAudio null sink
#
# CPU is the program plus its own X server, from /proc/PID/task/*/schedstat (ns); over a
# whole cycle, whose sound threads come and go, from /proc/PID/stat.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZENTROVA_BUILD_DIR:-$root/build}"
zentrova="$build/bin/zentrova"
bare="$build/bench/bare-window"
watch="$build/bench/map-watch"
ticks="$build/bench/flight-ticks"
work="$(mktemp -d)"
pids=()
cleanup() {
  # Programs before their X servers.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cpu_ns() { # all threads of a process
  local sum=0 f
  for f in /proc/"$1"/task/*/schedstat; do
    read -r t _ < "$f" 2>/dev/null || continue
    sum=$((sum + t))
  done
  echo "$sum"
}
proc_ns() { # the whole process, threads that have ended included (10 ms steps)
  awk -v hz="$(getconf CLK_TCK)" '{sub(/^.*\) /, ""); printf "%.0f\n", ($12 + $13) * 1e9 / hz}' /proc/"$1"/stat
}
main_ns() { local t; read -r t _ < /proc/"$1"/task/"$1"/schedstat; echo "$t"; } # the UI thread alone
hwm_kb() { awk '/^VmHWM/ {print $2}' /proc/"$1"/status; }
now_ns() { date +%s%N; }

# A private PulseAudio server with a null sink, so that songs really play; sets PULSE.
start_pulse() {
  local pa="$work/pulse"
  mkdir -p "$pa/home" "$pa/run"
  printf 'load-module module-null-sink sink_name=null\nset-default-sink null\nload-module module-native-protocol-unix socket=%s auth-anonymous=1\n' \
    "$pa/native" > "$pa/default.pa"
  HOME="$pa/home" XDG_RUNTIME_DIR="$pa/run" pulseaudio -n -F "$pa/default.pa" --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes >/dev/null 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do [ -S "$pa/native" ] && break; sleep 0.05; done
  PULSE="unix:$pa/native"
  # A listener with a short latency, as a sound card: an idle null sink sleeps up to
  # two seconds and would stall each new stream that long.
  PULSE_SERVER="$PULSE" parec -d null.monitor --latency-msec=20 >/dev/null 2>&1 &
  pids+=("$!")
}

# start_x NAME: a private 1920 x 1080 screen; sets X_PID and X_DISPLAY
start_x() {
  local fdfile="$work/$1.display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  X_PID=$!
  pids+=("$X_PID")
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.02; done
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

# launch NAME CODE CMD...: starts CMD through map-watch on a fresh screen;
# sets P_PID, P_MAPPED_MS, X_PID
launch() {
  local name=$1 code=$2; shift 2
  start_x "$name"
  local h; h=$(home_for "$name" "$code")
  # From the songs' folder, so that they are found by their bare names.
  (cd "$build/bin" && env -i PATH=/usr/bin:/bin HOME="$h" XDG_CONFIG_HOME="$h/.config" XDG_RUNTIME_DIR="$h/run" \
      LANG=C.UTF-8 DISPLAY="$X_DISPLAY" QT_QPA_PLATFORM=xcb PULSE_SERVER="$PULSE" \
      "$watch" "$@" > "$work/$name.watch" 2>/dev/null)
  P_PID=$(awk '/^pid/ {print $2}' "$work/$name.watch")
  P_MAPPED_MS=$(awk '/^mapped_ms/ {print $2}' "$work/$name.watch")
  pids+=("$P_PID")
}

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else printf "%.3f\n", (a[NR/2]+a[NR/2+1])/2}'; }

startup() {
  local runs=${1:-5}
  # bare-fs: the bare window with the synthesizer's libraries loaded as the program loads them
  local fluidsynth
  fluidsynth=$(ldd "$zentrova" | awk '/libfluidsynth/ {print $3}')
  printf '%-7s %4s %10s %12s %10s\n' subject run map_ms cpu_percent peak_MB
  for i in $(seq "$runs"); do
    for subject in show bare bare-fs; do
      case $subject in
        show) launch "$subject-$i" 3 "$zentrova" /s ;;
        bare) launch "$subject-$i" 3 "$bare" ;;
        bare-fs) launch "$subject-$i" 3 env LD_PRELOAD="$fluidsynth" "$bare" ;;
      esac
      local pp=$P_PID xp=$X_PID ms=$P_MAPPED_MS
      sleep 1
      local a0 x0 t0 a1 x1 t1
      a0=$(cpu_ns "$pp"); x0=$(cpu_ns "$xp"); t0=$(now_ns)
      sleep 3.5 # still the title phase: it lasts 5 s from the load
      a1=$(cpu_ns "$pp"); x1=$(cpu_ns "$xp"); t1=$(now_ns)
      local cpu mb
      cpu=$(awk -v d=$(( (a1 - a0) + (x1 - x0) )) -v t=$((t1 - t0)) 'BEGIN {printf "%.4f", 100 * d / t}')
      mb=$(awk -v k="$(hwm_kb "$pp")" 'BEGIN {printf "%.1f", k / 1024}')
      printf '%-7s %4s %10s %12s %10s\n' "$subject" "$i" "$ms" "$cpu" "$mb" | tee -a "$work/startup.txt"
      kill "$pp" "$xp" 2>/dev/null || true
      wait "$xp" 2>/dev/null || true
    done
  done
  for subject in show bare bare-fs; do
    printf '%-7s median: map %s ms, cpu %s %%, peak %s MB\n' "$subject" \
      "$(awk -v s=$subject '$1==s {print $3}' "$work/startup.txt" | median)" \
      "$(awk -v s=$subject '$1==s {print $4}' "$work/startup.txt" | median)" \
      "$(awk -v s=$subject '$1==s {print $5}' "$work/startup.txt" | median)"
  done
}

cycle() {
  local code=${1:-4}
  # One whole first cycle: title and intro (10 s), the nine first flights, the pause (5 s).
  local flights
  flights=$("$ticks" 1920 1080 | awk '{s += $2} END {print s}')
  local seconds
  seconds=$(awk -v t="$flights" 'BEGIN {printf "%.1f", 15 + t / 64}')
  echo "one cycle at 1920 x 1080: $flights flight ticks, $seconds s"
  launch show "$code" "$zentrova" /s;   local sp=$P_PID sx=$X_PID
  launch rects 4 "$bare" --move;  local rp=$P_PID rx=$X_PID
  launch full 4 "$bare" --full;   local fp=$P_PID fx=$X_PID
  local s0 sx0 r0 rx0 f0 fx0 t0
  local m0; m0=$(main_ns $sp)
  s0=$(proc_ns $sp); sx0=$(cpu_ns $sx); r0=$(proc_ns $rp); rx0=$(cpu_ns $rx); f0=$(proc_ns $fp); fx0=$(cpu_ns $fx)
  t0=$(now_ns)
  sleep "$seconds"
  local t1; t1=$(now_ns)
  local pct='BEGIN {printf "%.2f", 100 * d / t}'
  echo "show (code $code)             cpu $(awk -v d=$(( $(proc_ns $sp) - s0 + $(cpu_ns $sx) - sx0 )) -v t=$((t1 - t0)) "$pct") %"
  echo "  of which its UI thread        $(awk -v d=$(( $(main_ns $sp) - m0 )) -v t=$((t1 - t0)) "$pct") %, X server $(awk -v d=$(( $(cpu_ns $sx) - sx0 )) -v t=$((t1 - t0)) "$pct") %"
  echo "bare, rectangles repainted cpu $(awk -v d=$(( $(proc_ns $rp) - r0 + $(cpu_ns $rx) - rx0 )) -v t=$((t1 - t0)) "$pct") %"
  echo "bare, whole window        cpu $(awk -v d=$(( $(proc_ns $fp) - f0 + $(cpu_ns $fx) - fx0 )) -v t=$((t1 - t0)) "$pct") %"
  # Which threads the show has at the end, by name (the synthesizer's own, the sound
  # server client's, ...), with their CPU over their lives; ended threads are not listed.
  echo "threads of the show at the end (count, name, seconds of CPU since start):"
  local f
  for f in /proc/"$sp"/task/*; do
    printf '%s %s\n' "$(cat "$f/comm" 2>/dev/null)" "$(awk '{print $1}' "$f/schedstat" 2>/dev/null)"
  done | awk 'NF == 2' | awk '{n[$1]++; t[$1] += $2} END {for (k in n) printf "  %2d %-16s %.2f\n", n[k], k, t[k] / 1e9}' | sort -k3 -rn
}

ticks() {
  start_x ticks
  local h; h=$(home_for ticks 2)
  (cd "$build/bin" && env -i PATH=/usr/bin:/bin HOME="$h" XDG_CONFIG_HOME="$h/.config" XDG_RUNTIME_DIR="$h/run" \
      LANG=C.UTF-8 DISPLAY="$X_DISPLAY" QT_QPA_PLATFORM=xcb PULSE_SERVER="$PULSE" \
      "$build/bench/tick-regularity" 2>/dev/null)
}

start_pulse
case "${1:-}" in
  startup) startup "${2:-5}" ;;
  cycle) cycle "${2:-4}" ;;
  ticks) ticks ;;
  *) echo "usage: $0 startup [RUNS] | cycle [CODE] | ticks" >&2; exit 2 ;;
esac
