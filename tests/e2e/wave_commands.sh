#!/usr/bin/env bash
# The waveform view's commands driven with the real mouse and keyboard on a 1920x1080 screen:
# "kelmu --shell-open test.sac second.sac" shows two waveform windows. In the second one the
# OPTION pop-up (a right click below the trace) chooses Type > Hatch+Wave and Line Color >
# 16 colors; the colour scale of the hatch plot then shows. The first window's TRACE pop-up (a
# right click inside the sample window) copies its trace, the second window's pastes it after its own:
# a second row appears. The last picture is wave_commands.png in $KELMU_PICTURE_DIR (else the third
# argument). Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare
cp "$data/sac/test.sac" "$work/test.sac"
cp "$data/sac/test.sac" "$work/second.sac"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 picture=$3
. "$work/common.sh"
launch --shell-open test.sac second.sac
wait_window "Kelmu - [second.sac]"
sleep 1
# saturated PICTURE WxH+X+Y: the strongly coloured pixels of that region.
saturated() {
    convert "$1" -crop "$2" +repage -colorspace HSL -channel G -separate -threshold 50% \
        -format "%[fx:round(mean*w*h)]" info:
}
# window N: the Window menu's entry N.
window() {
    xdotool key alt+w
    sleep 0.3
    xdotool key "$1"
    sleep 0.5
}
scale=40x110+1365+372  # the colour scale of a hatch plot
# A second trace row: its label (its number; the file leaves the station height undefined) and its
# trace below the first row's hatch band.
second_label=40x16+622+480
second_row=600x36+666+488
import -window root "$work/before.png" || fail "no screen picture"
colour_before=$(saturated "$work/before.png" "$scale")
popup 900 600
xdotool key Down Right Down Down Return
sleep 0.5
popup 900 600
xdotool key Down Down Down Right Down Down Return
sleep 0.5
import -window root "$work/hatch.png" || fail "no screen picture"
colour_after=$(saturated "$work/hatch.png" "$scale")
window 1
popup 675 408
xdotool key Down Return
sleep 0.3
window 2
popup 675 408
xdotool key Down Down Down Down Return
sleep 0.8
import -window root "$picture" || fail "no screen picture"
# Measured: 24 label and 1089 trace pixels, 0 where no row was pasted.
label=$(changed "$work/hatch.png" "$picture" "$second_label")
row=$(changed "$work/hatch.png" "$picture" "$second_row")
echo "colour scale: before $colour_before, after $colour_after; second row's pixels changed by the paste:" \
    "label $label, trace $row"
[ "$colour_before" -lt 100 ] || fail "a colour scale before Hatch+Wave ($colour_before)"
[ "$colour_after" -gt 1500 ] || fail "no colour scale after Hatch+Wave ($colour_after)"
[ "${label%.*}" -gt 10 ] || fail "no second row's label after the paste ($label)"
[ "${row%.*}" -gt 300 ] || fail "no second row's trace after the paste ($row)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
    "$pictures/wave_commands.png"
echo "picture: $pictures/wave_commands.png"
