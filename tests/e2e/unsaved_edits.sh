#!/usr/bin/env bash
# Unsaved edits in a real window: "kelmu --shell-open test.sac", Advanced > Differention edits the
# record, then File > Close asks "Save changes to test.sac?" in a box above the main window. Cancel
# keeps the window; a second Close answered No closes it and leaves the file as it was. The picture
# of the question is unsaved_edits.png in $KELMU_PICTURE_DIR (else the third argument). Every wait
# is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test cmp
cp "$data/sac/test.sac" "$work/test.sac"
cp "$data/sac/test.sac" "$work/original.sac"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 picture=$3
. "$work/common.sh"
launch --shell-open test.sac
wait_window "Kelmu - [test.sac]"
sleep 1
# close_document: File > Close from the keyboard, after a click on an empty stretch of the menu bar
# gives the main window the keyboard again (no window manager hands it back when a box closes).
close_document() {
    click 1100 55
    xdotool key alt+f
    sleep 0.4
    xdotool key c
    sleep 0.8
}
differentiate
[ "$(boxes)" -eq 0 ] || fail "a box before Close"
close_document
question_shown "$picture" "Close of an edited record"
xwininfo -root -children | grep -F '"Kelmu - [test.sac]": ("kelmu" ' >/dev/null ||
    fail "Cancel closed the window"
close_document
[ "$(boxes)" -eq 1 ] || fail "no question on the second Close"
xdotool key alt+n
gone "Kelmu - [test.sac]"
cmp -s "$work/test.sac" "$work/original.sac" || fail "No changed the file"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
    "$pictures/unsaved_edits.png"
echo "picture: $pictures/unsaved_edits.png"
