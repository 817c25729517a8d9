#!/usr/bin/env bash
# The trace pane and the comparison pane driven with the real mouse on a 1920x1080 screen:
# "kelmu --shell-open rec.sg2" shows a recorder's SEG-2 file of three traces. The trace pane shows the
# whole first trace with the shown window (all of it) inverted; dragging the window's body to the right
# leaves its left part out, so that part of the pane turns light. A click in the lower half of the
# comparison pane's square selects the next trace: the red selected curve and the blue reference curve
# (the first trace) then differ, the cross-plot's "As/Ar" text is written in red; sliding in the pane
# moves the red curve. The same steps on the record's all-zero copy show flat lines: the trace and the
# curves must differ from them. The pictures after the slide are trace_panes.png and
# trace_panes_blank.png in $KELMU_PICTURE_DIR (else the fourth argument). Every wait is bounded; each
# program is ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare
cp "$data/seg2/20130107_103041000.CET.3c.cont.0.seg2" "$work/rec.sg2"
"$zero_copy" "$work/rec.sg2" "$work/blank.sg2" >/dev/null || { echo "FAILED: no zero copy" >&2; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 name=$3
shot() { import -window root "$work/$name.$1.png" || fail "no screen picture"; }
. "$work/common.sh"
launch --shell-open "$name"
wait_window "Kelmu - [$name]"
sleep 1
shot before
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
shot dragged
# The next trace: a click in the lower half of the square.
click 640 270
sleep 0.3
shot next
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
shot slid
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

inside_on rec.sg2 blank.sg2
cp "$work/rec.sg2.slid.png" "$pictures/trace_panes.png"
cp "$work/blank.sg2.slid.png" "$pictures/trace_panes_blank.png"
echo "pictures: $pictures/trace_panes.png $pictures/trace_panes_blank.png"

# The right column runs from x 608 to 1813; the trace pane from y 100 to 179, the comparison pane
# from y 182 to 283 (its square x 608 .. 708, where only the ratio's text is red).
trace_left=300x60+640+110
overlay=1080x90+720+186
# Bands well above and below the middles, right of the labels: a flat line leaves them empty.
trace_bands=300x76+640+104
overlay_bands="900x30+900+188 900x30+900+250"
ratio_text=44x18+662+250
r=$work/rec.sg2 b=$work/blank.sg2
left_before=$(dark "$r.before.png" "$trace_left")
left_after=$(dark "$r.dragged.png" "$trace_left")
trace=$(changed "$r.dragged.png" "$b.dragged.png" "$trace_bands")
blue=$(colour "$r.slid.png" "$overlay" 0,0,255)
red=$(colour "$r.slid.png" "$overlay" 255,0,0)
text=$(colour "$r.slid.png" "$ratio_text" 255,0,0)
curves=0
for band in $overlay_bands; do
    n=$(changed "$r.slid.png" "$b.slid.png" "$band")
    curves=$((curves + ${n%.*}))
done
convert "$r.next.png" -crop "$overlay" +repage "$work/overlay_before.png"
convert "$r.slid.png" -crop "$overlay" +repage "$work/overlay_after.png"
moved=$(compare -metric AE -fuzz 10% "$work/overlay_before.png" "$work/overlay_after.png" null: 2>&1 || true)
echo "trace pane left part dark: before $left_before, after the drag $left_after; its pixels differing" \
    "from the copy's $trace"
echo "comparison pane: blue $blue, red $red, away from the middle differing from the copy's $curves;" \
    "red text $text, pixels moved by the slide $moved"
status=0
check() { "${@:2}" || { echo "FAILED: $1" >&2; status=1; }; }
# Darkness is the question here: the shown window is drawn inverted.
check "the shown window was not inverted over the trace pane ($left_before)" [ "$left_before" -gt 12000 ]
check "the dragged window still covers the left of the trace pane ($left_after)" [ "$left_after" -lt 8000 ]
check "the trace in the trace pane looks like the copy's flat line ($trace)" [ "${trace%.*}" -gt 1500 ]
check "no blue reference curve ($blue)" [ "$blue" -gt 300 ]
check "no red selected curve ($red)" [ "$red" -gt 300 ]
check "the curves look like the copy's flat lines ($curves)" [ "$curves" -gt 300 ]
check "no As/Ar text ($text)" [ "$text" -gt 40 ]
check "the slide did not move the selected curve ($moved)" [ "${moved%%.*}" -gt 300 ]
exit $status
