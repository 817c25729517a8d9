#!/usr/bin/env bash
# The "PS" page driven on a 1920x1080 screen: "kelmu --shell-open rec.sg2" shows a recorder's SEG-2
# file of three traces; the utility panel's amplitude is raised so that the traces' physical values
# (about 1e-3) swing visibly. The "PS" page then draws the selected and the compare trace above the
# spectrum panels with the AR curves. The tool bar's "Create filter" opens "Filter design"; its FILT
# designs the low-pass filter, whose red response joins the left panel; the tool bar's "Filtering"
# filters the selected trace, which changes its spectra. The page's traces must differ from the flat
# lines the page shows for the record's all-zero copy. The pictures are spectrum_page.png (page and
# dialog after FILT), spectrum_filtered.png and spectrum_blank.png (the copy's page) in
# $KELMU_PICTURE_DIR (else the fourth argument). Every wait is bounded; each program is ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test compare
cp "$data/seg2/20130107_103041000.CET.3c.cont.0.seg2" "$work/rec.sg2"
"$zero_copy" "$work/rec.sg2" "$work/blank.sg2" >/dev/null || { echo "FAILED: no zero copy" >&2; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 pictures=$3 name=${4:-rec.sg2}
. "$work/common.sh"
launch --shell-open "$name"
wait_window "Kelmu - [$name]"
sleep 1
ps_tab="683 301"
create_filter="1307 82"
filtering="1348 82"
# The page's regions: the left spectrum panel.
left_panel=440x370+672+565
type_cell 250 550 400000
sleep 0.5
click $ps_tab
sleep 1
import -window root "$work/$name.shown.png" || fail "no screen picture"
ar=$(colour "$work/$name.shown.png" "$left_panel" 255,0,125)
red_before=$(colour "$work/$name.shown.png" "$left_panel" 255,0,0)
click $create_filter
wait_window "Filter design"
sleep 0.5
# Away from the left panel.
xdotool search --name "^Filter design$" windowmove 1580 640
sleep 0.5
read -r dx dy < <(origin "Filter design")
click $((dx + 265)) $((dy + 43))
sleep 1
# The page is drawn again: now with the raised amplitude.
import -window root "$work/$name.page.png" || fail "no screen picture"
if [ "$name" != rec.sg2 ]; then
    stop
    exit 0
fi
cp "$work/$name.page.png" "$pictures/spectrum_page.png"
red_after=$(colour "$pictures/spectrum_page.png" "$left_panel" 255,0,0)
# Back to the waveform window, as a user does: a click on a blank part of the page.
click 1300 340
sleep 0.5
click $filtering
sleep 1
click $ps_tab
sleep 1
import -window root "$pictures/spectrum_filtered.png" || fail "no screen picture"
convert "$pictures/spectrum_page.png" -crop "$left_panel" +repage "$work/panel_before.png"
convert "$pictures/spectrum_filtered.png" -crop "$left_panel" +repage "$work/panel_after.png"
changed=$(compare -metric AE -fuzz 10% "$work/panel_before.png" "$work/panel_after.png" null: 2>&1 || true)
echo "AR curves $ar, red in the left panel: $red_before before FILT," \
    "$red_after after; pixels of the left panel changed by Filtering $changed"
[ "$ar" -gt 300 ] || fail "no AR spectra in the left panel ($ar)"
[ "$red_after" -gt $((red_before + 150)) ] || fail "FILT drew no filter response ($red_before, $red_after)"
[ "${changed%%.*}" -gt 300 ] || fail "Filtering did not change the spectra ($changed)"
kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
stop
exit 0
INSIDE

timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures"
timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$pictures" blank.sg2
cp "$work/blank.sg2.page.png" "$pictures/spectrum_blank.png"
echo "pictures: $pictures/spectrum_page.png $pictures/spectrum_filtered.png $pictures/spectrum_blank.png"
# The selected and the compare trace, side by side about y 426 from x 666 and 1157, away from their
# middles (alike pages differ by 0): as the page is first shown after the amplitude was raised, and
# after FILT drew it again.
for picture in shown page; do
    swing=0
    for band in 400x14+700+396 400x14+700+442 400x14+1190+396 400x14+1190+442; do
        n=$(changed "$work/rec.sg2.$picture.png" "$work/blank.sg2.$picture.png" "$band")
        swing=$((swing + ${n%.*}))
    done
    echo "pixels of the traces away from their middles differing from the copy's ($picture): $swing"
    [ "$swing" -gt 300 ] ||
        { echo "FAILED: the traces on the PS page ($picture) look like the copy's flat lines ($swing)" >&2; exit 1; }
done
