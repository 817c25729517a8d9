#!/usr/bin/env bash
# Rank for hatch plot as a user runs it on a 1920x1080 screen: the recorder's three-trace SEG-2
# file shown as Hatch (the view's OPTION menu, Type > Hatch), then OPTION > Rank for hatch plot;
# in "Option for hatch plot" the minimum, maximum and palette cells are double-clicked and typed
# into, and Operation > OK closes the dialog. The hatch band must change colour. Pictures of the
# dialog (hatch_dialog.png) and of the record after it (hatch_ranks.png) go to $KELMU_PICTURE_DIR,
# else the third argument. Every wait is bounded; the program is ended by its pid.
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
# OPTION > Type > Hatch.
popup 900 600
xdotool key Down Right Down Return
sleep 1
hatch=560x130+680+410 # the hatch band of the three traces
import -window root "$work/before.png" || fail "no screen picture"
# OPTION > Rank for hatch plot, the eighth item.
popup 900 600
xdotool key Down Down Down Down Down Down Down Down Return
wait_window "Option for hatch plot"
sleep 0.5
read -r dx dy <<<"$(origin "Option for hatch plot")"
# Under the menu bar the top heading, the row of headings, then minimum, maximum and palette; the
# value column B begins 104 pixels in.
type_cell $((dx + 140)) $((dy + 68)) "-0.0002"
type_cell $((dx + 140)) $((dy + 88)) "0.0002"
type_cell $((dx + 140)) $((dy + 108)) "3"
import -window root "$work/dialog.png" || fail "no screen picture"
convert "$work/dialog.png" -crop 700x340+$((dx - 17))+$((dy - 15)) +repage "$pictures/hatch_dialog.png"
# Operation > OK.
xdotool mousemove $((dx + 38)) $((dy + 8))
sleep 0.2
xdotool click 1
sleep 0.4
xdotool key Down Return
gone "Option for hatch plot"
sleep 1
import -window root "$pictures/hatch_ranks.png" || fail "no screen picture"
changed=$(compare -metric AE -crop "$hatch" "$work/before.png" "$pictures/hatch_ranks.png" null: 2>&1 || true)
changed=${changed%% *}
echo "hatch pixels changed: $changed"
[ "${changed%.*}" -gt 20000 ] || fail "the hatch colours did not change ($changed pixels)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
echo "pictures: $pictures/hatch_dialog.png $pictures/hatch_ranks.png"
