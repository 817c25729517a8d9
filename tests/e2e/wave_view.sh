#!/usr/bin/env bash
# The sample window of the "Wave" page dragged with the real mouse on a 1920x1080 screen:
# "kelmu --shell-open test.sac" shows the record with its window (5 mm from the first sample)
# inverted; a press on its right edge and a drag to the right widen it. The picture after the drag
# (wave_view.png in $KELMU_PICTURE_DIR, else the third argument) must differ from the one before
# where the window grew: dark there now, light before. Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare
cp "$data/sac/test.sac" "$work/test.sac"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 picture=$3
. "$work/common.sh"
launch --shell-open test.sac
wait_window "Kelmu - [test.sac]"
sleep 1
import -window root "$work/before.png" || fail "no screen picture"
# The window covers about x 666 .. 684 on the trace's row (y about 407); its right edge is grabbed.
region=180x40+720+390
before=$(dark "$work/before.png" "$region")
xdotool mousemove 683 410
sleep 0.2
xdotool mousedown 1
sleep 0.2
for x in 720 780 840 900 920; do
    xdotool mousemove "$x" 410
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5
import -window root "$picture" || fail "no screen picture"
after=$(dark "$picture" "$region")
grown=$(changed "$work/before.png" "$picture" "$region")
echo "dark pixels where the window grew: before $before, after $after; pixels changed $grown"
[ "${grown%.*}" -gt 5000 ] || fail "the drag did not change the trace's row ($grown pixels)"
# Darkness is the question here: the window is drawn inverted.
[ "$before" -lt 1500 ] || fail "the region was not light before the drag ($before)"
[ "$after" -gt 5000 ] || fail "the dragged window does not show inverted ($after)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
    "$pictures/wave_view.png"
echo "picture: $pictures/wave_view.png"
