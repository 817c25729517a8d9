#!/usr/bin/env bash
# The utility panel as a user runs it on a 1920x1080 screen: the recorder's three-trace SEG-2 file is
# opened; on "Opt, A/D" the amplitude, the window's offset and its length are typed and "Refresh"
# zooms the "Wave" page to them (its wiggles must appear where flat lines were); a press on the
# second trace in "Wave" selects it and the panel's trace cell follows; "MetaData.." opens "Trace
# information", which must show its table, and Escape closes it. Pictures of the zoomed window
# (utility_panel.png) and of the dialog (utility_trace_info.png) go to $KELMU_PICTURE_DIR, else the
# third argument. Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare
cp "$data/seg2/20130107_103041000.CET.3c.cont.0.seg2" "$work/rec.sg2"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3
. "$work/common.sh"
launch --shell-open rec.sg2
wait_window "Kelmu - [rec.sg2]"
sleep 1
wave=600x320+668+330  # the three traces on "Wave"
panel=380x260+86+440  # rows 1 to 13 of "Opt, A/D"
trace=96x18+110+690   # the trace cell (0,13)
import -window root "$work/before.png" || fail "no screen picture"
# Amplitude (1,6), offset (1,2) and length (2,2), then "Refresh" (column 2 of rows 4 and 5).
type_cell 250 550 "1.5"
type_cell 250 469 "500"
type_cell 356 469 "400"
click 357 520
sleep 0.5
import -window root "$pictures/utility_panel.png" || fail "no screen picture"
before=$(dark "$work/before.png" "$wave")
after=$(dark "$pictures/utility_panel.png" "$wave")
zoomed=$(changed "$work/before.png" "$pictures/utility_panel.png" "$wave")
echo "dark pixels of the traces: before $before, after $after; pixels changed: $zoomed"
[ "$after" -gt 5000 ] || fail "the zoomed traces do not show ($after dark pixels)"
[ "${zoomed%.*}" -gt 20000 ] || fail "the traces did not change with the new window ($zoomed pixels)"
cells=$(changed "$work/before.png" "$pictures/utility_panel.png" "$panel")
echo "panel pixels changed: $cells"
[ "${cells%.*}" -gt 300 ] || fail "the panel does not show the new window ($cells pixels)"
# A press on the second trace selects it; the panel's trace cell follows.
click 1000 488
sleep 0.5
import -window root "$work/selected.png" || fail "no screen picture"
cp "$work/selected.png" "$pictures/utility_selected.png"
moved=$(changed "$pictures/utility_panel.png" "$work/selected.png" "$trace")
echo "trace cell pixels changed: $moved"
[ "${moved%.*}" -gt 10 ] || fail "the panel's trace cell did not follow the selection"
# "MetaData.." opens "Trace information".
click 312 638
wait_window "Trace information"
sleep 0.8
read -r dx dy <<<"$(origin "Trace information")"
# Its "Sampling" sheet, where every trace has numbers.
click $((dx + 123)) $((dy + 256))
sleep 0.3
import -window root "$work/dialog.png" || fail "no screen picture"
convert "$work/dialog.png" -crop 600x270+"$dx"+"$dy" +repage "$pictures/utility_trace_info.png"
ink=$(dark "$pictures/utility_trace_info.png" 600x240+0+30)
echo "dark pixels of the trace table: $ink"
[ "$ink" -gt 1500 ] || fail "the trace information table is empty ($ink)"
xdotool key Escape
gone "Trace information"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
echo "pictures: $pictures/utility_panel.png $pictures/utility_trace_info.png"
