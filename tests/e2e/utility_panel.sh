#!/usr/bin/env bash
# The utility panel as a user runs it on a 1920x1080 screen: the recorder's three-trace SEG-2 file is
# opened; on "Opt, A/D" the amplitude, the window's offset and its length are typed and "Refresh"
# zooms the "Wave" page to them (its traces must change, and show wiggles where the same steps on the
# record's all-zero copy show flat lines); a press on the second trace in "Wave" selects it and the
# panel's trace cell follows; "MetaData.." opens "Trace information", whose "Sampling" table must show
# the record's own minima, maxima and means where the copy's shows zeros, and Escape closes it.
# Pictures of the zoomed window (utility_panel.png, utility_blank.png), the selection
# (utility_selected.png) and of the dialog (utility_trace_info.png) go to $KELMU_PICTURE_DIR, else the
# fourth argument. Every wait is bounded; each program is ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare
cp "$data/seg2/20130107_103041000.CET.3c.cont.0.seg2" "$work/rec.sg2"
traces=$("$zero_copy" "$work/rec.sg2" "$work/blank.sg2") || { echo "FAILED: no zero copy" >&2; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 name=$3
shot() { import -window root "$work/$name.$1.png" || fail "no screen picture"; }
. "$work/common.sh"
launch --shell-open "$name"
wait_window "Kelmu - [$name]"
sleep 1
shot before
# Amplitude (1,6), offset (1,2) and length (2,2), then "Refresh" (column 2 of rows 4 and 5).
type_cell 250 550 "1.5"
type_cell 250 469 "500"
type_cell 356 469 "400"
click 357 520
sleep 0.5
shot zoomed
# A press on the second trace selects it; the panel's trace cell follows.
click 1000 488
sleep 0.5
shot selected
# "MetaData.." opens "Trace information".
click 312 638
wait_window "Trace information"
sleep 0.8
read -r dx dy <<<"$(origin "Trace information")"
# Its "Sampling" sheet, where every trace has numbers.
click $((dx + 123)) $((dy + 256))
sleep 0.3
shot dialog
convert "$work/$name.dialog.png" -crop 600x270+"$dx"+"$dy" +repage "$work/$name.info.png"
xdotool key Escape
gone "Trace information"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

inside_on rec.sg2 blank.sg2
cp "$work/rec.sg2.zoomed.png" "$pictures/utility_panel.png"
cp "$work/blank.sg2.zoomed.png" "$pictures/utility_blank.png"
cp "$work/rec.sg2.selected.png" "$pictures/utility_selected.png"
cp "$work/rec.sg2.info.png" "$pictures/utility_trace_info.png"
echo "pictures: $pictures/utility_panel.png $pictures/utility_blank.png $pictures/utility_trace_info.png"

wave=600x320+668+330  # the three traces on "Wave"
panel=380x260+86+440  # rows 1 to 13 of "Opt, A/D"
trace=96x18+110+690   # the trace cell (0,13)
numbers=320x70+120+30 # MIN, MAX and AVG of the three traces in the dialog
r=$work/rec.sg2
# Measured: 37698 trace pixels changed by Refresh, 3016 of the table's numbers against 0 for alike tables.
zoomed=$(changed "$r.before.png" "$r.zoomed.png" "$wave")
cells=$(changed "$r.before.png" "$r.zoomed.png" "$panel")
moved=$(changed "$r.zoomed.png" "$r.selected.png" "$trace")
values=$(changed "$r.info.png" "$work/blank.sg2.info.png" "$numbers")
echo "pixels changed: traces by Refresh $zoomed, panel $cells, trace cell $moved;" \
    "trace table's numbers differing from the copy's $values"
status=0
[ "${zoomed%.*}" -gt 20000 ] || { echo "FAILED: the traces did not change with the new window ($zoomed)" >&2; status=1; }
wiggles "$r.zoomed.png" "$work/blank.sg2.zoomed.png" "$traces" ||
    { echo "FAILED: the zoomed traces do not show" >&2; status=1; }
[ "${cells%.*}" -gt 300 ] || { echo "FAILED: the panel does not show the new window ($cells)" >&2; status=1; }
[ "${moved%.*}" -gt 10 ] || { echo "FAILED: the panel's trace cell did not follow the selection" >&2; status=1; }
[ "${values%.*}" -gt 1000 ] || { echo "FAILED: the trace information shows no values of the record ($values)" >&2; status=1; }
exit $status
