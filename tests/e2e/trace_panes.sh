#!/usr/bin/env bash
# The trace pane and the comparison pane driven with the real mouse on a 1920x1080 screen:
# "kelmu --shell-open rec.sg2" shows a recorder's SEG-2 file of three traces. The trace pane shows the
# whole first trace with the shown window (all of it) inverted; dragging the window's body to the right
# leaves its left part out, so that part of the pane turns light. A click in the lower half of the
# comparison pane's square selects the next trace: the red selected curve and the blue reference curve
# (the first trace) then differ, the cross-plot's "As/Ar" text is written in red; sliding in the pane
# moves the red curve. The picture after the slide is trace_panes.png in $KELMU_PICTURE_DIR (else the
# third argument). Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test
cp "$data/seg2/20130107_103041000.CET.3c.cont.0.seg2" "$work/rec.sg2"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 picture=$3
. "$work/common.sh"
launch --shell-open rec.sg2
wait_window "Kelmu - [rec.sg2]"
sleep 1
# The right column runs from x 608 to 1813; the trace pane from y 100 to 179, the comparison pane
# from y 182 to 283 (its square x 608 .. 708, where only the ratio's text is red).
trace_left=300x60+640+110
overlay=1080x90+720+186
# Bands well above and below the middles, right of the labels: a flat line leaves them empty.
trace_bands="300x20+640+104 300x20+640+158"
overlay_bands="900x30+900+188 900x30+900+250"
ratio_text=44x18+662+250
import -window root "$work/before.png" || fail "no screen picture"
left_before=$(dark "$work/before.png" "$trace_left")
# The window's body dragged to the right by 480 pixels (about 40% of the trace).
xdotool mousemove 1200 140
sleep 0.2
xdotool mousedown 1
sleep 0.2
for x in 1300 1400 1500 1600 1680; do
    xdotool mousemove "$x" 140
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5
import -window root "$work/dragged.png" || fail "no screen picture"
left_after=$(dark "$work/dragged.png" "$trace_left")
swing=0
for band in $trace_bands; do
    swing=$((swing + $(dark "$work/dragged.png" "$band")))
done
# The next trace: a click in the lower half of the square.
click 640 270
sleep 0.3
import -window root "$work/next.png" || fail "no screen picture"
# A slide of 150 pixels to the left in the overlay area.
xdotool mousemove 1400 230
sleep 0.2
xdotool mousedown 1
sleep 0.2
for x in 1370 1330 1290 1250; do
    xdotool mousemove "$x" 230
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5
import -window root "$picture" || fail "no screen picture"
blue=$(colour "$picture" "$overlay" 0,0,255)
red=$(colour "$picture" "$overlay" 255,0,0)
text=$(colour "$picture" "$ratio_text" 255,0,0)
blue_swing=0 red_swing=0
for band in $overlay_bands; do
    blue_swing=$((blue_swing + $(colour "$picture" "$band" 0,0,255)))
    red_swing=$((red_swing + $(colour "$picture" "$band" 255,0,0)))
done
convert "$work/next.png" -crop "$overlay" +repage "$work/overlay_before.png"
convert "$picture" -crop "$overlay" +repage "$work/overlay_after.png"
moved=$(compare -metric AE -fuzz 10% "$work/overlay_before.png" "$work/overlay_after.png" null: 2>&1 || true)
echo "trace pane left part dark: before $left_before, after the drag $left_after (away from the middle $swing)"
echo "comparison pane: blue $blue, red $red (away from the middle $blue_swing, $red_swing), red text $text," \
    "pixels moved by the slide $moved"
[ "$left_before" -gt 12000 ] || fail "the shown window was not inverted over the trace pane ($left_before)"
[ "$left_after" -lt 8000 ] || fail "the dragged window still covers the left of the trace pane ($left_after)"
[ "$left_after" -gt 300 ] || fail "no trace in the left of the trace pane ($left_after)"
[ "$swing" -gt 100 ] || fail "the trace in the trace pane is flat ($swing)"
[ "$blue" -gt 300 ] || fail "no blue reference curve ($blue)"
[ "$red" -gt 300 ] || fail "no red selected curve ($red)"
[ "$blue_swing" -gt 100 ] || fail "the blue reference curve is flat ($blue_swing)"
[ "$red_swing" -gt 100 ] || fail "the red selected curve is flat ($red_swing)"
[ "$text" -gt 40 ] || fail "no As/Ar text ($text)"
[ "${moved%%.*}" -gt 300 ] || fail "the slide did not move the selected curve ($moved)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
    "$pictures/trace_panes.png"
echo "picture: $pictures/trace_panes.png"
