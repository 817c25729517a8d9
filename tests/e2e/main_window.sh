#!/usr/bin/env bash
# Starts kelmu under xvfb-run (1920x1080, a real X window) with a file name on its command line and
# checks that it shows its main window "Kelmu" at 1728x972+86+48 with no document; a picture of the
# whole screen goes to main_window.png in the picture folder ($KELMU_PICTURE_DIR, else the second
# argument). Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
pictures=${KELMU_PICTURE_DIR:-${2:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test xprop

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 picture=$3
# The program's settings and run-time files stay in the test's folder.
export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" HOME="$work" QT_QPA_PLATFORM=xcb
# The file named on the command line is never opened, so it need not exist.
"$program" "$work/run07xp.sg2" >"$work/kelmu.log" 2>&1 &
pid=$!
. "$work/common.sh"

# The main window: a viewable top-level "Kelmu" window of the normal kind (the splash has the
# same name but the splash kind).
line=
seen=
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended at start-up"
    while read -r candidate; do
        # (xwininfo and xprop without a window id would wait for a click: ask only with one)
        id=$(echo "$candidate" | awk '{print $1}')
        [ -n "$id" ] || continue
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null || true)
        # (Qt names the normal kind after the splash kind as a fall-back for window managers)
        echo "$type" | grep -q '_NET_WM_WINDOW_TYPE_NORMAL' || continue
        echo "$type" | grep -q '_NET_WM_WINDOW_TYPE_SPLASH' && continue
        seen=$candidate
        # A window just mapped may not have its size yet: wait for the placement.
        echo "$candidate" | grep -q ' 1728x972+86+48 ' && line=$candidate
    done < <(xwininfo -root -children 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "Kelmu": \("kelmu" ' || true)
    [ -n "$line" ] && break
    sleep 0.2
done
[ -n "$line" ] || { [ -n "${seen:-}" ] && fail "main window not at 1728x972+86+48: $seen"; fail "no viewable top-level window \"Kelmu\""; }
echo "$line"
# 90% of 1920x1080 from 5% of that size; the title alone means no document is open.
echo "$line" | grep -q ' 1728x972+86+48 ' || fail "main window not at 1728x972+86+48"
sleep 1
import -window root "$picture" || fail "no screen picture"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
    "$pictures/main_window.png"
echo "picture: $pictures/main_window.png"
