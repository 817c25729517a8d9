#!/usr/bin/env bash
# Three SEG-2 files dragged onto the main window on a 1920x1080 screen, from a small window that drags
# files as a file manager does (kelmu_drag_files, beside the program): "Create New Trace Section" must
# come; trace #2 = 3 is typed and "#1....#2" pressed; the new name section.sg2 is typed into the save
# dialog "File for Combined Waveform Data". The section (traces 1 to 3 of every file, nine traces) must be written and
# shown in its window, each trace's row of the "Wave" page carrying wiggles where the section's all-zero copy, opened
# alike, has a flat line. Then one file is dragged onto the Wave page, trace #1 = 2 typed in the
# dialog and "#1 + S * #2" pressed: its traces 2 and 3 (trace #2 stays 9999, the file's last) must be
# appended and drawn, and Save must write the eleven traces. Pictures: trace_section_dialog.png,
# trace_section.png, trace_section_wave_dialog.png and trace_section_added.png in $KELMU_PICTURE_DIR,
# else the fourth argument. Every wait is bounded; the programs are ended by pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test
drag=$(dirname "$program")/kelmu_drag_files
dump=$(dirname "$program")/kelmu_record_dump
[ -x "$drag" ] || { echo "FAILED: no $drag" >&2; exit 1; }
for shot in shot1 shot2 shot3; do
    cp "$data/seg2/20130107_103041000.CET.3c.cont.0.seg2" "$work/$shot.seg2"
done

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 drag=$3 pictures=$4
. "$work/common.sh"
launch
wait_window "Kelmu"
sleep 1
# drop_and_type X Y EDIT_X TEXT PICTURE FILE...: the files dragged from a drag source right of the
# main window (1728x972+86+48) to X, Y; in the dialog that comes, TEXT typed into the edit whose centre
# is EDIT_X right of the dialog's corner (in its first row), and the dialog pictured into PICTURE. The
# dialog's corner is left in dx, dy.
drop_and_type() {
    local x=$1 y=$2 edit=$3 text=$4 picture=$5
    shift 5
    "$drag" 1830 10 "$@" >>"$work/drag.log" 2>&1 &
    source_pid=$!
    for _ in $(seq 1 50); do
        xwininfo -root -children 2>/dev/null | grep -F '"drag files"' >/dev/null && break
        sleep 0.2
    done
    sleep 0.5
    xdotool mousemove 1870 50
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    for step in 1850 1800 $(((1800 + x) / 2)) $((x + 50)) "$x"; do
        xdotool mousemove "$step" "$y"
        sleep 0.2
    done
    sleep 0.5
    xdotool mouseup 1
    wait_window "Create New Trace Section"
    sleep 0.5
    read -r dx dy <<<"$(origin "Create New Trace Section")"
    click $((dx + edit)) $((dy + 22))
    xdotool key ctrl+a
    xdotool type --delay 40 "$text"
    sleep 0.3
    import -window root "$work/dialog.png" || fail "no screen picture"
    convert "$work/dialog.png" -crop 500x356+$((dx - 20))+$((dy - 20)) +repage "$pictures/$picture"
}
# Trace #2 (edit 2570 at 285,10, 70x24) = 3.
drop_and_type 900 500 320 3 trace_section_dialog.png shot2.seg2 shot3.seg2 shot1.seg2
# "#1....#2" (button 1020 at 235,114, 215x30).
click $((dx + 342)) $((dy + 129))
wait_window "File for Combined Waveform Data"
sleep 0.5
xdotool type --delay 40 "section.sg2"
sleep 0.5
xdotool key Return
gone "File for Combined Waveform Data"
wait_window "Kelmu - [section.sg2]"
sleep 1.5
import -window root "$pictures/trace_section.png" || fail "no screen picture"
cp section.sg2 section9.sg2
kill "$source_pid" 2>/dev/null || true
wait "$source_pid" 2>/dev/null || true

# shot1.seg2 dragged onto the Wave page: the dialog comes with trace #2 = 9999; trace #1 = 2 is typed
# and "#1 + S * #2" pressed, so traces 2 and 3 of the file are appended; Save writes the record.
# Trace #1 (edit 2560 at 95,10, 70x24) = 2.
drop_and_type 1400 850 130 2 trace_section_wave_dialog.png shot1.seg2
# "#1 + S * #2" (button 1010 at 10,114, 215x30).
click $((dx + 117)) $((dy + 129))
gone "Create New Trace Section"
sleep 1.5
import -window root "$pictures/trace_section_added.png" || fail "no screen picture"
# The tool bar's Save (57603, right of the deletion button).
click 884 83
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
kill "$source_pid" 2>/dev/null || true
exit 0
INSIDE

cat >"$work/blank.sh" <<'BLANK'
set -u
program=$1 work=$2 picture=$3
export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config2" HOME="$work" QT_QPA_PLATFORM=xcb
cd "$work"
"$program" --shell-open blank.sg2 >"$work/kelmu.log" 2>&1 &
pid=$!
. "$work/common.sh"
wait_window "Kelmu - [blank.sg2]"
sleep 1.5
import -window root "$picture" || fail "no screen picture"
stop
exit 0
BLANK

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$drag" \
    "$pictures" || { echo "FAILED: the drop" >&2; exit 1; }
echo "pictures: $pictures/trace_section_dialog.png $pictures/trace_section.png"
echo "          $pictures/trace_section_wave_dialog.png $pictures/trace_section_added.png"
"$dump" "$work/section9.sg2" | grep -q '^record QZ_WaveDataSeg2 traces 9$' ||
    { echo "FAILED: section.sg2 does not hold 9 traces" >&2; "$dump" "$work/section9.sg2" | head -3 >&2; exit 1; }
# The saved record: the section's nine traces, then traces 2 and 3 of shot1.seg2.
"$dump" "$work/section.sg2" | grep -q '^record QZ_WaveDataSeg2 traces 11$' ||
    { echo "FAILED: the drop on the Wave page did not give 11 traces" >&2; "$dump" "$work/section.sg2" | head -3 >&2; exit 1; }
traces_of() { "$dump" "$1" | grep '^trace ' | sed -E 's/^trace [0-9]+ //'; }
[ "$(traces_of "$work/section.sg2" | sed -n 10,11p)" = "$(traces_of "$work/shot1.seg2" | sed -n 2,3p)" ] ||
    { echo "FAILED: the appended traces are not traces 2 and 3 of shot1.seg2" >&2; exit 1; }
# The first screen row of the "Wave" page of the waveform window.
wave_top=320
for n in 9 11; do
    [ $n = 9 ] && record=section9.sg2 shown=trace_section.png || record=section.sg2 shown=trace_section_added.png
    "$zero_copy" "$work/$record" "$work/blank.sg2" >/dev/null || { echo "FAILED: no zero copy" >&2; exit 1; }
    timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/blank.sh" "$program" "$work" \
        "$work/blank.png" || { echo "FAILED: the blank section" >&2; exit 1; }
    # Only the "Wave" page, below the main tabs: the trace and comparison panes above it draw the
    # selected trace too.
    convert "$pictures/$shown" -crop "1920x$((1080 - wave_top))+0+$wave_top" +repage -colorspace Gray -depth 8 \
        "$work/section.pgm"
    convert "$work/blank.png" -crop "1920x$((1080 - wave_top))+0+$wave_top" +repage -colorspace Gray -depth 8 \
        "$work/blank.pgm"
    /usr/bin/python3 "$here/ink_rows.py" "$work/section.pgm" "$work/blank.pgm" $n 12 ||
        { echo "FAILED: $shown does not draw $n traces of wiggles" >&2; exit 1; }
done
