#!/usr/bin/env bash
# Whole-process measurements of the show on private 1920 x 1080 Xvfb screens, side by
# side with bare Qt windows (bare-window). Needs a Release build.
#
#   bench/show-bench.sh startup [RUNS]   time to map, CPU in the title phase, peak RSS
#   bench/show-bench.sh cycle            CPU over one whole cycle with code 4, against a
#                                        bare window moving one image (rectangles / whole)
#   bench/show-bench.sh ticks            spread of the flight ticks with songs playing (code 2)
#                                        into a private PulseAudio null sink
#   bench/show-bench.sh compare          everything side by side on one screen, one program at
#                                        a time, with xscreensaver hacks: a Markdown table
#                                        (about ten minutes; COMPARE_SECONDS, COMPARE_SHOW_SECONDS,
#                                        COMPARE_RUNS and COMPARE_MAP_RUNS change the sampling)
#
# CPU is the program plus its X server, every thread counted (cpu-clock), in ns.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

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
      stop "$pp"; stop "$xp"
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
  # One whole first cycle: title and intro (10 s), the nine first flights, the pause (5 s).
  local flights
  flights=$("$ticks" 1920 1080 2>/dev/null | awk '{s += $2} END {print s}')
  local seconds
  seconds=$(awk -v t="$flights" 'BEGIN {printf "%.1f", 15 + t / 64}')
  echo "one cycle at 1920 x 1080: $flights flight ticks, $seconds s"
  launch show 4 "$zentrova" /s;   local sp=$P_PID sx=$X_PID
  launch rects 4 "$bare" --move;  local rp=$P_PID rx=$X_PID
  launch full 4 "$bare" --full;   local fp=$P_PID fx=$X_PID
  local s0 sx0 r0 rx0 f0 fx0 t0
  local m0; m0=$(main_ns "$sp")
  s0=$(cpu_ns "$sp"); sx0=$(cpu_ns "$sx"); r0=$(cpu_ns "$rp"); rx0=$(cpu_ns "$rx"); f0=$(cpu_ns "$fp"); fx0=$(cpu_ns "$fx")
  t0=$(now_ns)
  sleep "$seconds"
  local t1; t1=$(now_ns)
  local pct='BEGIN {printf "%.2f", 100 * d / t}'
  echo "show (code 4)             cpu $(awk -v d=$(( $(cpu_ns "$sp") - s0 + $(cpu_ns "$sx") - sx0 )) -v t=$((t1 - t0)) "$pct") %"
  echo "  of which its UI thread        $(awk -v d=$(( $(main_ns "$sp") - m0 )) -v t=$((t1 - t0)) "$pct") %, X server $(awk -v d=$(( $(cpu_ns "$sx") - sx0 )) -v t=$((t1 - t0)) "$pct") %"
  echo "bare, rectangles repainted cpu $(awk -v d=$(( $(cpu_ns "$rp") - r0 + $(cpu_ns "$rx") - rx0 )) -v t=$((t1 - t0)) "$pct") %"
  echo "bare, whole window        cpu $(awk -v d=$(( $(cpu_ns "$fp") - f0 + $(cpu_ns "$fx") - fx0 )) -v t=$((t1 - t0)) "$pct") %"
}

ticks() {
  start_x ticks
  in_session ticks 2 "$build/bench/tick-regularity" 2>/dev/null
}

# ---- compare: every program in turn, alone on one shared screen ---------------------

hacks=(slidescreen noseguy attraction pacman greynetic)
hackdir=/usr/libexec/xscreensaver

need_hacks() {
  local h missing=0
  for h in "${hacks[@]}"; do [ -x "$hackdir/$h" ] || missing=1; done
  [ "$missing" = 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || { echo "the xscreensaver hacks are missing: apt-get install xscreensaver-data xscreensaver-data-extra" >&2; exit 1; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xscreensaver-data xscreensaver-data-extra >&2
}

# cpu_window PID SECONDS: CPU of PID and of the X server over SECONDS, in percent of one
# core; sets W_ALL (both), W_X (the X server alone) and W_SND (the sound server)
cpu_window() {
  local p0 x0 a0 t0 p1 x1 a1 t1
  p0=$(cpu_ns "$1"); x0=$(cpu_ns "$X_PID"); a0=$(cpu_ns "$PULSE_PID"); t0=$(now_ns)
  sleep "$2"
  p1=$(cpu_ns "$1"); x1=$(cpu_ns "$X_PID"); a1=$(cpu_ns "$PULSE_PID"); t1=$(now_ns)
  W_ALL=$(percent $((p1 - p0 + x1 - x0)) $((t1 - t0)))
  W_X=$(percent $((x1 - x0)) $((t1 - t0)))
  W_SND=$(percent $((a1 - a0)) $((t1 - t0)))
}

# map_ms NAME CODE FIRST CMD...: sets MAP_MS, the median time to map over a first run
# (FIRST ms) and map_runs - 1 more starts, each stopped as soon as it is mapped
map_ms() {
  local name=$1 code=$2 i; shift 2
  local times=("$1"); shift
  for ((i = 2; i <= map_runs; i++)); do
    run_on "$name-map$i" "$code" "$@"
    times+=("$P_MAPPED_MS")
    stop "$P_PID"
  done
  MAP_MS=$(printf '%s\n' "${times[@]}" | median | awk '{printf "%.1f", $1}')
}

row() { printf '| %s | %s | %s | %s | %s | %s |\n' "$@" >> "$work/rows.md"; }

# measure LABEL CODE CMD...: a program that settles at once, sampled after a second, RUNS times
# (default once): the median CPU and the largest peak;
# sets M_ALL and M_PEAK
measure() {
  local label=$1 code=$2 times=${RUNS:-1} r; shift 2
  local all=() x=() peak=() first=
  for ((r = 1; r <= times; r++)); do
    local name="p$((++serial))"
    run_on "$name" "$code" "$@"
    local pid=$P_PID
    [ -n "$first" ] || first=$P_MAPPED_MS
    sleep 1
    cpu_window "$pid" "$seconds"
    all+=("$W_ALL") x+=("$W_X") peak+=("$(mb "$(hwm_kb "$pid")")")
    stop "$pid"
    echo "  $label, run $r: $W_ALL % (X $W_X %), ${peak[-1]} MB" >&2
  done
  map_ms "p$serial" "$code" "$first" "$@"
  row "$label" "$(middle "${all[@]}")" "$(middle "${x[@]}")" "" "$(largest "${peak[@]}")" "$MAP_MS"
  M_ALL=$(middle "${all[@]}") M_PEAK=$(largest "${peak[@]}")
}

# The median and the largest of the values given as arguments.
middle() { printf '%s\n' "$@" | median | awk '{printf "%.2f", $1}'; }
largest() { printf '%s\n' "$@" | sort -g | tail -n1; }

# measure_show CODE WHAT: RUNS runs of the show (default once), each: its title phase (1 to 4.5 s after the
# window maps; the title lasts 5 s from the load), then its flights (from 11 s on);
# sets S_ALL (the median) and S_PEAK (the largest) for the flights
measure_show() {
  local code=$1 what=$2 times=${RUNS:-1} r
  local title=() title_x=() title_snd=() title_peak=() flights=() flights_x=() snd=() peak=() first=
  for ((r = 1; r <= times; r++)); do
    local name="p$((++serial))"
    run_on "$name" "$code" "$zentrova" /s
    local pid=$P_PID t0; t0=$(now_ns)
    [ -n "$first" ] || first=$P_MAPPED_MS
    sleep 1
    cpu_window "$pid" 3.5
    title+=("$W_ALL") title_x+=("$W_X") title_snd+=("$W_SND") title_peak+=("$(mb "$(hwm_kb "$pid")")")
    sleep "$(awk -v t="$(( $(now_ns) - t0 ))" 'BEGIN {printf "%.3f", 11 - t / 1e9}')"
    cpu_window "$pid" "$show_seconds"
    flights+=("$W_ALL") flights_x+=("$W_X") snd+=("$W_SND") peak+=("$(mb "$(hwm_kb "$pid")")")
    stop "$pid"
    echo "  show code $code, run $r: title ${title[-1]} %, flights ${flights[-1]} % (X $W_X %, sound server $W_SND %), ${peak[-1]} MB" >&2
  done
  map_ms "p$serial" "$code" "$first" "$zentrova" /s
  row "show, title phase (code $code)" "$(middle "${title[@]}")" "$(middle "${title_x[@]}")" "$(middle "${title_snd[@]}")" \
    "$(largest "${title_peak[@]}")" "$MAP_MS"
  row "show, flights, $what (code $code)" "$(middle "${flights[@]}")" "$(middle "${flights_x[@]}")" "$(middle "${snd[@]}")" \
    "$(largest "${peak[@]}")" "$MAP_MS"
  S_ALL=$(middle "${flights[@]}") S_PEAK=$(largest "${peak[@]}")
}

compare() {
  need_build "$build/bench/tick-regularity" "$build/bench/song_service"
  need_hacks
  seconds=${COMPARE_SECONDS:-15}
  show_seconds=${COMPARE_SHOW_SECONDS:-30}
  map_runs=${COMPARE_MAP_RUNS:-5}
  cpu_runs=${COMPARE_RUNS:-3}
  serial=0
  start_x compare
  : > "$work/rows.md"
  echo "measuring on $X_DISPLAY (1920 x 1080), one program at a time" >&2
  RUNS=$cpu_runs measure_show 4 "music off"; local off=$S_ALL off_peak=$S_PEAK
  RUNS=$cpu_runs measure_show 2 "music on"; local on=$S_ALL on_peak=$S_PEAK
  measure "bare Qt window, still" 4 "$bare"; local still_peak=$M_PEAK
  RUNS=$cpu_runs measure "bare Qt window, moving one image (rectangles)" 4 "$bare" --move; local moving=$M_ALL
  local h
  for h in "${hacks[@]}"; do
    measure "xscreensaver $h -window" 4 "$hackdir/$h" -window -geometry 1920x1080+0+0
  done

  echo "  tick regularity (about 75 s) ..." >&2
  local regular; regular=$(in_session regular 2 "$build/bench/tick-regularity" 2>/dev/null || true)
  echo "  song changes ..." >&2
  local songs; songs=$(cd "$build/bin" && { "$build/bench/song_service" --changes ZV1.mid ZV2.mid ZV3.mid ZV4.mid 2>/dev/null || true; })
  stop "$X_PID"

  echo "| program (1920 x 1080, alone on one Xvfb screen) | CPU, % of one core: program + X server | of which X server | sound server (not counted) | peak resident MB | exec to mapped, ms (median of $map_runs) |"
  echo "|---|---:|---:|---:|---:|---:|"
  cat "$work/rows.md"
  echo
  echo "CPU over ${show_seconds} s of flights from 11 s after the show's window mapped (title phase: 1 to 4.5 s); over ${seconds} s from 1 s after mapping for the others. The shows and the moving bare window: the median of ${cpu_runs} runs (peak memory: the largest); the others: one run."
  echo "The hacks run with their default settings as \`-window -geometry 1920x1080+0+0\`: a window of the whole screen (there is no window manager)."
  echo
  echo "| song service and flight ticks (code 2, songs into a null sink) | |"
  echo "|---|---|"
  printf '| song change, open + play: median / worst of %s (first open of the process included) | %s |\n' \
    "$(sed -n 's/^open+play: .*(\([0-9]*\),.*/\1/p' <<< "$songs")" \
    "$(sed -n 's/^open+play: median \([0-9.]*\) ms, worst \([0-9.]*\) ms.*/\1 ms \/ \2 ms/p' <<< "$songs")"
  printf '| song change, close: median / worst | %s |\n' \
    "$(sed -n 's/^close: *median \([0-9.]*\) ms, worst \([0-9.]*\) ms.*/\1 ms \/ \2 ms/p' <<< "$songs")"
  printf '| interval between flight ticks, song playing: median / 99th percentile / worst (%s ticks) | %s |\n' \
    "$(sed -n 's/^flight ticks \([0-9]*\),.*/\1/p' <<< "$regular")" \
    "$(sed -n 's/.*median \([0-9.]*\), p99 \([0-9.]*\), max \([0-9.]*\),.*/\1 ms \/ \2 ms \/ \3 ms/p' <<< "$regular")"
  printf '| interval across each of the three song changes | %s |\n' \
    "$(sed -n 's/^interval across a song change: \([0-9.]*\) ms/\1 ms/p' <<< "$regular" | paste -sd, - | sed 's/,/, /g')"
  echo
  awk -v off="$off" -v mv="$moving" -v on="$on" -v p4="$off_peak" -v p2="$on_peak" -v still="$still_peak" 'BEGIN {
    printf "Targets:\n"
    printf "- flights with music off within 1.3 times the moving bare window: %.2f times, %s\n", off / mv, off <= 1.3 * mv ? "met" : "missed"
    printf "- flights with music on under 5 %% of one core: %s %%, %s\n", on, on < 5 ? "met" : "missed"
    printf "- peak memory within the still bare window'"'"'s %.1f MB + 15 MB: music off %.1f MB, %s; music on %.1f MB, %s\n", still,
      p4, p4 <= still + 15 ? "met" : "missed", p2, p2 <= still + 15 ? "met" : "missed"
  }'
}

case "${1:-}" in
  startup | cycle | ticks | compare) ;;
  *) echo "usage: $0 startup [RUNS] | cycle | ticks | compare" >&2; exit 2 ;;
esac
need_build
start_pulse
case "$1" in
  startup) startup "${2:-5}" ;;
  cycle) cycle ;;
  ticks) ticks ;;
  compare) compare ;;
esac
