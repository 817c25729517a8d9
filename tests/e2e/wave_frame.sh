#!/usr/bin/env bash
# The waveform window's layout on a 1920x1080 screen: "kelmu --shell-open test.sac" shows the record
# maximised, and so does its all-zero copy. The record's picture (wave_frame.png in $KELMU_PICTURE_DIR,
# else the fourth argument) must hold the trace's wiggle in the "Wave" page where the copy draws a flat
# line, the header grid's fields at the upper left must differ from the copy's (its note), and the
# utility panel's sheet below must show its filled rows unlike its empty ones. Every wait is bounded; each
# program is ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare
cp "$data/sac/test.sac" "$work/test.sac"
traces=$("$zero_copy" "$work/test.sac" "$work/blank.sg2") || { echo "FAILED: no zero copy" >&2; exit 1; }

for name in test.sac blank.sg2; do
    picture_alone "$name" "$work/$name.png" || { echo "FAILED: the window of $name" >&2; exit 1; }
done
cp "$work/test.sac.png" "$pictures/wave_frame.png"
cp "$work/blank.sg2.png" "$pictures/wave_frame_blank.png"
echo "pictures: $pictures/wave_frame.png $pictures/wave_frame_blank.png"

# The main window is 1728x972+86+48 and its left column 30% of its client width (about 518). The
# header grid's NOTE row names the record's own source where the copy's tells its own; the utility
# panel's rows 1 to 5 (texts on coloured cells) are set against its empty rows 15 to 19, whose lines
# alone differ by about 3000 pixels.
head=400x200+110+130
status=0
wiggles "$work/test.sac.png" "$work/blank.sg2.png" "$traces" ||
    { echo "FAILED: the Wave page draws no wiggle where the copy is flat" >&2; status=1; }
fields=$(changed "$work/test.sac.png" "$work/blank.sg2.png" "$head")
head_ink=$(dark "$work/test.sac.png" "$head")
cells=$(regions_differ "$work/test.sac.png" 380x100+110+441 +110+737)
echo "header pixels differing from the copy's: $fields (dark $head_ink of 80000);" \
    "utility panel's filled rows against its empty rows: $cells pixels differ"
# Measured: 1153 header pixels against 0 when both grids are alike; 36841 panel pixels.
[ "${fields%.*}" -gt 300 ] || { echo "FAILED: the header grid does not show the record's fields ($fields)" >&2; status=1; }
# Light cells, not a black pane.
[ "$head_ink" -lt 40000 ] || { echo "FAILED: the header grid is black ($head_ink dark pixels)" >&2; status=1; }
[ "${cells%.*}" -gt 15000 ] || { echo "FAILED: the utility panel shows no sheet ($cells)" >&2; status=1; }
exit $status
