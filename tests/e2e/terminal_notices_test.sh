#!/usr/bin/env bash
# What the terminal front end tells the user in a real terminal (a tmux pane): libraries'
# messages on standard error go to the log in the state directory, never over the screen, and
# come back to the terminal for a program run in front; no sound card and a terminal smaller
# than 80 x 25 are written where they can be seen and spoken.
# Usage: terminal_notices_test.sh KODAL [BUILD_DIR]
set -u

[[ $# -ge 1 ]] || { echo "usage: $0 KODAL [BUILD_DIR]" >&2; exit 2; }
KODAL=$(realpath "$1")
[[ -x $KODAL ]] || { echo "no kodal at $1" >&2; exit 2; }

source "$(dirname "$0")/tmux_case.sh"
for tool in sox lame; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

LOG=$XDG_STATE_HOME/tirel/erros.log
TRACE=$WORK/trace

# $1: the case (names its script), the rest: the environment the program runs in.
cat >"$WORK/run.sh" <<EOF
cd "$WORK"
script=\$1.kod
shift
env HOME="$WORK" XDG_CONFIG_HOME="$WORK" TIREL_TRACE="$TRACE" "\$@" \\
  "$KODAL" --frontend terminal "\$script"
echo "rc=\$?"
echo DONE
EOF

start_case() {
  rm -f "$TRACE"
  tm -f "$WORK/tmux.conf" new-session -d -s "$PANE" -x "$1" -y "$2" "sh '$WORK/run.sh' $CASE ${*:3}; sleep 600"
}

# How many times the trace has the text spoken.
said() { grep -cxF -- "say	$1" "$TRACE" 2>/dev/null; }
said_once() { [[ $(said "$1") == 1 ]]; }
log_has() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
screen_shows() { screen | grep -qF -- "$1"; }

end_run() {
  tm send-keys -t "$PANE" x
  eventually screen_has_line DONE || fail "the program did not end"
  [[ $(screen | sed -n 's/^rc=//p') == 0 ]] || fail "the run did not end well"
}

# --- The sound card cannot open (ALSA made to fail on any machine), a program runs in front,
# then libmpg123 complains about a damaged MP3 ---
CASE=stderr
sox -n -r 22050 -c 1 "$WORK/tom.wav" synth 1 sine 440
lame --quiet "$WORK/tom.wav" "$WORK/tom.mp3"
# Junk between the frames: the decoder says on standard error that it resyncs.
python3 - "$WORK/tom.mp3" "$WORK/ruim.mp3" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for at in range(2000, len(data) - 200, 97):
    data[at] = (at * 37) % 256
open(sys.argv[2], "wb").write(data)
PY
cat >"$WORK/$CASE.kod" <<'KOD'
escreve mudo "pronto"
le &
executa "sh -c 'echo saida de erro do filho >&2; read x'"
toca "ruim.mp3"
escreve mudo "tocou"
le &
KOD
NOTICE="Sem saída de som: o programa continua sem som."
start_case 100 30 TIREL_AUDIO=sdl SDL_AUDIODRIVER=alsa AUDIODEV=hw:9

eventually screen_has_line pronto || { fail "the script's screen never appeared"; exit 1; }
[[ $(screen | head -1) == "$NOTICE" ]] || fail "no sound card is not written on the first row"
eventually said_once "$NOTICE" || fail "no sound card is not spoken once: $(said "$NOTICE") times"
screen_shows ALSA && fail "ALSA's lines are on the screen"
screen_shows "tirel:" && fail "our own standard error is on the screen"
log_has "ALSA lib" || fail "ALSA's lines are not in the log"
log_has "tirel: sem saída de som" || fail "the reason for no sound is not in the log"
[[ $(stat -c %a "$XDG_STATE_HOME/tirel" 2>/dev/null) == 700 ]] || fail "the log's directory is not the user's alone"
[[ $(stat -c %a "$LOG" 2>/dev/null) == 600 ]] || fail "the log is not the user's alone"

# The program in front has the terminal, its standard error included.
tm send-keys -t "$PANE" x
eventually screen_has_line "saida de erro do filho" || fail "the program in front lost its standard error"
log_has "saida de erro do filho" && fail "the program in front wrote into the log"
tm send-keys -t "$PANE" Enter

# Back with the grid: standard error goes to the log again.
eventually screen_has_line tocou || fail "the screen did not come back after the damaged MP3"
eventually log_has "Illegal Audio-MPEG-Header" || fail "libmpg123's lines are not in the log"
screen_shows "Illegal Audio-MPEG-Header" && fail "libmpg123's lines are on the screen"
end_run
tm kill-server

# --- A 60 x 20 terminal from the start, made smaller again, grown, made small once more ---
CASE=small
printf 'escreve mudo "ola"\nle &\nescreve mudo "segunda"\nle &\n' >"$WORK/$CASE.kod"
small_message() { echo "Terminal pequeno demais: $1 colunas por $2 linhas. Aumente para 80 por 25."; }
message_gone() { ! screen_shows "Terminal pequeno"; }
bottom_is() { [[ $(screen | tail -n "$#") == "$(printf '%s\n' "$@")" ]]; }
start_case 60 20 TIREL_AUDIO=null

if ! eventually bottom_is "Terminal pequeno demais: 60 colunas por 20 linhas. Aumente" "para 80 por 25."; then
  fail "the message is not on the bottom rows of a 60 x 20 terminal"
fi
top_is_ola() { [[ $(screen | head -1) == ola ]]; }
eventually top_is_ola || fail "the grid's part that fits is not shown above the message"
eventually said_once "$(small_message 60 20)" || fail "the small terminal is not spoken once at the start"

# Smaller still: the message follows the size, and is not spoken again.
tm resize-window -t "$PANE" -x 70 -y 22
eventually bottom_is "Terminal pequeno demais: 70 colunas por 22 linhas. Aumente para 80 por" "25." ||
  fail "the message does not follow the size"
tm send-keys -t "$PANE" a
eventually screen_has_line segunda || fail "the script did not go on"

# Big enough: the grid alone. Too small again: told again.
tm resize-window -t "$PANE" -x 100 -y 30
eventually screen_has_line segunda || fail "the grid is not back after growing"
eventually message_gone || fail "the message stayed after the terminal grew"
tm resize-window -t "$PANE" -x 50 -y 30
eventually said_once "$(small_message 50 30)" || fail "a terminal made too small again is not told"
[[ $(said "$(small_message 70 22)") == 0 ]] || fail "a resize while still too small was spoken again"
said_once "$(small_message 60 20)" || fail "the first message was spoken again"
end_run

((FAILED == 0)) && echo "terminal notices e2e: all checks passed"
exit "$FAILED"
