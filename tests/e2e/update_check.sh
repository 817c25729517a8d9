#!/usr/bin/env bash
# The update check in a real window: Python's own web server on the loopback serves the update page
# with a release date far in the future; the settings point the program at it. At start the question
# "Updation" must come up above the main window (found by its title with xwininfo); its picture
# (update_check.png in $KELMU_PICTURE_DIR, else the second argument) must show ink, and Return (Yes)
# must hand the download address to the desktop's opener (a stand-in xdg-open writes down what it
# got). Every wait is bounded; the program and the server are ended by their pids.
set -euo pipefail

program=$1
pictures=${KELMU_PICTURE_DIR:-${2:-.}}
here=$(dirname "$0")
. "$here/common.sh"
need_tools xvfb-run xwininfo import convert xauth xdotool python3 compare
make_work
cp "$here/common.sh" "$work/common.sh"
mkdir -p "$pictures" "$work/site" "$work/bin" "$work/config/Ardwen"
printf '<html><body><p>Kelmu updation: 2999-01-01</p></body></html>\n' >"$work/site/update.html"
cat >"$work/bin/xdg-open" <<'OPENER'
#!/bin/sh
echo "$@" >>"$(dirname "$0")/../opened"
OPENER
chmod +x "$work/bin/xdg-open"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/server.out" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
port=
for _ in $(seq 1 100); do
    port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.out" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "FAILED: python3 -m http.server did not start" >&2; exit 1; }
cat >"$work/config/Ardwen/Kelmu.ini" <<SETTINGS
[Settings]
UpdatePageAddress=http://127.0.0.1:$port/update.html
UpdateDownloadAddress=http://127.0.0.1:$port/download.html
SETTINGS

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 picture=$3 port=$4
export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" HOME="$work" QT_QPA_PLATFORM=xcb
export PATH="$work/bin:$PATH"
cd "$work"
"$program" >"$work/kelmu.log" 2>&1 &
pid=$!
. "$work/common.sh"
wait_window "Kelmu"
wait_window "Updation"
sleep 1
line=$(xwininfo -root -children | grep -F '"Updation": ("kelmu" ' | head -1)
echo "$line"
geometry=$(echo "$line" | sed -E 's/.* ([0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+) .*/\1/')
import -window root "$work/screen.png" || fail "no screen picture"
convert "$work/screen.png" -crop "$geometry" +repage "$picture"
ink=$(dark "$picture" "$(echo "$geometry" | sed -E 's/\+.*//')+0+0")
# The box is the one with the keyboard: Return answers Yes, its default.
id=$(echo "$line" | awk '{print $1}')
xdotool windowfocus --sync "$id" 2>/dev/null || true
xdotool key --window "$id" Return
for _ in $(seq 1 50); do
    [ -s "$work/opened" ] && break
    sleep 0.2
done
[ "$(cat "$work/opened" 2>/dev/null)" = "http://127.0.0.1:$port/download.html" ] ||
    fail "Yes did not open the download page ($(cat "$work/opened" 2>/dev/null))"
# The box against the screen after it went; its text dark on light (a blank box differs too).
gone "Updation"
sleep 0.5
import -window root "$work/after.png" || fail "no screen picture"
box=$(changed "$work/screen.png" "$work/after.png" "$geometry")
echo "pixels of the box differing from the screen after it: $box; dark in the box: $ink"
[ "${box%.*}" -gt 2000 ] || fail "no box drawn ($box pixels differ)"
[ "$ink" -gt 200 ] || fail "the box shows no text ($ink dark pixels)"
kill -0 "$pid" 2>/dev/null || fail "the program ended after the answer"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
    "$pictures/update_check.png" "$port"
echo "picture: $pictures/update_check.png"
