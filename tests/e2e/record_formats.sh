#!/usr/bin/env bash
# One outside record of each format, under the name it usually has (SAC, SEG-2, GSE2.1, WIN with its
# channel table, a miniSEED archive name, SEG-Y, a K-NET component), opened in a real window on a
# 1920x1080 screen beside its all-zero copy: each trace's row of the "Wave" page must carry wiggles of
# at least 12 pixel rows where the copy has a flat line. The pictures go to $KELMU_PICTURE_DIR (else
# the fourth argument) as record_<format>.png. Every wait is bounded; each program is ended by its pid.
set -euo pipefail

program=$1
data=$2
zero_copy=$3
pictures=${KELMU_PICTURE_DIR:-${4:-.}}
here=$(dirname "$0")
. "$here/common.sh"
prepare_window_test

# format, fixture, the name it is opened under
cases="sac sac/NL.HGN.00.BHZ.le.SAC NL.HGN.00.BHZ.SAC
seg2 seg2/20130107_103041000.CET.3c.cont.0.seg2 20130107_103041000.seg2
gse2 gse2/loc_RJOB20050831023349.z RJOB20050831023349.gse2
win win/1070533011_1701260003.win 17012600.03
mseed mseed/BW.BGLD.__.EHE.D.2008.001.first_10_records BW.BGLD.__.EHE.D.2008.001
segy segy/1.sgy_first_trace line1.sgy
knet knet/test.knet AKT0139608110312.EW"

while read -r format fixture name; do
    mkdir -p "$work/$format"
    cp "$data/$fixture" "$work/$format/$name"
    if [ "$format" = win ]; then
        for channel in "f111 U" "f112 N" "f113 E"; do
            set -- $channel
            printf '%s  1  0  N.X %s 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 35.5 139.2  100  0  0  N.X\n' \
                "$1" "$2"
        done >"$work/$format/$name.ch"
    fi
    "$zero_copy" "$work/$format/$name" "$work/$format/blank.sg2" >"$work/$format/traces" ||
        { echo "FAILED: no zero copy of $fixture" >&2; exit 1; }
done <<<"$cases"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2 folder=$3 name=$4 picture=$5
export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" HOME="$work" QT_QPA_PLATFORM=xcb
cd "$folder"
"$program" --shell-open "$name" >"$work/kelmu.log" 2>&1 &
pid=$!
. "$work/common.sh"
wait_window "Kelmu - [$name]"
sleep 1.5
import -window root "$picture" || fail "no screen picture"
stop
exit 0
INSIDE

# The first screen row of the "Wave" page of a maximised waveform window.
wave_top=320
status=0
while read -r format fixture name; do
    for shown in "$name" blank.sg2; do
        picture="$work/$format/$shown.png"
        timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" \
            "$work/$format" "$shown" "$picture" || { echo "FAILED: $format $shown" >&2; exit 1; }
        # Only the "Wave" page, below the main tabs: the trace and comparison panes above it draw
        # the selected trace too.
        convert "$picture" -crop "1920x$((1080 - wave_top))+0+$wave_top" +repage -colorspace Gray -depth 8 \
            "$work/$format/$shown.pgm"
    done
    cp "$work/$format/$name.png" "$pictures/record_$format.png"
    echo "== $format: $name (picture: $pictures/record_$format.png)"
    /usr/bin/python3 "$here/ink_rows.py" "$work/$format/$name.pgm" "$work/$format/blank.sg2.pgm" \
        "$(cat "$work/$format/traces")" 12 || { echo "FAILED: $format draws no wiggles" >&2; status=1; }
done <<<"$cases"
exit $status
