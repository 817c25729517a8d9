# What the window tests share, sourced by them: the tool check, a private work folder, and (inside
# the virtual X server) waiting for a window, finding and clicking it, comparing pictures, typing
# into a grid cell, ending the program by its pid and failing with its log.

# need_tools TOOL...: ends the test when one of them is missing.
need_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool (tools/setup.sh installs it)" >&2; exit 1; }
    done
}

# make_work: a mode-0700 folder in $work, removed when the test ends.
make_work() {
    work=$(mktemp -d)
    chmod 700 "$work"
    trap 'rm -rf "$work"' EXIT
}

# stop: ends the program of $pid, killing it when it does not go within five seconds.
stop() {
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
}

# fail WHAT: says what failed, shows the program's log, ends it and the test.
fail() {
    echo "FAILED: $*" >&2
    cat "$work/kelmu.log" >&2
    stop
    exit 1
}

# wait_window TITLE: waits (up to 30 s) for a top-level window of the program of $pid with that title.
wait_window() {
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || fail "the program ended"
        if xwininfo -root -children 2>/dev/null | grep -F "\"$1\": (\"kelmu\" " >/dev/null; then
            return 0
        fi
        sleep 0.2
    done
    fail "no window titled \"$1\""
}

# origin TITLE: "X Y" of the program's top-level window with that title (no window manager: no frame).
origin() {
    xwininfo -root -children | grep -F "\"$1\": (\"kelmu\" " | head -1 |
        sed -E 's/.* [0-9]+x[0-9]+\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2/'
}

# differentiate: an edit of the record shown, Advanced > Differention (the menu's first item) from
# the keyboard.
differentiate() {
    xdotool mousemove 960 300
    sleep 0.3
    xdotool key alt+a
    sleep 0.4
    xdotool key Return
    sleep 0.5
}

# boxes: the number of the program's top-level windows titled "Kelmu" alone (question boxes; the
# main window names its document).
boxes() { xwininfo -root -children 2>/dev/null | grep -cF '"Kelmu": ("kelmu" ' || true; }

# question_shown PICTURE WHAT: one question box is up (else fails with "no question on WHAT") and
# the screen is pictured; Escape answers Cancel and the box must go. The box sits in the middle of the
# screen over the main window: there the box's picture must differ from the window's after Cancel, and
# hold dark text (a blank box differs too, but holds none). Measured: about 19000 pixels differ and
# 1100 are dark, against 0 dark in a blank box.
question_shown() {
    [ "$(boxes)" -eq 1 ] || fail "no question on $2"
    import -window root "$1" || fail "no screen picture"
    xdotool key Escape
    sleep 0.8
    [ "$(boxes)" -eq 0 ] || fail "the question stayed after Cancel"
    import -window root "$work/after_question.png" || fail "no screen picture"
    local ink box region=250x76+810+457
    box=$(changed "$1" "$work/after_question.png" "$region")
    ink=$(dark "$1" "$region")
    echo "question: $box pixels differ from the window after Cancel, $ink dark"
    [ "${box%.*}" -gt 5000 ] || fail "no question box drawn ($box pixels differ)"
    [ "$ink" -gt 300 ] || fail "the question is not drawn ($ink)"
}

# gone TITLE: waits (up to 10 s) until the program has no window with that title.
gone() {
    for _ in $(seq 1 50); do
        xwininfo -root -children 2>/dev/null | grep -F "\"$1\": (\"kelmu\" " >/dev/null || return 0
        sleep 0.2
    done
    fail "the window \"$1\" did not close"
}

# click X Y: the left button at that point of the screen.
click() {
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool click 1
    sleep 0.3
}

# popup X Y: the right button at that point, once the pointer has moved there (a view may choose its
# menu by what lies under the pointer).
popup() {
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool mousemove "$1" $(($2 + 1))
    sleep 0.2
    xdotool click 3
    sleep 0.5
}

# dark PICTURE WxH+X+Y: the dark pixels of that region of the picture.
dark() {
    convert "$1" -crop "$2" +repage -colorspace Gray -threshold 50% -negate \
        -format "%[fx:round(mean*w*h)]" info:
}

# wiggles RECORD BLANK TRACES [TOP]: the "Wave" page (the screen rows from TOP, 320 by default: a
# maximised waveform window) of a picture of a record and of one laid out alike with flat traces (its
# all-zero copy, or the same window before its traces were filled), measured by ink_rows.py: fails
# unless TRACES rows carry wiggles of at least 12 pixel rows where the other picture has a flat line.
wiggles() {
    local top=${4:-320} side
    for side in record blank; do
        convert "$1" -crop "1920x$((1080 - top))+0+$top" +repage -colorspace Gray -depth 8 "$work/$side.wiggles.pgm" ||
            return 1
        shift
    done
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/ink_rows.py" "$work/record.wiggles.pgm" \
        "$work/blank.wiggles.pgm" "$1" 12
}

# colour PICTURE WxH+X+Y R,G,B: the pixels of that region within 25% of the colour.
colour() {
    convert "$1" -crop "$2" +repage -fuzz 25% -fill black +opaque "rgb($3)" -fill white -opaque "rgb($3)" \
        -colorspace Gray -format "%[fx:round(mean*w*h)]" info:
}

# type_cell X Y TEXT: the grid cell's editor opened by a double click, its text replaced, Return.
type_cell() {
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool click --repeat 2 --delay 80 1
    sleep 0.4
    xdotool key ctrl+a
    xdotool type --delay 40 -- "$3"
    xdotool key Return
    sleep 0.4
}

# changed A B WxH+X+Y: the pixels of that region that differ between the two pictures.
changed() {
    local n
    n=$(compare -metric AE -crop "$3" "$1" "$2" null: 2>&1 || true)
    echo "${n%% *}"
}

# regions_differ PICTURE WxH+X+Y +X2+Y2: the pixels that differ between that region of the picture and
# the region of the same size at X2,Y2 (filled cells of a grid against its empty ones).
regions_differ() {
    local size=${2%%+*} n
    n=$(convert "$1" \( -clone 0 -crop "$2" +repage \) \( -clone 0 -crop "$size$3" +repage \) -delete 0 \
        miff:- | compare -metric AE - null: 2>&1 || true)
    echo "${n%% *}"
}

# shown_alone NAME PICTURE [STEP]: (inside the virtual X server) the program of $program started on
# the record NAME in $work, its window waited for, STEP run when given (a function the test added to
# $work/common.sh), the screen pictured and the program ended.
shown_alone() {
    launch --shell-open "$1"
    wait_window "Kelmu - [$1]"
    sleep 1
    [ -z "${3:-}" ] || "$3"
    import -window root "$2" || fail "no screen picture"
    kill -0 "$pid" 2>/dev/null || fail "the program ended while shown"
    stop
}

# picture_alone NAME PICTURE [STEP]: shown_alone under a virtual X server of its own.
picture_alone() {
    timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash -c \
        'program=$1 work=$2; . "$work/common.sh"; shown_alone "${@:3}"' _ "$program" "$work" "$@"
}

# inside_on NAME...: $work/inside.sh (given the program, $work and the name) under a virtual X server
# of its own for each record NAME in turn; the test ends at the first that fails.
inside_on() {
    local name
    for name in "$@"; do
        timeout 100 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$program" "$work" "$name" ||
            { echo "FAILED: the window of $name" >&2; exit 1; }
    done
}

# prepare_window_test [TOOL...]: the X tools and these checked, a private work folder holding this
# file and ink_rows.py for the scripts run inside the virtual X server, and the picture folder
# $pictures made.
prepare_window_test() {
    need_tools xvfb-run xwininfo import convert xauth xdotool "$@"
    make_work
    cp "${BASH_SOURCE[0]}" "$work/common.sh"
    cp "$(dirname "${BASH_SOURCE[0]}")/ink_rows.py" "$work/ink_rows.py"
    mkdir -p "$pictures"
}

# launch [ARG...]: inside the virtual X server, the program of $program started in $work with the
# arguments, its own settings and runtime folders and its output in kelmu.log; its pid in $pid.
launch() {
    export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" HOME="$work" QT_QPA_PLATFORM=xcb
    cd "$work" || exit 1
    "$program" "$@" >"$work/kelmu.log" 2>&1 &
    pid=$!
}
