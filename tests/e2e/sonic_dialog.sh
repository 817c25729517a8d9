#!/usr/bin/env bash
# File > Load Sonic.... as a user runs it on a 1920x1080 screen: a sonic log (".org", mode 3: four
# receiver pairs, 100 m to 110 m in 0.5 m steps) written from its layout by Python; the menu item
# clicked, the log read through the Load button, pairs 3 and 4 checked beside pair 1, skip 2 typed, the
# new file named through New File..., then OK. The dialog must show the header where it was empty
# before the log was read, and count 30 traces; run.sg2 must be written and shown in its window with
# wiggles where the same window on its all-zero copy draws flat lines. Pictures of the dialog
# (sonic_dialog.png), of the record (sonic_record.png) and of its copy (sonic_blank.png) go to $KELMU_PICTURE_DIR, else the third
# argument. Every wait is bounded; each program is ended by its pid.
set -euo pipefail

program=$1
zero_copy=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test python3 compare
python3 - "$work/run.org" <<'LOG'
import math, struct, sys
samples, pairs, levels = 256, 4, 20
head = ("SONIC LOG     " "21/03/04" "102030" "H07" "3" "%4d" % samples + "5" "us" " 15" "50" "cm" "DOWN"
        "%6.1f" % 100.0 + "%6.1f" % 110.0).encode()
data = bytearray(512 + levels * (512 + 2 * pairs * samples))
data[:len(head)] = head
for i in range(pairs):
    name = ("T1-->R%d" % (i + 1)).encode()
    data[512 + 32 * i:512 + 32 * i + len(name)] = name
for level in range(levels):
    for i in range(pairs):
        at = 512 + level * (512 + 2 * pairs * samples) + 512 + 2 * samples * i
        onset = 40 + 12 * i + level
        for j in range(samples):
            t = j - onset
            v = 3000 * math.exp(-t / 30.0) * math.sin(t / 3.0) if t >= 0 else 0.0
            struct.pack_into("<h", data, at + 2 * j, int(v))
open(sys.argv[1], "wb").write(data)
LOG

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3
. "$work/common.sh"
launch

wait_window "Kelmu"
sleep 1
# The main window is 1728x972+86+48; in its File menu (rows of 22 pixels, 12 for a separator)
# Load Sonic.... is the sixth item, after a separator.
click 106 56
click 150 189
wait_window "Load SONIC data file"
sleep 0.5
read -r dx dy <<<"$(origin "Load SONIC data file")"
import -window root "$work/opened.png" || fail "no screen picture"
# Button 1050 at 120,10 (220x26).
click $((dx + 230)) $((dy + 23))
wait_window "Load Sonic Data File"
sleep 0.5
xdotool type --delay 40 "run.org"
sleep 0.5
xdotool key Return
gone "Load Sonic Data File"
sleep 0.5
# Pair boxes 3 and 4 at 362,80 and 362,106; the skip edit at 478,262 (100x24).
click $((dx + 370)) $((dy + 91))
click $((dx + 370)) $((dy + 117))
click $((dx + 528)) $((dy + 274))
xdotool key ctrl+a
xdotool type --delay 40 "2"
sleep 0.3
# Button 1060 at 10,352 (100x26).
click $((dx + 60)) $((dy + 365))
wait_window "Save to"
sleep 0.5
xdotool type --delay 40 "run.sg2"
sleep 0.5
xdotool key Return
gone "Save to"
sleep 0.5
import -window root "$work/dialog.png" || fail "no screen picture"
convert "$work/dialog.png" -crop 640x460+$((dx - 20))+$((dy - 20)) +repage "$pictures/sonic_dialog.png"
# The header text (120,44, 220x296) against the dialog as it opened: about 2000 pixels written.
header=$(changed "$work/opened.png" "$work/dialog.png" 200x280+$((dx + 130))+$((dy + 50)))
echo "pixels of the header text written: $header"
[ "${header%.*}" -gt 300 ] || fail "no header text in the dialog ($header pixels changed)"
# OK at 370,384 (100x24).
click $((dx + 420)) $((dy + 396))
wait_window "Kelmu - [run.sg2]"
sleep 1
[ -s "$work/run.sg2" ] || fail "run.sg2 was not written"
# What the file holds, read by the library's own dump beside the program.
dump=$(dirname "$program")/kelmu_record_dump
[ -x "$dump" ] || fail "no $dump"
"$dump" "$work/run.sg2" | grep -q '^record QZ_WaveDataSeg2 traces 30$' || fail "run.sg2 does not hold 30 traces"
normalised
import -window root "$pictures/sonic_record.png" || fail "no screen picture"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

# The log's samples are tenths with a descaling factor of 0.001: the view's OPTION menu (right of the
# traces) normalises them to their maximum.
cat >>"$work/common.sh" <<'SHOT'
normalised() {
    xdotool mousemove 1500 600
    sleep 0.2
    xdotool mousemove 1500 601
    sleep 0.2
    xdotool click 3
    sleep 0.5
    xdotool key Down Down Down Down Right Down Return
    sleep 1
}
SHOT

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
echo "pictures: $pictures/sonic_dialog.png $pictures/sonic_record.png"
traces=$("$zero_copy" "$work/run.sg2" "$work/blank.sg2") || { echo "FAILED: no zero copy of run.sg2" >&2; exit 1; }
picture_alone blank.sg2 "$work/blank.png" normalised
cp "$work/blank.png" "$pictures/sonic_blank.png"
wiggles "$pictures/sonic_record.png" "$work/blank.png" "$traces" ||
    { echo "FAILED: the traces of run.sg2 are not all drawn" >&2; exit 1; }
