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
#                                        a time, with xscreensaver hacks and plain sound players:
#                                        a Markdown table (about fifteen minutes; COMPARE_SECONDS,
#                                        COMPARE_SHOW_SECONDS, COMPARE_RUNS and COMPARE_MAP_RUNS
#                                        change the sampling). Needs scripts/setup --bench; as
#                                        root it also measures the show with each soundfont.
#
# CPU is every thread counted (cpu-clock): in compare the program, its X server and the sound
# server; in startup and cycle, which play no music, the program and its X server.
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
  flights=$(( $(cycle_ticks 1920 1080 | awk '{print $1}') - 960 ))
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
  in_session ticks 2 "$build/bench/tick-regularity"
}

# ---- compare: every program in turn, alone on one shared screen ---------------------

hacks=(slidescreen noseguy attraction pacman greynetic)
hackdir=/usr/libexec/xscreensaver
default_font=/usr/share/sounds/sf2/default-GM.sf2
fonts=(TimGM6mb=/usr/share/sounds/sf2/TimGM6mb.sf2 "FluidR3=$build/bench-fonts/FluidR3_GM.sf2")

# What scripts/setup --bench puts in place; the bench installs nothing itself.
need_bench_setup() {
  local h f missing=()
  for f in sox pactl pacat paplay; do command -v "$f" >/dev/null || missing+=("$f"); done
  for h in "${hacks[@]}"; do [ -x "$hackdir/$h" ] || missing+=("$hackdir/$h"); done
  if [ "$(id -u)" -eq 0 ]; then
    for f in "${fonts[@]}"; do [ -s "${f#*=}" ] || missing+=("${f#*=}"); done
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "missing: ${missing[*]}" >&2
  echo "run scripts/setup --bench first (it installs the xscreensaver hacks and fetches the fonts)" >&2
  exit 1
}

# cpu_window PID SECONDS: CPU over SECONDS in percent of one core: of PID (W_PROG), of the
# X server (W_X), of the sound server (W_SND) and of the three together (W_ALL)
cpu_window() {
  local p0 x0 a0 t0 p1 x1 a1 t1
  p0=$(cpu_ns "$1"); x0=$(cpu_ns "$X_PID"); a0=$(cpu_ns "$PULSE_PID"); t0=$(now_ns)
  sleep "$2"
  p1=$(cpu_ns "$1"); x1=$(cpu_ns "$X_PID"); a1=$(cpu_ns "$PULSE_PID"); t1=$(now_ns)
  W_PROG=$(percent $((p1 - p0)) $((t1 - t0)))
  W_X=$(percent $((x1 - x0)) $((t1 - t0)))
  W_SND=$(percent $((a1 - a0)) $((t1 - t0)))
  W_ALL=$(percent $((p1 - p0 + x1 - x0 + a1 - a0)) $((t1 - t0)))
}

# The figures of a row, run by run: forget starts a row, keep PID [sound] adds the last
# cpu_window and PID's peak memory (and, for a program that plays sound, the sink's
# configured latency, read after the window so that pactl's own work is not counted).
forget() { k_all=() k_prog=() k_x=() k_snd=() k_lat=() k_peak=(); }
keep() {
  k_all+=("$W_ALL") k_prog+=("$W_PROG") k_x+=("$W_X") k_snd+=("$W_SND")
  k_peak+=("$(mb "$(hwm_kb "$1")")")
  if [ "${2:-}" = sound ]; then k_lat+=("$(sink_latency_ms)"); fi
}
# kept LABEL MAP: the row of what was kept: the medians and the largest peak; sets K_ALL,
# K_SND, K_LAT (the medians) and K_PEAK
kept() {
  K_ALL=$(middle "${k_all[@]}") K_SND=$(middle "${k_snd[@]}") K_PEAK=$(largest "${k_peak[@]}") K_LAT=
  if [ ${#k_lat[@]} -gt 0 ]; then K_LAT=$(middle "${k_lat[@]}"); fi
  row "$1" "$K_ALL" "$(middle "${k_prog[@]}")" "$(middle "${k_x[@]}")" "$K_SND" "$K_LAT" "$K_PEAK" "$2"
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

row() { printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@" >> "$work/rows.md"; }

# The median and the largest of the values given as arguments.
middle() { printf '%s\n' "$@" | median | awk '{printf "%.2f", $1}'; }
largest() { printf '%s\n' "$@" | sort -g | tail -n1; }

# measure LABEL CODE [sound] [--any-size] CMD...: a program with a window that settles at
# once, sampled over $seconds from 1 s after it mapped, RUNS times (default once); "sound":
# it plays, so the sink's latency is read too. Sets K_ALL, K_SND, K_LAT and K_PEAK.
measure() {
  local label=$1 code=$2 runs=${RUNS:-1} sound='' r first=''; shift 2
  if [ "$1" = sound ]; then sound=sound; shift; fi
  forget
  for ((r = 1; r <= runs; r++)); do
    local name="p$((++serial))"
    run_on "$name" "$code" "$@"
    local pid=$P_PID
    [ -n "$first" ] || first=$P_MAPPED_MS
    sleep 1
    cpu_window "$pid" "$seconds"
    keep "$pid" $sound
    stop "$pid"
    echo "  $label, run $r: $W_ALL % (program $W_PROG %, X $W_X %, sound server $W_SND %), ${k_peak[-1]} MB" >&2
  done
  map_ms "p$serial" "$code" "$first" "$@"
  kept "$label" "$MAP_MS"
}

# measure_player LABEL CMD...: a sound player without a window, sampled as measure does
measure_player() {
  local label=$1 runs=${RUNS:-1} r; shift
  forget
  for ((r = 1; r <= runs; r++)); do
    local name="p$((++serial))" h
    h=$(home_for "$name" 3)
    env -i PATH=/usr/bin:/bin HOME="$h" XDG_RUNTIME_DIR="$h/run" PULSE_SERVER="$PULSE" "$@" >/dev/null 2>&1 &
    local pid=$!
    pids+=("$pid")
    sleep 1
    cpu_window "$pid" "$seconds"
    keep "$pid" sound
    alive "$pid" || echo "  $label ended before the window did: make the sound longer" >&2
    stop "$pid"
    echo "  $label, run $r: $W_ALL % (program $W_PROG %, sound server $W_SND %), sink ${k_lat[-1]} ms" >&2
  done
  kept "$label" ""
}

# measure_show CODE TITLE_LABEL FLIGHTS_LABEL [PREFIX...]: RUNS runs of the show (default
# once) started as PREFIX... zentrova /s, each: its title phase (1 to 4.5 s after the window
# maps; the title lasts 5 s from the load; no row when TITLE_LABEL is empty), then its
# flights (from 11 s on). With PEAK_AT=SECONDS the show runs on until then before its peak
# memory is read. Sets K_ALL, K_SND, K_LAT and K_PEAK for the flights.
measure_show() {
  local code=$1 title_label=$2 label=$3 runs=${RUNS:-1} r first='' sound=''; shift 3
  [ "$code" = 2 ] && sound=sound
  local t_all=() t_prog=() t_x=() t_snd=() t_peak=()
  forget
  for ((r = 1; r <= runs; r++)); do
    local name="p$((++serial))"
    run_on "$name" "$code" "$@" "$zentrova" /s
    local pid=$P_PID t0; t0=$(now_ns)
    [ -n "$first" ] || first=$P_MAPPED_MS
    sleep 1
    cpu_window "$pid" 3.5
    t_all+=("$W_ALL") t_prog+=("$W_PROG") t_x+=("$W_X") t_snd+=("$W_SND") t_peak+=("$(mb "$(hwm_kb "$pid")")")
    local title=$W_ALL
    sleep_until "$t0" 11
    cpu_window "$pid" "$show_seconds"
    [ -z "${PEAK_AT:-}" ] || { [ -z "$sound" ] || k_lat+=("$(sink_latency_ms)"); sleep_until "$t0" "$PEAK_AT"; }
    alive "$pid" || echo "  the show (code $code) ended early" >&2
    if [ -z "${PEAK_AT:-}" ]; then keep "$pid" $sound; else keep "$pid"; fi
    stop "$pid"
    echo "  $label, run $r: title $title %, flights $W_ALL % (program $W_PROG %, X $W_X %, sound server $W_SND %), ${k_peak[-1]} MB" >&2
  done
  map_ms "p$serial" "$code" "$first" "$@" "$zentrova" /s
  if [ -n "$title_label" ]; then
    row "$title_label" "$(middle "${t_all[@]}")" "$(middle "${t_prog[@]}")" "$(middle "${t_x[@]}")" "$(middle "${t_snd[@]}")" \
      "" "$(largest "${t_peak[@]}")" "$MAP_MS"
  fi
  kept "$label" "$MAP_MS"
}

# sleep_until T0 SECONDS: sleeps until SECONDS after T0 (ns)
sleep_until() {
  local left; left=$(awk -v t="$(( $(now_ns) - $1 ))" -v s="$2" 'BEGIN {printf "%.3f", s - t / 1e9}')
  awk -v l="$left" 'BEGIN {exit !(l > 0)}' && sleep "$left"
  return 0
}

# A verdict: met when the awk condition holds.
verdict() { awk "BEGIN {exit !($1)}" && echo met || echo missed; }

compare() {
  need_build "$build/bench/tick-regularity" "$build/bench/song_service"
  need_bench_setup
  seconds=${COMPARE_SECONDS:-15}
  show_seconds=${COMPARE_SHOW_SECONDS:-30}
  map_runs=${COMPARE_MAP_RUNS:-5}
  cpu_runs=${COMPARE_RUNS:-3}
  serial=0
  local fonts_ok=1
  [ "$(id -u)" -eq 0 ] || { fonts_ok=0; echo "not root: no rows for each soundfont (they need a private mount namespace)" >&2; }
  # Tones for the players, long enough for their window.
  sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth $((seconds + 5)) sine 440 vol 0.3
  sox -n -t raw -e floating-point -b 32 -r 44100 -c 2 "$work/tone.f32" synth $((seconds + 5)) sine 440 vol 0.3
  start_x compare
  : > "$work/rows.md"
  echo "measuring on $X_DISPLAY (1920 x 1080), one program at a time" >&2
  RUNS=$cpu_runs measure_show 4 "show, title phase (code 4)" "show, flights, music off (code 4)"
  local off=$K_ALL off_peak=$K_PEAK
  RUNS=$cpu_runs measure_show 2 "show, title phase (code 2)" "show, flights, music on (code 2)"
  local on=$K_ALL on_peak=$K_PEAK on_snd=$K_SND on_lat=$K_LAT
  local font_peaks=()
  if [ "$fonts_ok" = 1 ]; then
    local f cycle; cycle=$(awk -v t="$(cycle_ticks 1920 1080 | awk '{print $1}')" 'BEGIN {printf "%.0f", t / 64 + 2}')
    for f in "${fonts[@]}"; do
      # The font in place of the system's default for the show alone: a private mount
      # namespace with the font bound over the default's file (root only).
      PEAK_AT=$cycle measure_show 2 "" "show, music on, ${f%%=*} font, peak over its first cycle (code 2)" \
        unshare -m sh -c "mount --bind \"\$0\" $default_font && exec \"\$@\"" "${f#*=}"
      font_peaks+=("${f%%=*}=$K_PEAK")
    done
  fi
  RUNS=$cpu_runs measure "setup dialog, its song playing" 2 sound --any-size "$zentrova"
  local dialog_snd=$K_SND dialog_lat=$K_LAT
  RUNS=$cpu_runs measure_player "paplay of a WAV tone (the sound server's floor)" paplay "$work/tone.wav"
  RUNS=$cpu_runs measure_player "pacat, float32, --latency-msec=250" \
    pacat --format=float32le --rate=44100 --channels=2 --latency-msec=250 "$work/tone.f32"
  local pacat_snd=$K_SND
  measure "bare Qt window, still" 4 "$bare"; local still_peak=$K_PEAK
  RUNS=$cpu_runs measure "bare Qt window, moving one image (rectangles)" 4 "$bare" --move; local moving=$K_ALL
  local h
  for h in "${hacks[@]}"; do
    measure "xscreensaver $h -window" 4 "$hackdir/$h" -window -geometry 1920x1080+0+0
  done

  echo "  tick regularity (about 75 s) ..." >&2
  local regular; regular=$(in_session regular 2 "$build/bench/tick-regularity" 2>/dev/null || true)
  echo "  song changes ..." >&2
  local songs; songs=$(cd "$build/bin" && { "$build/bench/song_service" --changes ZV1.mid ZV2.mid ZV3.mid ZV4.mid 2>/dev/null || true; })
  echo "  song ends ..." >&2
  local ends; ends=$("$build/bench/song_service" --ends 2>/dev/null || true)
  stop "$X_PID"

  echo "| program (1920 x 1080, alone on one Xvfb screen) | CPU, % of one core: program + X server + sound server | program | X server | sound server | sink latency while it plays, configured, ms | peak resident MB | exec to mapped, ms (median of $map_runs) |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  cat "$work/rows.md"
  echo
  echo "CPU over ${show_seconds} s of flights from 11 s after the show's window mapped (title phase: 1 to 4.5 s); over ${seconds} s from 1 s after start for the others. The shows, the setup dialog, the players and the moving bare window: the median of ${cpu_runs} runs (peak memory: the largest); the others and the rows for each soundfont: one run."
  echo "The sound server is one private PulseAudio with a null sink, running all along; its configured sink latency is read with pactl while the program plays."
  echo "The hacks run with their default settings as \`-window -geometry 1920x1080+0+0\`: a window of the whole screen (there is no window manager)."
  echo
  echo "| song service and flight ticks (code 2, songs into a null sink) | |"
  echo "|---|---|"
  printf '| song change, open + play: median / worst of %s (first open of the process included) | %s ms / %s ms |\n' \
    "$(value open_play_count <<< "$songs")" "$(value open_play_median_ms <<< "$songs")" "$(value open_play_worst_ms <<< "$songs")"
  printf '| song change, close: median / worst | %s ms / %s ms |\n' \
    "$(value close_median_ms <<< "$songs")" "$(value close_worst_ms <<< "$songs")"
  printf '| first notes heard after "play" (synthesizer running, output open): median / worst of %s | %s ms / %s ms |\n' \
    "$(value heard_after_play_count <<< "$ends")" "$(value heard_after_play_median_ms <<< "$ends")" "$(value heard_after_play_worst_ms <<< "$ends")"
  printf '| silent after "close": median / worst | %s ms / %s ms |\n' \
    "$(value silent_after_close_median_ms <<< "$ends")" "$(value silent_after_close_worst_ms <<< "$ends")"
  printf '| "stop" / "close" while a render crawls (a soundfont out of range): median of %s, answered during the render %s times | %s ms / %s ms |\n' \
    "$(value slow_render_count <<< "$ends")" "$(value slow_render_answered_during_render_count <<< "$ends")" \
    "$(value slow_render_stop_median_ms <<< "$ends")" "$(value slow_render_close_median_ms <<< "$ends")"
  printf '| interval between flight ticks, song playing: median / 99th percentile / worst (%s ticks) | %s ms / %s ms / %s ms |\n' \
    "$(value flight_ticks_count <<< "$regular")" "$(value interval_median_ms <<< "$regular")" \
    "$(value interval_p99_ms <<< "$regular")" "$(value interval_max_ms <<< "$regular")"
  printf '| interval across each of the three song changes | %s |\n' \
    "$(value song_change_intervals_ms <<< "$regular" | sed 's/,/ ms, /g; s/$/ ms/')"
  echo
  echo "Targets:"
  echo "- flights with music off within 1.3 times the moving bare window: $(awk -v a="$off" -v b="$moving" 'BEGIN {printf "%.2f", a / b}') times, $(verdict "$off <= 1.3 * $moving")"
  echo "- flights with music on under 5 % of one core (program + X server + sound server): $on %, $(verdict "$on < 5")"
  echo "- peak memory within the still bare window's $still_peak MB + 15 MB: music off $off_peak MB, $(verdict "$off_peak <= $still_peak + 15"); music on $on_peak MB, $(verdict "$on_peak <= $still_peak + 15")"
  echo "- sound server while our song plays at most 1.0 % of one core, or at most twice its $pacat_snd % for pacat at 250 ms: show $on_snd %, $(verdict "$on_snd <= 1.0 || $on_snd <= 2 * $pacat_snd"); setup dialog $dialog_snd %, $(verdict "$dialog_snd <= 1.0 || $dialog_snd <= 2 * $pacat_snd")"
  echo "- the sink's configured latency while our song plays at least 20 ms: show ${on_lat:-?} ms, $(verdict "${on_lat:-0} >= 20"); setup dialog ${dialog_lat:-?} ms, $(verdict "${dialog_lat:-0} >= 20")"
  local heard silent stopped closed
  heard=$(value heard_after_play_worst_ms <<< "$ends") silent=$(value silent_after_close_worst_ms <<< "$ends")
  stopped=$(value slow_render_stop_median_ms <<< "$ends") closed=$(value slow_render_close_median_ms <<< "$ends")
  echo "- first notes heard within 300 ms of \"play\": worst ${heard:-?} ms, $(verdict "${heard:-1e9} <= 300"); silent within 50 ms of \"close\": worst ${silent:-?} ms, $(verdict "${silent:-1e9} <= 50")"
  echo "- \"stop\" and \"close\" within 20 ms while a render crawls (median): ${stopped:-?} ms and ${closed:-?} ms, $(verdict "${stopped:-1e9} <= 20 && ${closed:-1e9} <= 20")"
  if [ "$fonts_ok" = 1 ]; then
    local tim fluid
    tim=$(value TimGM6mb <<< "$(printf '%s\n' "${font_peaks[@]}")") fluid=$(value FluidR3 <<< "$(printf '%s\n' "${font_peaks[@]}")")
    echo "- peak memory of the show with music on over its first cycle: TimGM6mb at most 45 MB: $tim MB, $(verdict "$tim <= 45"); FluidR3 at most 90 MB: $fluid MB, $(verdict "$fluid <= 90")"
  else
    echo "- peak memory with TimGM6mb (at most 45 MB) and FluidR3 (at most 90 MB): not measured, the bench must run as root for them"
  fi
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
