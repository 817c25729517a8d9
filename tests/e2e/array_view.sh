#!/usr/bin/env bash
# The "2Dary" page as a user runs it on a 1920x1080 screen: a record of 52 traces (two array rows of a
# wave running across the columns), written here, and its all-zero copy are opened in turn; the
# "2Dary" tab is clicked, its menu left of 150 pixels turns on Fine mode and then starts MOTION > Play.
# Half a second later the page must show the record's rank triangles: many colours where the copy
# shows one, differing from the squares drawn before, and changing as the animation plays (the copy's
# page stays as it was). The pictures go to $KELMU_PICTURE_DIR (else the fourth argument):
# array_squares.png, array_fine.png and array_blank.png. Every wait is bounded; each program is ended by
# its pid.
set -euo pipefail

program=$1
zero_copy=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare

# TXT-TAB: 52 traces of 2000 samples 1 ms apart; trace k (row k / 26, column k mod 26) holds a sine of
# 120 samples whose phase moves by a half turn every 13 columns.
/usr/bin/python3 - "$work/rec.txt" <<'PY'
import math
import sys

n, samples = 52, 2000
lines = ["TXT-TAB\t%d\t%d" % (n, samples), "DATE\t2024/01/01", "TIME\t00:00:00", "UNIT\tsec", "PUNIT\tm/s",
         "S.INTERVAL\t" + "\t".join(["0.001"] * n), "SAMPLES"]
for s in range(samples):
    row = ["%g" % (s * 0.001)]
    for k in range(n):
        row.append("%.5f" % math.sin(2 * math.pi * (s / 120.0 - (k % 26) / 13.0) + k // 26))
    lines.append("\t".join(row))
with open(sys.argv[1], "w") as f:
    f.write("\n".join(lines) + "\n")
PY
"$zero_copy" "$work/rec.txt" "$work/blank.sg2" >/dev/null || { echo "FAILED: no zero copy" >&2; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 name=$3 prefix=$4
. "$work/common.sh"
launch --shell-open "$name"
wait_window "Kelmu - [$name]"
sleep 1.5
# The main window is 1728x972+86+48; the tabs of the right column sit under its two upper panes.
click 821 301
sleep 0.5
import -window root "$work/$prefix.squares.png" || fail "no screen picture"
# The page's menu left of 150 pixels: MOTION, Speed up, Fine mode, Save as LEM.
popup 680 500
xdotool key Down Down Down Return
sleep 0.3
popup 680 500
xdotool key Down Right Return
sleep 0.5
import -window root "$work/$prefix.fine.png" || fail "no screen picture"
sleep 0.4
import -window root "$work/$prefix.later.png" || fail "no screen picture"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

for run in "rec.txt record" "blank.sg2 blank"; do
    set -- $run
    timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$1" "$2" ||
        { echo "FAILED: the window of $1" >&2; exit 1; }
done
cp "$work/record.squares.png" "$pictures/array_squares.png"
cp "$work/record.fine.png" "$pictures/array_fine.png"
cp "$work/blank.fine.png" "$pictures/array_blank.png"
echo "pictures: $pictures/array_squares.png $pictures/array_fine.png $pictures/array_blank.png"

array=420x50+650+350 # the two rows of nodes at the page's top left
colours() { convert "$1" -crop "$array" +repage -unique-colors -format "%w" info:; }
differ() {
    local n
    n=$(compare -metric AE -crop "$array" "$1" "$2" null: 2>&1 || true)
    echo "${n%% *}"
}
record=$(colours "$work/record.fine.png")
blank=$(colours "$work/blank.fine.png")
against_blank=$(differ "$work/record.fine.png" "$work/blank.fine.png")
against_squares=$(differ "$work/record.fine.png" "$work/record.squares.png")
played=$(differ "$work/record.fine.png" "$work/record.later.png")
still=$(differ "$work/blank.fine.png" "$work/blank.later.png")
echo "colours: record $record, blank $blank; pixels differing: from the blank $against_blank," \
    "from the squares $against_squares, while playing $played, the blank while playing $still"
status=0
[ "$record" -ge 8 ] || { echo "FAILED: the record's triangles show $record colours" >&2; status=1; }
[ "$blank" -le 3 ] || { echo "FAILED: the all-zero copy shows $blank colours" >&2; status=1; }
[ "${against_blank%.*}" -gt 2000 ] || { echo "FAILED: the record looks like its all-zero copy" >&2; status=1; }
[ "${against_squares%.*}" -gt 1000 ] || { echo "FAILED: fine mode draws the squares" >&2; status=1; }
[ "${played%.*}" -gt 500 ] || { echo "FAILED: the page does not change while playing" >&2; status=1; }
[ "${still%.*}" -eq 0 ] || { echo "FAILED: the all-zero copy changes while playing" >&2; status=1; }
exit $status
