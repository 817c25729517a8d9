#!/usr/bin/env bash
# The waveform window's layout on a 1920x1080 screen: "kelmu --shell-open test.sac" shows the record
# maximised; the screen picture (wave_frame.png in $KELMU_PICTURE_DIR, else the third argument) must
# hold trace ink in the "Wave" page at the lower right, the utility panel's sheet at the lower left
# and the header grid's fields above it. Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test
cp "$data/sac/test.sac" "$work/test.sac"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 picture=$3
. "$work/common.sh"
launch --shell-open test.sac
wait_window "Kelmu - [test.sac]"
sleep 1
import -window root "$picture" || fail "no screen picture"
# The main window is 1728x972+86+48 and its left column 30% of its client width (about 518).
wave=$(dark "$picture" 1100x500+650+450)
head=$(dark "$picture" 400x200+110+130)
panel=$(dark "$picture" 400x200+110+500)
echo "dark pixels: wave page $wave, header pane $head, utility panel $panel"
[ "$wave" -gt 500 ] || fail "no traces in the Wave page ($wave dark pixels)"
[ "$head" -gt 1500 ] || fail "the header grid shows no fields ($head dark pixels)"
[ "$panel" -gt 2000 ] || fail "the utility panel shows no sheet ($panel dark pixels)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
    "$pictures/wave_frame.png"
echo "picture: $pictures/wave_frame.png"
