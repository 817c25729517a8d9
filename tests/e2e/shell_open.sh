#!/usr/bin/env bash
# Files from the desktop in a real window: "kelmu --shell-open blank.sg2" (the all-zero copy of
# test.sac) with no program running starts one that shows the record maximised ("Kelmu -
# [blank.sg2]"); a second "--shell-open" of test.sac hands it to that program and ends at once, and
# its window comes to the front. The screen picture (shell_open.png in $KELMU_PICTURE_DIR, else the
# fourth argument) must show the record's wiggle in the document window where the copy's window drew
# a flat line. Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test
cp "$data/sac/test.sac" "$work/test.sac"
"$zero_copy" "$work/test.sac" "$work/blank.sg2" >"$work/traces" || { echo "FAILED: no zero copy" >&2; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 picture=$3
export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" HOME="$work" QT_QPA_PLATFORM=xcb
cd "$work"
# A relative name: the program is handed the absolute path.
"$program" --shell-open blank.sg2 >"$work/kelmu.log" 2>&1 &
pid=$!
. "$work/common.sh"
# The main window is the only top-level "Kelmu - [" window (not the sub-windows or the splash).
wait_window "Kelmu - [blank.sg2]"
sleep 1
import -window root "$work/first.png" || fail "no screen picture"
# The running program takes the second file; the sender ends by itself.
timeout 20 "$program" --shell-open "$work/test.sac" >>"$work/kelmu.log" 2>&1 || fail "the hand-over did not end"
wait_window "Kelmu - [test.sac]"
sleep 1
import -window root "$picture" || fail "no screen picture"
# The document window fills the main window below its tool bar (1728x972+86+48), laid out as the
# copy's: the record's wiggle where the copy's line is flat, on white.
wiggles "$picture" "$work/first.png" "$(cat "$work/traces")" || fail "the handed record draws no wiggle"
ink=$(dark "$picture" 1600x700+110+160)
echo "dark pixels of the document window: $ink"
[ "$ink" -lt 500000 ] || fail "the document window is not white ($ink dark pixels)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
    "$pictures/shell_open.png"
echo "picture: $pictures/shell_open.png"
