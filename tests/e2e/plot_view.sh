#!/usr/bin/env bash
# The record's window as a user drives it from the keyboard: File > Export... names a .png in the
# "Save to graphic file" dialog, and File > Print Preview shows the page. The exported picture must
# have the view's extent at 96 dpi (964x340 for test.sac) and hold trace ink; the screen with the
# preview goes to plot_view_preview.png and the picture to plot_view_export.png in the picture folder
# ($KELMU_PICTURE_DIR, else the third argument). Every wait is bounded; the program is ended by its pid.
set -euo pipefail

program=$1
data=$2
pictures=${KELMU_PICTURE_DIR:-${3:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test identify
cp "$data/sac/test.sac" "$work/test.sac"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3
. "$work/common.sh"
launch --shell-open test.sac
keys() {
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.2
    done
}

wait_window "Kelmu - [test.sac]"
sleep 1
main=$(xdotool search --name '^Kelmu - \[test\.sac\]$' | head -1)
xdotool windowfocus "$main" 2>/dev/null || true
# A click into the "Wave" page (the lower right of the window) makes its view the active one.
xdotool mousemove 1200 700 click 1
sleep 0.3
# File opens on New; Open, Close, Save, Save As... and Export... follow (Paste as new file is disabled).
keys alt+f Down Down Down Down Down Return
wait_window "Save to graphic file"
# A loaded machine may take a while to give the dialog's name field the keyboard.
sleep 1.5
xdotool type --delay 20 "$work/record.png"
keys Return
for _ in $(seq 1 300); do [ -s "$work/record.png" ] && break; sleep 0.1; done
[ -s "$work/record.png" ] || fail "no exported picture"
size=$(identify -format "%m %w %h" "$work/record.png") || fail "the picture does not read"
echo "exported: $size"
[ "$size" = "PNG 964 340" ] || fail "the picture is $size, not PNG 964 340"
ink=$(convert "$work/record.png" -colorspace Gray -threshold 50% -negate -format "%[fx:round(mean*w*h)]" info:)
echo "ink pixels: $ink"
[ "$ink" -gt 200 ] || fail "no traces in the exported picture ($ink dark pixels)"
cp "$work/record.png" "$pictures/plot_view_export.png"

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
echo "pictures: $pictures/plot_view_export.png $pictures/plot_view_preview.png"
