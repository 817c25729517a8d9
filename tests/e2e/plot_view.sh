#!/usr/bin/env bash
# The record's window as a user drives it from the keyboard: File > Export... names a .png in the
# "Save to graphic file" dialog, and File > Print Preview shows the page. The exported picture must
# have the view's extent at 96 dpi (964x340 for test.sac) and hold the trace's wiggle where the
# picture exported alike from the record's all-zero copy has a flat line; the screen with the preview
# goes to plot_view_preview.png and the pictures to plot_view_export.png and plot_view_blank.png in the
# picture folder ($KELMU_PICTURE_DIR, else the fourth argument). Every wait is bounded; each program is
# ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test identify
cp "$data/sac/test.sac" "$work/test.sac"
traces=$("$zero_copy" "$work/test.sac" "$work/blank.sg2") || { echo "FAILED: no zero copy" >&2; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3 name=${4:-test.sac}
. "$work/common.sh"
launch --shell-open "$name"
keys() {
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.2
    done
}

wait_window "Kelmu - [$name]"
sleep 1
main=$(xdotool search --name "^Kelmu - \\[${name//./\\.}\\]\$" | head -1)
xdotool windowfocus "$main" 2>/dev/null || true
# A click into the "Wave" page (the lower right of the window) makes its view the active one.
xdotool mousemove 1200 700 click 1
sleep 0.3
# File opens on New; Open, Close, Save, Save As... and Export... follow (Paste as new file is disabled).
keys alt+f Down Down Down Down Down Return
wait_window "Save to graphic file"
# A loaded machine may take a while to give the dialog's name field the keyboard.
sleep 1.5
xdotool type --delay 20 "$work/$name.png"
keys Return
for _ in $(seq 1 300); do [ -s "$work/$name.png" ] && break; sleep 0.1; done
[ -s "$work/$name.png" ] || fail "no exported picture"
size=$(identify -format "%m %w %h" "$work/$name.png") || fail "the picture does not read"
echo "exported: $size"
[ "$size" = "PNG 964 340" ] || fail "the picture is $size, not PNG 964 340"
if [ "$name" != test.sac ]; then
    stop
    exit 0
fi

xdotool windowfocus "$main" 2>/dev/null || true
keys alt+f v
wait_window "Print Preview"
sleep 1.5
import -window root "$pictures/plot_view_preview.png" || fail "no screen picture"
keys Escape
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures" blank.sg2
cp "$work/test.sac.png" "$pictures/plot_view_export.png"
cp "$work/blank.sg2.png" "$pictures/plot_view_blank.png"
echo "pictures: $pictures/plot_view_export.png $pictures/plot_view_blank.png $pictures/plot_view_preview.png"
for side in test.sac blank.sg2; do
    convert "$work/$side.png" -colorspace Gray -depth 8 "$work/$side.pgm"
done
/usr/bin/python3 "$here/ink_rows.py" "$work/test.sac.pgm" "$work/blank.sg2.pgm" "$traces" 12 ||
    { echo "FAILED: the exported picture draws no wiggle where the copy's is flat" >&2; exit 1; }
