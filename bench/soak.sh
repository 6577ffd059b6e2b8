#!/usr/bin/env bash
# Ten minutes of the real show on a private 1920 x 1080 Xvfb screen with music and
# backgrounds on (code 2), songs playing into a private PulseAudio null sink. Reports
# its resident memory over time, the length of every cycle and any gap in the songs
# (sound breaking off into silence away from a song change). Needs a Release build.
#
#   bench/soak.sh [SECONDS]     (600 unless given)
#
# Cycles are told from outside: the show opens the intro song (ZV1.mid) once a cycle,
# at the end of its title phase, and open-watch reports each open of a file in the
# songs' folder. A cycle here runs from one intro song to the next, so each holds one
# pass of the flights; the first holds the first flights, which differ by a few ticks.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"
duration=${1:-600}
if ! [[ "$duration" =~ ^[0-9]+$ ]] || [ "$duration" -lt 60 ]; then
  echo "usage: $0 [SECONDS >= 60]" >&2
  exit 2
fi
need_build "$build/bench/open-watch" "$build/bench/gap-finder"

read -r first_ticks later_ticks < <(cycle_ticks 1920 1080)
start_pulse
start_x soak
"$build/bench/open-watch" "$build/bin" > "$work/opens.txt" &
pids+=("$!")
# Everything the sink plays, to find gaps in the songs afterwards.
PULSE_SERVER="$PULSE" parec -d null.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 > "$work/heard.raw" &
recorder=$!
pids+=("$recorder")
# The recording's clock starts with its first bytes, which a busy machine may delay.
for _ in $(seq 1000); do [ -s "$work/heard.raw" ] && break; sleep 0.01; done
recording_from=$(uptime_s)
sleep 0.2 # the watch is in place before the show starts
run_on soak 2 "$zentrova" /s
pid=$P_PID launched=$(uptime_s)
if [ -z "$pid" ] || [ "$P_MAPPED_MS" = -1 ]; then
  echo "the show did not start" >&2
  exit 1
fi
echo "soak: the show (pid $pid) on $X_DISPLAY for $duration s; a cycle is $later_ticks ticks ($first_ticks with the first flights)" >&2

p0=$(cpu_ns "$pid"); x0=$(cpu_ns "$X_PID"); a0=$(cpu_ns "$PULSE_PID"); t0=$(now_ns)
end=$(( $(date +%s) + duration ))
while [ "$(date +%s)" -lt "$end" ]; do
  alive "$pid" || { echo "the show ended early" >&2; exit 1; }
  echo "$(uptime_s) $(rss_kb "$pid")" >> "$work/rss.txt"
  sleep 1
done
p1=$(cpu_ns "$pid"); x1=$(cpu_ns "$X_PID"); a1=$(cpu_ns "$PULSE_PID"); t1=$(now_ns)
stop "$pid"
stop "$recorder"

echo "CPU over the soak: $(percent $((p1 - p0 + x1 - x0 + a1 - a0)) $((t1 - t0))) % of one core (show + X server + sound server):" \
  "show $(percent $((p1 - p0)) $((t1 - t0))) %, X server $(percent $((x1 - x0)) $((t1 - t0))) %, sound server $(percent $((a1 - a0)) $((t1 - t0))) %"
gaps=$("$build/bench/gap-finder" "$work/heard.raw" "$recording_from" "$work/opens.txt")
echo "Songs: $(value cuts <<< "$gaps") breaks into silence over $(value seconds <<< "$gaps") s recorded, $(value gaps <<< "$gaps") of them away from a song change (gaps)$(grep '^gap=' <<< "$gaps" | sed 's/^gap=\([^,]*\),\(.*\)/ at \1 s (\2 ms)/' | paste -sd, -)."
# Boundaries: opens of the intro song (a second apart at least, should one command
# ever read it twice).
awk '$2 == "ZV1.mid" && (n == 0 || $1 - b > 1) {b = $1; n++; print $1}' "$work/opens.txt" > "$work/bounds.txt"
awk -v first="$first_ticks" -v later="$later_ticks" -v t0="$launched" '
  FNR == NR { b[++nb] = $1; next }
  { t[++ns] = $1; r[ns] = $2 }
  END {
    if (nb < 3) { print "fewer than two whole cycles seen: run longer"; exit 1 }
    print "| cycle | starts at, s after the window mapped | length, s | ticks of 15.625 ms | expected ticks | resident at its start, MB | peak within it, MB |"
    print "|---:|---:|---:|---:|---:|---:|---:|"
    for (k = 1; k <= nb; k++) {
      start = 0; peak = 0
      for (i = 1; i <= ns; i++) {
        if (t[i] >= b[k] && !start) start = r[i]
        if (t[i] >= b[k] && (k == nb || t[i] < b[k + 1]) && r[i] > peak) peak = r[i]
      }
      at[k] = start; top[k] = peak
      if (k < nb) {
        len = b[k + 1] - b[k]; want = k == 1 ? first : later
        printf "| %d | %.2f | %.3f | %.1f | %d | %.1f | %.1f |\n", k, b[k] - t0, len, len * 64, want, start / 1024, peak / 1024
        d = len * 64 - want; if (d < 0) d = -d; if (d > worst) worst = d
      } else
        printf "| %d (cut short) | %.2f | | | | %.1f | %.1f |\n", k, b[k] - t0, start / 1024, peak / 1024
    }
    # After the first cycle: the start and the peak of every later cycle against the second.
    grow = 0
    for (k = 3; k <= nb; k++) {
      if (at[k] - at[2] > grow) grow = at[k] - at[2]
      if (top[k] - top[2] > grow) grow = top[k] - top[2]
    }
    printf "\nWhole cycles: %d; the furthest any cycle is from its expected length: %.1f ticks.\n", nb - 1, worst
    printf "Resident memory after the first cycle grew by %.2f MB at most (cycle starts and peaks against the second cycle): %s.\n",
      grow / 1024, grow < 1024 ? "under 1 MB" : "1 MB or more"
    printf "Resident memory: first sample %.1f MB, last %.1f MB, %d samples.\n", r[1] / 1024, r[ns] / 1024, ns
  }' "$work/bounds.txt" "$work/rss.txt"
