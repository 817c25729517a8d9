#!/usr/bin/env bash
# The header grid, the data sheet and the X-Y graph of the waveform window on a 1920x1080 screen:
# "kelmu --shell-open test.sac" shows the record's header in the header grid; the corner button "M"
# of "Output: sheet" loads spectrum.ps0 through its "Load PS0 file" dialog, which fills the sheet;
# the "X-Ys graph" page draws the table, and a drag from right to left across the plot reverses its
# x axis; at the end the record's all-zero copy is handed to the program, whose header grid must differ
# from the record's. Pictures (data_sheet_*.png in $KELMU_PICTURE_DIR, else the fourth argument) are
# compared before and after each step. Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare
cp "$data/sac/test.sac" "$work/test.sac"
cp "$data/psdata/spectrum.ps0" "$work/spectrum.ps0"
"$zero_copy" "$work/test.sac" "$work/blank.sg2" >/dev/null || { echo "FAILED: no zero copy" >&2; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3
. "$work/common.sh"
launch --shell-open test.sac
shot() {
    sleep 1
    import -window root "$pictures/$1" || fail "no screen picture $1"
}
wait_window "Kelmu - [test.sac]"
# The main window is 1728x972+86+48; the header grid sits at the top of the left column, the lower
# left tabs below it, the main tabs at the right.
shot data_sheet_head.png
head=350x200+100+120
# The graph page before the table is loaded, to compare with.
click 895 301
shot data_sheet_graph_before.png

# "Output: sheet", then the corner button's menu: its sixth item is "Load PS0 file".
click 208 384
shot data_sheet_empty.png
xdotool mousemove 96 408
sleep 0.2
xdotool click 3
sleep 0.5
xdotool key Down Down Down Down Down Down Return
wait_window "Load PS0 file"
sleep 0.5
xdotool type --delay 20 -- "$work/spectrum.ps0"
xdotool key Return
gone "Load PS0 file"
shot data_sheet_sheet.png
filled=$(changed "$pictures/data_sheet_empty.png" "$pictures/data_sheet_sheet.png" 500x300+90+400)
echo "pixels the loaded table changed in the sheet: $filled"
[ "$filled" -gt 2000 ] || fail "the sheet did not fill ($filled pixels changed)"

# The graph page, then a drag from 70% to 20% of the plot's width (page 100 mm from a 20 mm margin,
# 3.78 pixels a millimetre at 96 dpi).
click 895 301
shot data_sheet_graph.png
# The page, and inside the axes' frame the curve and the marks of the table (about 4900 and 365
# pixels; 0 on a page left as it was, and 0 inside an empty frame).
ink=$(changed "$pictures/data_sheet_graph_before.png" "$pictures/data_sheet_graph.png" 500x300+610+320)
marks=$(changed "$pictures/data_sheet_graph_before.png" "$pictures/data_sheet_graph.png" 360x210+692+378)
echo "pixels of the graph drawn: $ink, of them inside the frame: $marks"
[ "${ink%.*}" -gt 1000 ] || fail "the graph draws nothing ($ink pixels changed)"
[ "${marks%.*}" -gt 100 ] || fail "the graph shows no curve of the table ($marks pixels inside its frame)"
left=$((608 + 76))
xdotool mousemove $((left + 265)) 420
sleep 0.2
xdotool mousedown 1
for x in 240 200 160 120 90 76; do
    xdotool mousemove $((left + x)) 420
    sleep 0.1
done
xdotool mouseup 1
shot data_sheet_drag.png
moved=$(changed "$pictures/data_sheet_graph.png" "$pictures/data_sheet_drag.png" 500x300+610+320)
echo "pixels the drag changed in the graph: $moved"
[ "$moved" -gt 500 ] || fail "the drag did not change the x range ($moved pixels changed)"
# The copy's header grid, laid out alike, names its own source in its note (about 1100 pixels).
timeout 20 "$program" --shell-open "$work/blank.sg2" >>"$work/kelmu.log" 2>&1 || fail "the hand-over did not end"
wait_window "Kelmu - [blank.sg2]"
shot data_sheet_blank.png
fields=$(changed "$pictures/data_sheet_head.png" "$pictures/data_sheet_blank.png" "$head")
ink=$(dark "$pictures/data_sheet_head.png" "$head")
echo "header grid pixels differing from the copy's: $fields (dark $ink)"
[ "${fields%.*}" -gt 300 ] || fail "the header grid shows no fields of the record ($fields pixels differ)"
[ "$ink" -lt 35000 ] || fail "the header grid is black ($ink dark pixels)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 110 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
echo "pictures: $pictures/data_sheet_*.png"
