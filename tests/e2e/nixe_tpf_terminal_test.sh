#!/usr/bin/env bash
# nixe-tpf in a real terminal (a tmux pane), ten runs in a row: a text becomes an MP3 through
# the local speech service and the real wget, the player opens, Esc and "n" end the program.
# Each run must reach the player: the wait for its own wget ends with wget, whether or not an
# ended wget is still to be reaped, and whatever wget another user of the machine is running.
# Usage: nixe_tpf_terminal_test.sh KODAL BUILD_DIR
set -u

[[ $# -ge 2 ]] || { echo "usage: $0 KODAL BUILD_DIR" >&2; exit 2; }
BIN=$(realpath "$2")/bin
[[ -x $BIN/nixe-tpf ]] || { echo "no nixe-tpf in $2/bin" >&2; exit 2; }
for tool in sox lame wget; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

source "$(dirname "$0")/tmux_case.sh"

FOREIGN_PID= FOREIGN_DIR=
trap '[[ -n $FOREIGN_PID ]] && kill "$FOREIGN_PID" 2>/dev/null; [[ -n $FOREIGN_DIR ]] && rm -rf "$FOREIGN_DIR"; cleanup' EXIT
start_test_server

sox -n -r 22050 -c 1 -b 16 "$WORK/tom.wav" synth 2 sine 440 vol 0.5
lame --quiet -b 32 "$WORK/tom.wav" "$WORK/tom.mp3"
printf '%s' "$WORK/tom.mp3" >"$WORK/served/speech-file"

# Another user's long-running wget: a program of the machine that is not ours to wait for.
if [[ $(id -u) == 0 ]]; then
  FOREIGN_DIR=$(mktemp -d)
  chmod 755 "$FOREIGN_DIR"
  cp "$(command -v sleep)" "$FOREIGN_DIR/wget"
  setpriv --reuid=65534 --regid=65534 --clear-groups "$FOREIGN_DIR/wget" 600 &
  FOREIGN_PID=$!
  foreign_running() { pgrep -u 65534 -x wget >/dev/null; }
  eventually foreign_running || { echo "FAIL: the other user's wget did not start"; exit 1; }
else
  echo "not root: no other user's wget runs during this test"
fi

HOME_DIR=$WORK/home
DATA=$HOME_DIR/.local/share/nixe
mkdir -p "$HOME_DIR/.config/tirel" "$DATA"
printf '[TIREL]\r\nSSL_ARQUIVO_CA=%s\r\n[NIXE]\r\nHOST=localhost\r\nPORTA=%s\r\nARQUIVO_CA=%s\r\n' \
  "${PORT[cert]}" "${PORT[tls]}" "${PORT[cert]}" >"$HOME_DIR/.config/tirel/Tirel.ini"
printf 'sk-teste\n' >"$HOME_DIR/nixe.key"
chmod 600 "$HOME_DIR/nixe.key"
printf 'Um texto curto.\r\n' >"$DATA/texto.txt"
cat >"$WORK/run.sh" <<RUN
cd "$HOME_DIR"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u NIXE_PROGRAMAS -u TIREL_FRONTEND -u TIREL_KEYS \\
  HOME="$HOME_DIR" TIREL_AUDIO=null "$BIN/nixe-tpf"
echo "rc=\$?"
echo DONE
RUN

screen_shows() { screen | grep -qF -- "$1"; }
# A prompt's beep throws away keys typed before it: the key goes once the prompt has settled.
answer() {
  eventually screen_shows "$1" || return 1
  sleep 0.5
  tm send-keys -t "$PANE" "${@:2}"
}

for run in 1 2 3 4 5 6 7 8 9 10; do
  CASE=run-$run
  rm -f "$DATA/mp3/texto.mp3"
  tm -f "$WORK/tmux.conf" new-session -d -s "$PANE" -x 100 -y 30 "sh '$WORK/run.sh'; sleep 600"
  answer "Nome do arquivo de texto a converter" -l texto.txt && tm send-keys -t "$PANE" Enter ||
    { fail "the file name was not asked for"; break; }
  answer shimmer Enter || { fail "the voice menu did not come"; break; }
  # The conversion ends when its own wget has ended; the player opens on the saved MP3.
  answer "Concluído. Salvo em mp3/texto.mp3" Escape || { fail "the conversion never ended"; break; }
  cmp -s "$WORK/tom.mp3" "$DATA/mp3/texto.mp3" || { fail "the MP3 is not the service's"; break; }
  answer "Deseja converter outro arquivo?" -l n || { fail "the player did not end"; break; }
  eventually screen_has_line DONE || { fail "the program did not end"; break; }
  screen_has_line rc=0 || { fail "the program did not end well"; break; }
  tm kill-server
done
[[ -z $FOREIGN_PID ]] || kill -0 "$FOREIGN_PID" 2>/dev/null || fail "the other user's wget was ended"
exit $FAILED
