#!/usr/bin/env bash
# File > XpXmYpYm->XYZ as a user runs it on a 1920x1080 screen: the recorder's SEG-2 file copied as
# run07xp/yp.sg2 and its all-zero copy as run07xm/ym.sg2 (equal sides would cancel); the menu item
# clicked, the dialog's file button, run07xp.sg2 typed into the file dialog, then "(Xp,Xm,Yp,Ym) -->
# XYZ". run07XYZ.sg2 must be written and shown in its window, every trace with a wiggle where the same
# window on the all-zero copy of run07XYZ.sg2 draws a flat line. Pictures of the dialog
# (xyz_dialog.png) and of the record's window (xyz_record.png) go to $KELMU_PICTURE_DIR, else the
# fourth argument. Every wait is bounded; each program is ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test
for c in x y; do
    cp "$data/seg2/20130107_103041000.CET.3c.cont.0.seg2" "$work/run07${c}p.sg2"
    "$zero_copy" "$work/run07${c}p.sg2" "$work/run07${c}m.sg2" >/dev/null || { echo "FAILED: no zero copy" >&2; exit 1; }
done

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3
. "$work/common.sh"
launch

wait_window "Kelmu"
sleep 1
# The main window is 1728x972+86+48; "File" is the first word of its menu bar, and the menu's rows
# are 22 pixels high with 12 for a separator: XpXmYpYm->XYZ is the eighth item, after a separator.
click 106 56
click 150 233
wait_window "XpXmYpYm -> XYZ"
sleep 0.5
read -r dx dy <<<"$(origin "XpXmYpYm -> XYZ")"
# Button 1250 stands at 140,10 (370x26) in the dialog.
click $((dx + 300)) $((dy + 23))
wait_window "Any one of the 4 Source file"
sleep 0.5
# The file dialog starts in the current folder, the one of the four files.
xdotool type --delay 40 "run07xp.sg2"
sleep 0.5
xdotool key Return
gone "Any one of the 4 Source file"
sleep 0.5
import -window root "$work/dialog.png" || fail "no screen picture"
convert "$work/dialog.png" -crop 560x190+$((dx - 20))+$((dy - 20)) +repage "$pictures/xyz_dialog.png"
# Button 1330 at 140,96 (220x30).
click $((dx + 250)) $((dy + 111))
wait_window "Kelmu - [run07XYZ.sg2]"
sleep 1
[ -s "$work/run07XYZ.sg2" ] || fail "run07XYZ.sg2 was not written"
import -window root "$pictures/xyz_record.png" || fail "no screen picture"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
echo "pictures: $pictures/xyz_dialog.png $pictures/xyz_record.png"
traces=$("$zero_copy" "$work/run07XYZ.sg2" "$work/blank.sg2") || { echo "FAILED: no zero copy of run07XYZ.sg2" >&2; exit 1; }
picture_alone blank.sg2 "$work/blank.png"
wiggles "$pictures/xyz_record.png" "$work/blank.png" "$traces" ||
    { echo "FAILED: not every trace of run07XYZ.sg2 draws a wiggle" >&2; exit 1; }
