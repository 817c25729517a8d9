#!/usr/bin/env bash
# Stepping through a numbered series as a user does on a 1920x1080 screen: three copies of the SEG-2
# fixture as ev000001.sg2 .. ev000003.sg2, the first opened, "Load Next" clicked twice on the tool
# bar (the window's title follows to ev000003.sg2), then "Open reference" with ev000001.sg2 typed into
# the file dialog and "Swap" clicked (the title "Ref:ev000003.sg2 - Trg:ev000001.sg2"). On the second
# file the record is edited (Advanced > Differention) before the second "Load Next": the question
# "Save changes to ev000002.sg2?" comes first; Cancel keeps the record, No then loads the third file
# and leaves the second as it was; the third file's traces must show wiggles where the same window on
# its all-zero copy draws flat lines. Pictures of the question (navigation_question.png), the third
# file (navigation_next.png) and the swapped pair (navigation_swap.png) go to $KELMU_PICTURE_DIR, else
# the fourth argument. Every wait is bounded; each program is ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test cmp
for n in 1 2 3; do
    cp "$data/seg2/20130107_103041000.CET.3c.cont.0.seg2" "$work/ev00000$n.sg2"
done
traces=$("$zero_copy" "$work/ev000003.sg2" "$work/blank.sg2") || { echo "FAILED: no zero copy" >&2; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3
. "$work/common.sh"
launch --shell-open ev000001.sg2
# The tool bar's row is at y 83 of the main window at 86,48; its buttons by their x.
bar=83
next=625
reference=453
swap=518

wait_window "Kelmu - [ev000001.sg2]"
sleep 1
click $next $bar
wait_window "Kelmu - [ev000002.sg2]"
sleep 0.5
[ "$(boxes)" -eq 0 ] || fail "a question over an unedited record"
differentiate
click $next $bar
sleep 0.8
question_shown "$pictures/navigation_question.png" "Load Next over an edited record"
xwininfo -root -children | grep -F '"Kelmu - [ev000002.sg2]": ("kelmu" ' >/dev/null ||
    fail "Cancel loaded another record"
click $next $bar
sleep 0.8
[ "$(boxes)" -eq 1 ] || fail "no question on the second Load Next"
xdotool key alt+n
wait_window "Kelmu - [ev000003.sg2]"
cmp -s "$work/ev000002.sg2" "$work/ev000001.sg2" || fail "No changed the file left"
sleep 0.5
import -window root "$pictures/navigation_next.png" || fail "no screen picture"

click $reference $bar
wait_window "Load reference waveform"
sleep 0.5
xdotool type --delay 40 "ev000001.sg2"
sleep 0.3
xdotool key Return
wait_window "Kelmu - [ev000001.sg2 - ev000003.sg2]"
sleep 0.5
click $swap $bar
wait_window "Kelmu - [Ref:ev000003.sg2 - Trg:ev000001.sg2]"
sleep 0.5
import -window root "$pictures/navigation_swap.png" || fail "no screen picture"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
echo "pictures: $pictures/navigation_question.png $pictures/navigation_next.png $pictures/navigation_swap.png"
picture_alone blank.sg2 "$work/blank.png"
wiggles "$pictures/navigation_next.png" "$work/blank.png" "$traces" ||
    { echo "FAILED: the third file's traces are not drawn" >&2; exit 1; }
