#!/usr/bin/env bash
# LÊ MOUSE and ESPERA's window title on a desktop session: an X server (Xvfb), whose pointer
# starts at the centre of the screen (it cannot be moved there: Xvfb ignores warps), and an
# active window named the way window managers name it (_NET_ACTIVE_WINDOW on the root window).
# Usage: pointer_test.sh KODAL [BUILD_DIR]
set -u

[[ $# -ge 1 ]] || { echo "usage: $0 KODAL [BUILD_DIR]" >&2; exit 2; }
for tool in Xvfb xdotool xmessage xprop xwininfo; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
KODAL=$(realpath "$1")
WORK=$(mktemp -d)
PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null; rm -rf "$WORK"' EXIT

# The server takes a free display number itself and writes it once it accepts connections.
# Picking a number by its lock file raced with other tests doing the same: two servers on one
# display, and this test talking to a server that went away under it.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp 2>/dev/null)
PIDS+=($!)
read -r -t 30 number <&3 || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$number

FAILED=0
run() {  # the script's two screen rows
  printf 'le mouse tela x y\nescreve mudo x " " y\nle rato a b\nescreve mudo a " " b\n' >"$WORK/t.kod"
  HOME=$WORK XDG_CONFIG_HOME=$WORK/config TIREL_FRONTEND=headless TIREL_AUDIO=null \
    TIREL_SCREEN=$WORK/screen "$KODAL" "$WORK/t.kod" >/dev/null 2>&1
  head -2 "$WORK/screen" | paste -sd '|'
}
expect() {
  local got
  got=$(run)
  [[ $got == "$1" ]] || { echo "FAIL [$2]: wanted '$1', got '$got'"; FAILED=1; }
}

expect "320 240|320 240" "no active window: both on the screen"

xmessage -geometry +100+20 janela 2>/dev/null &
PIDS+=($!)
window=""
for _ in $(seq 100); do
  window=$(xdotool search --class Xmessage 2>/dev/null | head -1)
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || { echo "FAIL: the window never came"; exit 1; }
xprop -root -f _NET_ACTIVE_WINDOW 32x -set _NET_ACTIVE_WINDOW "$window"
# The window's own coordinates start inside its border; xwininfo names the outer corner.
info=$(xwininfo -id "$window")
border=$(sed -n 's/.*Border width: *//p' <<<"$info")
X=$(($(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") + border))
Y=$(($(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info") + border))
expect "320 240|$((320 - X)) $((240 - Y))" "relative to the active window"

# ESPERA with a text: the active window's title holds it in any case (status 0), or does not
# within the N seconds (status 1).
xprop -id "$window" -f _NET_WM_NAME 8u -set _NET_WM_NAME "Meu Editor — relação.txt"
printf 'espera 5 "editor"\ncheca c\nespera 5 "RELAÇÃO"\ncheca d\nespera 2 "planilha"\ncheca e\nescreve mudo c d e\n' \
  >"$WORK/t.kod"
HOME=$WORK XDG_CONFIG_HOME=$WORK/config TIREL_FRONTEND=headless TIREL_AUDIO=null \
  TIREL_SCREEN=$WORK/screen "$KODAL" "$WORK/t.kod" >/dev/null 2>&1
got=$(head -1 "$WORK/screen")
[[ $got == 001 ]] || { echo "FAIL [ESPERA and the title]: wanted '001', got '$got'"; FAILED=1; }

[[ $FAILED == 0 ]] && echo "pointer: ok"
exit $FAILED
