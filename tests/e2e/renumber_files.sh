#!/usr/bin/env bash
# File > Combine waveform files recorded by Gage systems > Renumber waveform files as a user runs it on
# a 1920x1080 screen: a folder holding 000005.sg2, 000007.sg2 and 000008.sg2 (copies of a recorder's
# SEG-2 file); the item reached with the keyboard from the File menu, 000005.sg2 typed into the file
# dialog. The folder must then hold 000000.sg2 .. 000002.sg2 and the status bar the last renaming;
# its picture (renumber_files.png) goes to $KELMU_PICTURE_DIR, else the third argument. Every wait is
# bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
need_tools xvfb-run xwininfo import convert xauth xdotool compare
make_work
cp "$here/common.sh" "$work/common.sh"
mkdir -p "$pictures" "$work/events"
for n in 000005 000007 000008; do
    cp "$data/seg2/20130107_103041000.CET.3c.cont.0.seg2" "$work/events/$n.sg2"
done

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3
export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" HOME="$work" QT_QPA_PLATFORM=xcb
cd "$work/events"
"$program" >"$work/kelmu.log" 2>&1 &
pid=$!
. "$work/common.sh"

wait_window "Kelmu"
sleep 1
import -window root "$work/before.png" || fail "no screen picture"
# "File" is the first word of the menu bar; a click on the submenu's row (369 pixels down the screen)
# opens it to the right, where "Renumber waveform files" is the fifth row, after a separator.
click 106 56
click 200 369
click 600 459
wait_window "Specify the 1st file to be renumbered"
sleep 0.5
# The file dialog starts in the current folder, the one of the files.
xdotool type --delay 40 "000005.sg2"
sleep 0.3
xdotool key Return
gone "Specify the 1st file to be renumbered"
for _ in $(seq 1 50); do [ -e "$work/events/000002.sg2" ] && break; sleep 0.2; done
sleep 1
import -window root "$work/screen.png" || fail "no screen picture"
convert "$work/screen.png" -crop 700x60+80+990 +repage "$pictures/renumber_files.png"
listing=$(cd "$work/events" && ls | tr '\n' ' ')
echo "folder: $listing"
[ "$listing" = "000000.sg2 000001.sg2 000002.sg2 " ] || fail "the folder holds $listing"
# The status pane shows text where it had none: "Renumber 8 to 2" (about 450 pixels).
ink=$(changed "$work/before.png" "$work/screen.png" 280x16+84+1002)
echo "pixels of the status pane written: $ink"
[ "${ink%.*}" -gt 100 ] || fail "no text in the status pane ($ink pixels changed)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
echo "picture: $pictures/renumber_files.png"
