#!/usr/bin/env bash
# The "D-DIA" sheet of the utility panel as a user runs an AE experiment on a 1920x1080 screen: an
# experiment folder of three six-trace cube records (made by kelmu_cube_records, the second argument)
# is opened at its first record; "1: Load PAD" loads the folder's set-up (its new event file is
# created), "Run.." picks and locates record after record until the last (the question at the end of
# the folder is answered No), and back on the first record "0: Extrac XYZ frm SG2" writes the event
# table of the three into the "Output: sheet" and the "X-Ys graph". Pictures of the sheet after the run (experiment_run.png), of the event
# table (experiment_table.png) and of its graph (experiment_graph.png) go to $KELMU_PICTURE_DIR, else
# the third argument. Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
records=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare
mkdir -p "$work/exp"
"$records" "$work/exp/" 3

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3
. "$work/common.sh"
launch --shell-open exp/000001.sg2
wait_window "Kelmu - [000001.sg2]"
sleep 2
picks=330x140+205+700 # the pick rows 16 to 21 of "D-DIA"
click 283 981         # the "D-DIA" tab
import -window root "$work/before.png" || fail "no screen picture"
# "1: Load PAD" of row 6, then its "Do..".
click 498 554
xdotool key Down Return
sleep 0.5
click 157 554
wait_window "Load PAD file"
xdotool type --delay 20 -- "$work/exp/cube.pad"
xdotool key Return
gone "Load PAD file"
wait_window "Kelmu" # the event file is new: create it
xdotool key Return
gone "Kelmu"
# "Run.." of row 24: three records, then the end of the folder.
click 257 922
wait_window "Kelmu"
xdotool key Escape
gone "Kelmu"
sleep 1
wait_window "Kelmu - [000003.sg2]"
import -window root "$pictures/experiment_run.png" || fail "no screen picture"
ink=$(changed "$work/before.png" "$pictures/experiment_run.png" "$picks")
echo "pick cells changed: $ink"
[ "${ink%.*}" -gt 1500 ] || fail "the run left no picks in the sheet ($ink pixels)"
for k in 1 2 3; do
    grep -a -q "Located: M=6" "$work/exp/00000$k.sg2" || fail "record $k was not located and saved"
done
# Back to the first record with the tool bar's "Load Previous", row 26 scrolled into view, and its
# "Do.." with "0: Extrac XYZ frm SG2": the table of the three records, each picture compared with the same region before.
click 559 83
wait_window "Kelmu - [000002.sg2]"
click 559 83
wait_window "Kelmu - [000001.sg2]"
# The sheet and the graph as they stand before the table is written, to compare with.
click 208 384 # "Output: sheet"
sleep 1
import -window root "$work/table_before.png" || fail "no screen picture"
click 120 384 # back to "Utilities"
click 895 301 # "X-Ys graph"
sleep 1.5
import -window root "$work/graph_before.png" || fail "no screen picture"
xdotool mousemove 300 700
sleep 0.2
xdotool click 5 click 5
sleep 0.5
click 158 824
wait_window "Kelmu"
xdotool key Escape
gone "Kelmu"
sleep 1
click 208 384 # "Output: sheet"
sleep 1
import -window root "$work/table.png" || fail "no screen picture"
convert "$work/table.png" -crop 520x200+86+400 +repage "$pictures/experiment_table.png"
cells=$(changed "$work/table_before.png" "$work/table.png" 500x120+96+440)
echo "pixels of the event table written: $cells"
[ "${cells%.*}" -gt 800 ] || fail "the event table is empty ($cells pixels changed)"
click 895 301 # "X-Ys graph"
sleep 1.5
import -window root "$work/graph.png" || fail "no screen picture"
convert "$work/graph.png" -crop 1200x680+610+310 +repage "$pictures/experiment_graph.png"
drawn=$(changed "$work/graph_before.png" "$work/graph.png" 1180x660+620+320)
marks=$(changed "$work/graph_before.png" "$work/graph.png" 366x216+690+375) # inside the axes' frame
echo "pixels of the graph drawn: $drawn, of them inside the frame: $marks"
[ "${drawn%.*}" -gt 1000 ] || fail "the graph of the event table is empty ($drawn pixels changed)"
[ "${marks%.*}" -gt 10 ] || fail "the graph shows no event of the table ($marks pixels inside its frame)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 110 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
echo "pictures: $pictures/experiment_run.png $pictures/experiment_table.png $pictures/experiment_graph.png"
