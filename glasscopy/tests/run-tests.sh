#!/bin/bash
# Glasscopy under Wine with the real print system (CUPS and a PDF queue, see scripts/cups-pdf-queue).
# usage: run-tests.sh syntax|printing <Glasscopy.exe> <glasscopy_driver.exe>
# Every printed page is read back: pdfinfo for the page, pdftoppm for the picture on it.
set -uo pipefail
mode=$1 glasscopy=$2 driver=$3
: "${WINE:?run inside scripts/with-wine}"
exe=$("$WINE" winepath -w "$glasscopy" 2>/dev/null | tr -d '\r')
work=$(mktemp -d "${WINE_RUN_DIR:-/tmp}/glasscopy-test.XXXXXX")
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
drive() { "$WINE" "$driver" "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

pdf_count() { find "$PDF_OUT_DIR" -maxdepth 1 -name '*.pdf' 2>/dev/null | wc -l; }

# Waits for the one new PDF of this case and renders it; sets $page (PNG), $pw, $ph.
new_page() {  # name, count before
    local name=$1 before=$2 pdf="" i
    for i in $(seq 100); do
        [ "$(pdf_count)" -gt "$before" ] && break
        sleep 0.1
    done
    sleep 0.3  # cups-pdf writes the file in one go, but give it a moment to close
    pdf=$(ls -t "$PDF_OUT_DIR"/*.pdf 2>/dev/null | head -n1)
    if [ "$(pdf_count)" -ne $((before + 1)) ] || [ -z "$pdf" ]; then
        fail "$name: expected one new PDF in $PDF_OUT_DIR, found $(( $(pdf_count) - before ))"
        return 1
    fi
    local pages
    pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
    [ "$pages" = 1 ] || fail "$name: $pages pages printed"
    echo "  $(pdfinfo "$pdf" | grep -E '^Page (size|rot)' | tr -s ' ' | paste -sd ';')"
    pdftoppm -r 30 -png -singlefile "$pdf" "$work/$name" || { fail "$name: pdftoppm"; return 1; }
    page=$work/$name.png
    read -r pw ph < <(identify -format '%w %h\n' "$page")
}

# Colour of the page at fractions (0..1) of its width and height: red, green, blue, yellow, white or other.
colour_at() {
    local x y hex
    x=$(awk -v f="$1" -v w="$pw" 'BEGIN { printf "%d", f * (w - 1) }')
    y=$(awk -v f="$2" -v h="$ph" 'BEGIN { printf "%d", f * (h - 1) }')
    hex=$(convert "$page" -crop "1x1+$x+$y" +repage -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1)
    local r=$((16#${hex:1:2})) g=$((16#${hex:3:2})) b=$((16#${hex:5:2}))
    hi() { [ "$1" -ge 200 ]; }
    lo() { [ "$1" -le 60 ]; }
    if hi $r && hi $g && hi $b; then echo white
    elif hi $r && lo $g && lo $b; then echo red
    elif lo $r && hi $g && lo $b; then echo green
    elif lo $r && lo $g && hi $b; then echo blue
    elif hi $r && hi $g && lo $b; then echo yellow
    else echo "other($hex)"; fi
}

# expect_colours name "x y colour" ...
expect_colours() {
    local name=$1; shift
    local probe got
    for probe in "$@"; do
        set -- $probe
        got=$(colour_at "$1" "$2")
        [ "$got" = "$3" ] || fail "$name: at ($1, $2) of the page expected $3, found $got"
    done
}

expect_orientation() {  # name, portrait|landscape
    local got=portrait
    [ "$pw" -gt "$ph" ] && got=landscape
    [ "$got" = "$2" ] || fail "$1: page is $got (${pw}x${ph}), expected $2"
}

case $mode in
syntax)
    # expected code, then the arguments; the driver checks the box and presses its OK.
    while read -r code args; do
        [ -n "$code" ] || continue
        echo "case: $args -> $code"
        before=$(pdf_count)
        drive syntax "$exe" "$code" $args || fail "syntax box for '$args'"
        [ "$(pdf_count)" = "$before" ] || fail "'$args' printed something"
    done <<'CASES'
3 screens
3 windows
4 screen window
4 0 0 99
4 0 0 99 49 1
2 0 0 abc 10
2 0 0 99 4.9
7 10 0 9 10
7 0 50 99 49
CASES
    echo "case: the program is aware of display scaling"
    drive manifest "$exe" 0 || fail "manifest"
    ;;
printing)
    [ -n "${PDF_OUT_DIR:-}" ] && [ -d "$PDF_OUT_DIR" ] || { echo "FAIL: no PDF queue in this session (see scripts/cups-pdf-queue)"; exit 1; }

    echo "case: 0 0 99 49 prints on a landscape page, width filling the page"
    before=$(pdf_count)
    drive print "$exe" 0 100x50+0+0 ok 0 0 99 49 || fail "wide rectangle"
    if new_page wide "$before"; then
        expect_orientation wide landscape
        # The picture is 3508 x 1754 of 3508 x 2479 printer pixels: the top 70.7 %.
        expect_colours wide "0.05 0.05 green" "0.3 0.3 red" "0.7 0.3 blue" "0.98 0.3 blue" \
            "0.02 0.66 red" "0.95 0.66 yellow" "0.5 0.8 white" "0.5 0.98 white"
    fi

    echo "case: a taller-than-wide rectangle prints on a portrait page, height filling the page"
    before=$(pdf_count)
    drive print "$exe" 0 50x100+0+0 ok 0 0 49 99 || fail "tall rectangle"
    if new_page tall "$before"; then
        expect_orientation tall portrait
        expect_colours tall "0.05 0.05 green" "0.2 0.5 red" "0.5 0.5 blue" "0.66 0.95 yellow" \
            "0.2 0.98 red" "0.8 0.5 white" "0.98 0.98 white"
    fi

    echo "case: portrait chosen in the dialog keeps portrait; the wide picture is cut at the right"
    before=$(pdf_count)
    drive print "$exe" 0 100x50+0+0 portrait 0 0 99 49 || fail "portrait chosen"
    if new_page portrait "$before"; then
        expect_orientation portrait portrait
        # Height fills the page; only the left 36 of 100 columns fit: green and red, no white.
        expect_colours portrait "0.1 0.1 green" "0.5 0.1 green" "0.7 0.1 red" "0.98 0.5 red" \
            "0.98 0.98 red" "0.02 0.98 red"
    fi

    echo "case: cancelling the dialog exits 0 and prints nothing"
    before=$(pdf_count)
    drive print "$exe" 0 100x50+0+0 cancel 0 0 99 49 || fail "cancel"
    drive print "$exe" 0 none cancel || fail "cancel, whole screen"
    sleep 1
    [ "$(pdf_count)" = "$before" ] || fail "cancelled dialogs printed something"

    # name, pattern, arguments: the whole screen with the pattern at its top-left.
    whole_screen() {
        local name=$1 pattern=$2; shift 2
        before=$(pdf_count)
        drive print "$exe" 0 "$pattern" ok "$@" || fail "$name"
        if new_page "$name" "$before"; then
            expect_orientation "$name" landscape
            # The pattern covers 400 x 300 of 1024 x 768 screen pixels at the top-left.
            expect_colours "$name" "0.04 0.04 green" "0.12 0.2 red" "0.3 0.2 blue" "0.35 0.37 yellow"
        fi
    }

    echo "case: Screen captures the whole screen; the 4:3 picture is cut at the bottom of the landscape page"
    whole_screen screen 400x300+0+0 Screen

    echo "case: window with a window of no area in front captures the whole screen"
    whole_screen zero-window 400x300+0+0,front:0x0+600+400 window

    echo "case: on a display scaled to 144 dpi the whole screen is still captured, in physical pixels"
    desktop='HKCU\Control Panel\Desktop'
    "$WINE" reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 || fail "cannot raise the dpi"
    whole_screen scaled 400x300+0+0 screen
    "$WINE" reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1

    echo "case: window captures the foreground window with its frame"
    before=$(pdf_count)
    drive print "$exe" 0 frame:320x200+300+200 ok window || fail "window"
    if new_page window "$before"; then
        expect_orientation window landscape
        # 320 x 200 is 3508 x 2193 on the page: 88.4 % of the height, then white.
        expect_colours window "0.25 0.55 red" "0.75 0.55 blue" "0.6 0.86 blue" "0.6 0.91 white" "0.02 0.8 red"
        top=$(colour_at 0.5 0.01)
        [ "$top" != red ] && [ "$top" != blue ] || fail "window: no title bar above the pattern (found $top)"
    fi

    echo "case: a rectangle too large for a bitmap exits 6 before any dialog"
    before=$(pdf_count)
    for r in "0 0 99999 99999" "-2147483648 0 2147483647 0"; do
        start=$(date +%s)
        drive print "$exe" 6 none none $r || fail "too large: $r"
        echo "  $r: $(( $(date +%s) - start )) s"
    done
    [ "$(pdf_count)" = "$before" ] || fail "a too large rectangle printed something"

    echo "case: a print job the system refuses exits 9 and leaves nothing"
    before=$(pdf_count)
    cupsreject "$PRINTER" || fail "cupsreject"
    drive print "$exe" 9 none ok 0 0 9 9 || fail "refused job"
    cupsaccept "$PRINTER"
    sleep 1
    [ "$(pdf_count)" = "$before" ] || fail "the refused job printed something"

    # Last: Wine may forget the printers it did not find.
    echo "case: no printer at all exits 8 without a dialog"
    CUPS_SERVER=/nonexistent/cups.sock PRINTER= LPDEST= drive print "$exe" 8 none none 0 0 9 9 || fail "no printer"
    ;;
*) echo "unknown mode $mode"; exit 2 ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s); pictures kept in $work"
    exit 1
fi
[ -n "${GLASSCOPY_KEEP_PAGES:-}" ] && echo "pictures kept in $work" || rm -rf "$work"
echo "all passed"
