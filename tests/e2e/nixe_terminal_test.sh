#!/usr/bin/env bash
# A new user runs nixe in a real terminal (a tmux pane) with its sound captured: the key is asked
# for and kept for the user alone, the launcher's menu is shown and spoken, Enter starts the chat,
# and a question typed there gets the local server's answer on the screen.
# Usage: nixe_terminal_test.sh KODAL BUILD_DIR
set -u

[[ $# -ge 2 ]] || { echo "usage: $0 KODAL BUILD_DIR" >&2; exit 2; }
BIN=$(realpath "$2")/bin
[[ -x $BIN/nixe && -x $BIN/nixe-chat ]] || { echo "no nixe programs in $2/bin" >&2; exit 2; }

source "$(dirname "$0")/tmux_case.sh"

start_test_server

# A new user: nothing in HOME but the settings that point the programs at the local server.
HOME_DIR=$WORK/home
mkdir -p "$HOME_DIR/.config/tirel"
printf '[TIREL]\r\nSSL_ARQUIVO_CA=%s\r\n[NIXE]\r\nHOST=localhost\r\nPORTA=%s\r\n' "${PORT[cert]}" "${PORT[tls]}" \
  >"$HOME_DIR/.config/tirel/Tirel.ini"
SOUND=$WORK/som.wav
cat >"$WORK/run.sh" <<EOF
cd "$HOME_DIR"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u NIXE_PROGRAMAS -u TIREL_FRONTEND -u TIREL_KEYS -u OPENAI_API_KEY -u NIXE_MODELO \\
  HOME="$HOME_DIR" TIREL_AUDIO="\$1" "$BIN/nixe"
echo "rc=\$?"
echo DONE
EOF

screen_shows() { screen | grep -qF -- "$1"; }
sound_bytes() { stat -c %s "$SOUND" 2>/dev/null || echo 0; }
# The capture has stopped growing: what was to be said so far is in the file.
sound_settled() {
  local before
  before=$(sound_bytes)
  sleep 0.5
  [[ $(sound_bytes) == "$before" ]]
}
# Samples after byte $1 of the capture that are not silence.
sound_after() {
  (($(sound_bytes) > $1)) &&
    od -An -v -t d2 -j "$1" "$SOUND" | tr -s ' ' '\n' | awk '$1 > 1000 || $1 < -1000 { found = 1; exit } END { exit !found }'
}

CASE=new-user
tm -f "$WORK/tmux.conf" new-session -d -s "$PANE" -x 100 -y 30 "sh '$WORK/run.sh' 'capture:$SOUND'; sleep 600"

# The launcher asks for the key before anything else. Its beep throws away what was typed
# before it, so the key is typed once the sound is over.
if ! eventually screen_shows "Se você já tem a sua chave, basta colá-la agora e pressionar enter."; then
  fail "the key was not asked for"
  exit 1
fi
eventually sound_settled || fail "the sound never stopped"
tm send-keys -t "$PANE" -l "sk-teste"
tm send-keys -t "$PANE" Enter
eventually screen_shows "Chave gravada." || fail "the key was not saved"

# The menu on the screen, and spoken: Right starts the menu again on its item, which is said.
if ! eventually screen_shows "Nixe-Chat: Um assistente de bate papo que usa o modelo gpt-4."; then
  fail "the launcher's menu did not appear"
  exit 1
fi
screen_shows "Nixe-TPF: Um conversor online de texto para fala." || fail "the menu's second item is missing"
eventually sound_settled || fail "the sound never stopped"
said=$(sound_bytes)
tm send-keys -t "$PANE" Right
eventually sound_after "$said" || fail "the menu's item was not spoken (no sound after byte $said of the capture)"
eventually sound_settled

key=$HOME_DIR/nixe.key
[[ $(stat -c %a "$key" 2>/dev/null) == 600 ]] || fail "the key file is not the user's alone: $(stat -c %a "$key" 2>&1)"
[[ $(tr -d '\r\n' <"$key" 2>/dev/null) == sk-teste ]] || fail "the key file does not hold the key"

# Enter starts the chat, which finds the key and waits for a question.
tm send-keys -t "$PANE" Enter
if ! eventually screen_shows "Para ajuda, digite ponto de interrogação e aperte enter."; then
  fail "the chat did not start"
  exit 1
fi
screen_shows "Sua chave de api não foi encontrada." && fail "the chat asked for the key again"
eventually sound_settled
tm send-keys -t "$PANE" -l "Olá, tudo bem?"
tm send-keys -t "$PANE" Enter
eventually screen_shows "Você disse: Olá, tudo bem?" || fail "the question is not on the screen"
eventually screen_shows "O Nixe Chat disse: Recebi" || fail "the server's answer is not on the screen"
grep -qF '"authorization": "Bearer sk-teste"' "$WORK/served/requests.jsonl" 2>/dev/null ||
  fail "the server did not get the key"

# Esc leaves the chat's menu; the chat and the launcher end.
tm send-keys -t "$PANE" Escape
eventually screen_has_line DONE || fail "the programs did not end"
[[ $(screen | sed -n 's/^rc=//p') == 0 ]] || fail "the launcher did not end well"

# A later start wanting the sound card: where there is none, one line says so, and the sound
# library's own complaints do not cover the screen.
tm kill-server
CASE=sound-card
tm -f "$WORK/tmux.conf" new-session -d -s "$PANE" -x 100 -y 30 "sh '$WORK/run.sh' ''; sleep 600"
if eventually screen_shows "Nixe-Chat: Um assistente de bate papo que usa o modelo gpt-4."; then
  screen_shows "Sua chave de api não foi encontrada." && fail "the key was asked for again"
  screen_shows "ALSA" && fail "the sound library wrote over the screen"
  tm send-keys -t "$PANE" Escape
  eventually screen_has_line DONE || fail "the launcher did not end"
else
  fail "the launcher's menu did not appear"
fi
exit $FAILED
