#!/usr/bin/env bash
# Acquisition with the simulated digitizer as a user runs it on a 1920x1080 screen: File > New (the
# tool bar's first button) asks for an ".adc" set-up, and the new window shows the simulator's twelve
# traces, still flat, and the A/D rows of "Opt, A/D". "Patah.." chooses the folder of the events
# (which turns "Auto save" on), "Continuous mode" is ticked, "Setup/Start" prepares the traces, and
# the run button runs the acquisition for a second until "Pause". The folder must then hold
# numbered SEG-2 files and the "Wave" page the last event where flat lines were. The picture of the
# running acquisition (acquisition.png) goes to $KELMU_PICTURE_DIR, else the third argument. Every
# wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test od
cp "$data/adc/sim.adc" "$work/sim.adc"
mkdir "$work/events"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3
. "$work/common.sh"
launch
wait_window "Kelmu"
sleep 1
click 115 83 # File > New
wait_window "Load cinfiger file for A/D device"
sleep 0.5
click 937 646
xdotool type --delay 40 -- "sim.adc"
xdotool key Return
gone "Load cinfiger file for A/D device"
sleep 1.5
wave=660x340+660+330 # the twelve traces on "Wave"
# The A/D rows below the locked display rows.
xdotool mousemove 300 850
sleep 0.2
xdotool click --repeat 4 --delay 100 5
sleep 0.5
import -window root "$work/before.png" || fail "no screen picture"
click 158 782 # "Patah.."
wait_window "Select a folder"
sleep 0.5
xdotool type --delay 40 -- "$work/events"
xdotool key Return
gone "Select a folder"
sleep 0.5
click 118 722 # "Continuous mode"
click 253 722 # "Setup/Start"
sleep 0.5
click 358 762 # "Run.."
sleep 1
import -window root "$pictures/acquisition.png" || fail "no screen picture"
click 358 762 # "Pause"
sleep 0.5
import -window root "$work/paused.png" || fail "no screen picture"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop

files=$(ls "$work/events")
count=$(echo "$files" | grep -c -E '^[0-9]{6}\.sg2$' || true)
echo "events saved: $count ($(echo $files | head -c 200))"
[ "$count" -ge 3 ] || fail "the folder holds $count numbered events"
[ "$(echo "$files" | head -1)" = "000000.sg2" ] || fail "the first event is not 000000.sg2"
[ "$(od -An -tx1 -N2 "$work/events/000000.sg2" | tr -d ' ')" = "553a" ] || fail "000000.sg2 is no SEG-2 file"
drawn=$(changed "$work/before.png" "$work/paused.png" "$wave")
echo "pixels of the traces changed by the run: $drawn"
[ "${drawn%.*}" -gt 5000 ] || fail "the traces did not change with the events ($drawn pixels)"
# Each of the twelve flat lines before the run has wiggles about it after.
wiggles "$work/paused.png" "$work/before.png" 12 || fail "the last event's traces are not all drawn"
panel=$(changed "$work/before.png" "$pictures/acquisition.png" 380x60+86+710)
echo "run rows changed: $panel"
[ "${panel%.*}" -gt 50 ] || fail "the run button did not change ($panel pixels)"
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
echo "picture: $pictures/acquisition.png"
