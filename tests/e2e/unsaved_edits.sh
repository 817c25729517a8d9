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
# boxes: the program's top-level windows titled "Kelmu" alone (the question; the main window names
# its document).
boxes() { xwininfo -root -children 2>/dev/null | grep -cF '"Kelmu": ("kelmu" ' || true; }
# close_document: File > Close from the keyboard, after a click on an empty stretch of the menu bar
# gives the main window the keyboard again (no window manager hands it back when a box closes).
close_document() {
    click 1100 55
    xdotool key alt+f
    sleep 0.4
    xdotool key c
    sleep 0.8
}
xdotool mousemove 960 300
sleep 0.3
xdotool key alt+a
sleep 0.4
xdotool key Return
sleep 0.5
[ "$(boxes)" -eq 0 ] || fail "a box before Close"
close_document
[ "$(boxes)" -eq 1 ] || fail "no question on Close of an edited record"
import -window root "$picture" || fail "no screen picture"
# The box's text is drawn: dark pixels in the middle of the screen, where the box sits over the
# main window.
ink=$(dark "$picture" 600x200+660+440)
echo "question ink: $ink"
[ "$ink" -gt 100 ] || fail "the question is not drawn ($ink)"
xdotool key Escape
sleep 0.8
[ "$(boxes)" -eq 0 ] || fail "the question stayed after Cancel"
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
