#!/usr/bin/env bash
# Files from the desktop in a real window: "kelmu --shell-open test.sac" with no program running
# starts one that shows the record maximised ("Kelmu - [test.sac]"); a second "--shell-open" of
# another file hands it to that program and ends at once, and its window comes to the front. The
# screen picture (shell_open.png in $KELMU_PICTURE_DIR, else the third argument) must show trace
# ink in the document window. Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test
cp "$data/sac/test.sac" "$work/test.sac"
cp "$data/sac/test.sac" "$work/second.sac"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 picture=$3
export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" HOME="$work" QT_QPA_PLATFORM=xcb
cd "$work"
# A relative name: the program is handed the absolute path.
"$program" --shell-open test.sac >"$work/kelmu.log" 2>&1 &
pid=$!
. "$work/common.sh"
# The main window is the only top-level "Kelmu - [" window (not the sub-windows or the splash).
wait_window "Kelmu - [test.sac]"
# The running program takes the second file; the sender ends by itself.
timeout 20 "$program" --shell-open "$work/second.sac" >>"$work/kelmu.log" 2>&1 || fail "the hand-over did not end"
wait_window "Kelmu - [second.sac]"
sleep 1
import -window root "$picture" || fail "no screen picture"
# The document window fills the main window below its tool bar (1728x972+86+48): dark trace and
# label pixels on white there.
ink=$(dark "$picture" 1600x700+110+160)
echo "ink pixels: $ink"
[ "$ink" -gt 500 ] || fail "no traces in the document window ($ink dark pixels)"
[ "$ink" -lt 500000 ] || fail "the document window is not white ($ink dark pixels)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
    "$pictures/shell_open.png"
echo "picture: $pictures/shell_open.png"
