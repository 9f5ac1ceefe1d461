#!/usr/bin/env bash
# The body of scripts/measure-stage-process, run inside xvfb-run.
# Arguments: the build folder, the seconds at rest, the seconds of sliding.
set -euo pipefail
build=$1 rest=$2 slide=$3
hz=$(getconf CLK_TCK)

# "CPU-ticks context-switches" of process $1 (switches of its live threads).
sample() {
    local cpu switches=0 task
    cpu=$(awk '{print $14 + $15}' "/proc/$1/stat")
    for task in /proc/"$1"/task/*/status; do
        switches=$((switches + $(awk '/ctxt_switches/ {n += $2} END {print n + 0}' "$task" 2>/dev/null || echo 0)))
    done
    echo "$cpu $switches"
}

# Prints one row: label, seconds, CPU %, wakeups/s, while running the
# command after the first three arguments (or sleeping) for that long.
measure() {
    local label=$1 pid=$2 seconds=$3
    shift 3
    local cpu0 sw0 cpu1 sw1
    read -r cpu0 sw0 < <(sample "$pid")
    if [[ $# -gt 0 ]]; then
        "$@"
    else
        sleep "$seconds"
    fi
    read -r cpu1 sw1 < <(sample "$pid")
    awk -v l="$label" -v s="$seconds" -v c=$((cpu1 - cpu0)) -v w=$((sw1 - sw0)) -v hz="$hz" \
        'BEGIN {printf "%-34s %5d s %7.2f %% CPU %8.1f wakeups/s\n", l, s, 100 * c / hz / s, w / s}'
}

press_for() {  # key seconds
    local until=$((SECONDS + $2))
    while ((SECONDS < until)); do
        xdotool key "$1"
        sleep 0.3
    done
}

data=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$data"' EXIT

"$build/bench/kalvex-bare-timer" &
bare=$!
sleep 3
measure "bare 20 ms QTimer, at rest" "$bare" "$rest"
kill "$bare"
wait "$bare" 2>/dev/null || true

XDG_CONFIG_HOME=$data/config XDG_DATA_HOME=$data/data "$build/kalvex" --demo &
kalvex=$!
window=$(xdotool search --sync --onlyvisible --pid "$kalvex" --name "Kalvex" | head -1)
echo "kalvex: waiting 90 s for the demo show to end"
sleep 90
measure "kalvex, Real-Time mode at rest" "$kalvex" "$rest"
# No window manager: the keys go to the window under the pointer.
xdotool mousemove --window "$window" 300 300
# The stage starts at the oldest card: down first, then back up.
measure "kalvex, sliding down (newer)" "$kalvex" "$slide" press_for Down "$slide"
measure "kalvex, sliding up (older)" "$kalvex" "$slide" press_for Up "$slide"
sleep 3
measure "kalvex, at rest after the slides" "$kalvex" "$rest"
