#!/usr/bin/env bash
# The particle-motion window as a user runs it on a 1920x1080 screen: a three-component record (an
# ellipse tilted out of the horizontal plane), written here, and its all-zero copy are opened in turn;
# Window > Particle Motion Window opens the motion window on it, the pane's MOTION menu starts Play and,
# half a second later, Stop. While it plays the pane must show the record's paths (thin lines of a few
# hundred pixels where the copy shows centred dots) and move; the copy's pane must not change. The pictures go to
# $KELMU_PICTURE_DIR (else the third argument): motion_window.png and motion_blank.png. Every wait is
# bounded; each program is ended by its pid.
set -euo pipefail

program=$1
zero_copy=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare

/usr/bin/python3 - "$work/rec.txt" <<'PY'
import math
import sys

n, samples = 3, 2000
lines = ["TXT-TAB\t%d\t%d" % (n, samples), "DATE\t2024/01/01", "TIME\t00:00:00", "UNIT\tsec", "PUNIT\tm/s",
         "S.INTERVAL\t" + "\t".join(["0.01"] * n), "SAMPLES"]
for s in range(samples):
    a = 2 * math.pi * s / 200.0
    lines.append("%g\t%.5f\t%.5f\t%.5f" % (s * 0.01, 3 * math.cos(a), 2 * math.sin(a), math.sin(a) * (1 + s / 500.0)))
with open(sys.argv[1], "w") as f:
    f.write("\n".join(lines) + "\n")
PY
"$zero_copy" "$work/rec.txt" "$work/blank.sg2" >/dev/null || { echo "FAILED: no zero copy" >&2; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 name=$3 prefix=$4
. "$work/common.sh"
launch --shell-open "$name"
wait_window "Kelmu - [$name]"
sleep 1.5
# Window > Particle Motion Window.
xdotool key alt+w
sleep 0.4
xdotool key m
wait_window "Kelmu - [$name:2]"
sleep 1
import -window root "$work/$prefix.opened.png" || fail "no screen picture"
# The pane's MOTION menu: Play, later Stop.
popup 1200 700
xdotool key Down Return
sleep 0.5
import -window root "$work/$prefix.playing.png" || fail "no screen picture"
sleep 0.3
import -window root "$work/$prefix.later.png" || fail "no screen picture"
popup 1200 700
xdotool key Down Down Return
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

for run in "rec.txt record" "blank.sg2 blank"; do
    set -- $run
    timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$1" "$2" ||
        { echo "FAILED: the window of $1" >&2; exit 1; }
done
cp "$work/record.playing.png" "$pictures/motion_window.png"
cp "$work/blank.playing.png" "$pictures/motion_blank.png"
echo "pictures: $pictures/motion_window.png $pictures/motion_blank.png"

pane=520x500+330+310 # the three panels of the motion pane
against_blank=$(changed "$work/record.playing.png" "$work/blank.playing.png" "$pane")
played=$(changed "$work/record.playing.png" "$work/record.later.png" "$pane")
still=$(changed "$work/blank.playing.png" "$work/blank.later.png" "$pane")
echo "pixels differing: from the blank $against_blank, while playing $played, the blank while playing $still"
status=0
[ "${against_blank%.*}" -gt 150 ] || { echo "FAILED: the record looks like its all-zero copy" >&2; status=1; }
[ "${played%.*}" -gt 100 ] || { echo "FAILED: the pane does not change while playing" >&2; status=1; }
[ "${still%.*}" -eq 0 ] || { echo "FAILED: the all-zero copy changes while playing" >&2; status=1; }
exit $status
