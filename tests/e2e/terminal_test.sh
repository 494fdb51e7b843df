#!/usr/bin/env bash
# The terminal front end in a real terminal (a tmux pane): grid, colours, resizes, keys typed by
# the user, and the terminal given back whole (mouse reports off too) when the program ends, is
# killed or is stopped.
# Usage: terminal_test.sh KODAL [BUILD_DIR]
set -u

[[ $# -ge 1 ]] || { echo "usage: $0 KODAL [BUILD_DIR]" >&2; exit 2; }
KODAL=$(realpath "$1")
[[ -x $KODAL ]] || { echo "no kodal at $1" >&2; exit 2; }

source "$(dirname "$0")/tmux_case.sh"

printf '[VIDEO]\r\nCORFUNDO=1\r\nCORLETRA=14\r\n' >"$WORK/tirel/Tirel.ini"
printf 'DEBUG\nnaoexiste\n' >"$WORK/script.kod"

# A non-interactive sh runs the program: an interactive bash would itself reset the terminal
# after a job killed by a signal and hide a front end that leaves it raw.
cat >"$WORK/run.sh" <<EOF
cd "$WORK"
printf '\\033]2;antes\\007'
stty -a >"\$1.before"
TIREL_AUDIO=null sh -c 'echo \$\$ >"\$0.pid"; exec "\$1" --frontend terminal script.kod' "\$1" "$KODAL"
echo "rc=\$?"
stty -a >"\$1.after"
echo DONE
EOF

file_exists() { [[ -s $1 ]]; }

# Waits until the screen's lines that equal one of the expected lines are exactly those, in
# that order; otherwise shows the difference.
WANTED=()
wanted_lines() { screen | grep -xF -f <(printf '%s\n' "${WANTED[@]}"); }
wanted_lines_match() { [[ $(wanted_lines) == "$(printf '%s\n' "${WANTED[@]}")" ]]; }
expect_lines() {
  local what=$1
  shift
  WANTED=("$@")
  if ! eventually wanted_lines_match; then
    fail "$what"
    diff -u <(printf '%s\n' "${WANTED[@]}") <(wanted_lines) | sed 's/^/  /'
  fi
}

screen_is() { [[ $(screen) == "$(printf '%s\n' "${WANTED[@]}")" ]]; }
expect_screen() {
  local what=$1
  shift
  WANTED=("$@")
  if ! eventually screen_is; then
    fail "$what"
    diff -u <(printf '%s\n' "${WANTED[@]}") <(screen) | sed 's/^/  /'
  fi
}

# The grid's written cells fill exactly the top-left COLUMNS x ROWS of the pane.
grid_fills() {
  local columns=$1 rows=$2 height r want line
  height=$(pane_var pane_height)
  mapfile -t LINES_N < <(tm capture-pane -p -N -t "$PANE")
  for ((r = 0; r < height; ++r)); do
    want=$((r < rows ? columns : 0))
    line=${LINES_N[r]-}
    ((r >= rows)) && line=${line%"${line##*[! ]}"}
    if [[ ${#line} -ne $want ]]; then
      GRID_ERROR="row $((r + 1)) is ${#line} cells wide, not $want"
      return 1
    fi
  done
}

start_session() {
  tm -f "$WORK/tmux.conf" new-session -d -s "$PANE" -x 100 -y 30 \
    "env HOME='$WORK' XDG_CONFIG_HOME='$WORK' PS1='$ ' bash --norc --noprofile"
  tm send-keys -t "$PANE" "sh '$WORK/run.sh' $CASE" Enter
  if ! eventually screen_has_line "Comando inválido: NAOEXISTE"; then
    fail "the program's failure report never appeared"
    exit 1
  fi
  pane_var_is alternate_on 1 || fail "the grid is not on the alternate screen"
  pane_var_is mouse_sgr_flag 1 || fail "mouse reports in SGR form were not asked for"
  [[ $(pane_var pane_title) != antes ]] || fail "the title was not set"
}

# After the program: the shell's screen is back, with the terminal as it was before.
# $1: "signal N" when the program must have died of signal N, else "exit".
check_given_back() {
  if ! eventually screen_has_line DONE; then
    fail "the program did not end"
    return
  fi
  local rc
  rc=$(screen | sed -n 's/^rc=//p')
  if [[ $1 == exit ]]; then
    ((rc < 128)) || fail "the program died of signal $((rc - 128))"
  else
    ((rc == 128 + ${1#signal })) || fail "exit status $rc, not death by signal ${1#signal }"
  fi
  pane_var_is alternate_on 0 || fail "the alternate screen was not left"
  pane_var_is mouse_any_flag 0 || fail "mouse reports left on"
  pane_var_is mouse_sgr_flag 0 || fail "the SGR mouse form left on"
  screen | grep -qF "run.sh' $CASE" || fail "the shell's screen is not shown again"
  ! screen | grep -qF "Debug ligado" || fail "the grid was left on the shell's screen"
  pane_var_is cursor_flag 1 || fail "the cursor is still hidden"
  eventually pane_var_is pane_title antes || fail "the title was not given back: $(pane_var pane_title)"
  [[ $(tm capture-pane -p -e -t "$PANE" | grep -F DONE) == DONE ]] || fail "colours left set after the end"
  local before=$WORK/$CASE.before after=$WORK/$CASE.after
  for mode in icanon echo isig ixon icrnl; do
    tr ' ;' '\n\n' <"$after" | grep -qx -- "$mode" || fail "terminal left with -$mode"
  done
  if ! diff -u "$before" "$after" >/dev/null; then
    fail "terminal settings differ from those before the program"
    diff -u "$before" "$after" | sed 's/^/  /'
  fi
}

# --- Normal run: screen, colours, keys, Enter ends it ---
CASE=normal
start_session

expect_lines "the texts on the grid" "Debug ligado" "Comando inválido: NAOEXISTE" "Erro de execução na linha 2"
[[ $(screen | head -1) == "Debug ligado" ]] || fail "the grid does not start at the top-left corner"

eventually grid_fills 80 25 || fail "the grid is not 80 x 25: $GRID_ERROR"

# Background 1 (blue) is ANSI 44, foreground 14 (yellow) bright 93.
first=$(tm capture-pane -p -e -t "$PANE" | head -1)
sgr=" $(printf '%s' "${first%%Debug ligado*}" | tr -c '0-9' ' ') "
[[ $sgr == *" 44 "* && $sgr == *" 93 "* ]] ||
  fail "text not drawn yellow on blue: $(printf '%q' "${first%%Debug ligado*}")"

# A smaller terminal shows the clipped grid above the message that says so; growing again
# brings the whole grid back.
tm resize-window -t "$PANE" -x 40 -y 10
eventually grid_fills 40 10 || fail "the grid is not clipped to 40 x 10: $GRID_ERROR"
expect_screen "the clipped grid" "Debug ligado" "NAOEXISTE" "Comando inválido: NAOEXISTE" "Erro de execução na linha 2" "" "" "" "" \
  "Terminal pequeno demais: 40 colunas por" "10 linhas. Aumente para 80 por 25."
tm resize-window -t "$PANE" -x 100 -y 30
eventually grid_fills 80 25 || fail "the grid is not redrawn whole after a resize: $GRID_ERROR"
expect_lines "the texts after a resize" "Debug ligado" "Comando inválido: NAOEXISTE" "Erro de execução na linha 2"

# Ctrl+C, Ctrl+Z and Ctrl+\ are keys, not signals: the entry ignores them (< 32) and lives on.
# A special key echoes its code byte: Up 72 H, Ctrl+Right 116 t, F5 63 ?, Home 71 G, PgDn 81 Q,
# Ctrl+Up 113 q, F1 59 ;, Alt+X 45 -. Backspace takes the b back.
tm send-keys -t "$PANE" Up C-Right F5 C-c Home PageDown C-z C-Up F1 'C-\' M-x a b BSpace é
expect_lines "the echo of the typed keys" "Ht?GQq;-aé"
pane_var_is cursor_flag 1 || fail "no caret while the entry waits"

tm send-keys -t "$PANE" Enter
check_given_back exit
tm kill-server

# --- SIGTERM while the entry waits: the handler gives the terminal back, then dies of it ---
CASE=sigterm
start_session
if eventually file_exists "$WORK/$CASE.pid"; then
  kill -TERM "$(cat "$WORK/$CASE.pid")"
  check_given_back "signal 15"
else
  fail "no pid written"
fi
tm kill-server

# --- Stopped and continued: the shell's terminal while stopped, the grid again after ---
CASE=stop
start_session
if eventually file_exists "$WORK/$CASE.pid"; then
  pid=$(cat "$WORK/$CASE.pid")
  kill -TSTP "$pid"
  eventually pane_var_is alternate_on 0 || fail "the alternate screen was not left on a stop"
  pane_var_is mouse_any_flag 0 || fail "mouse reports left on while stopped"
  stty -a -F "$(pane_var pane_tty)" | tr ' ;' '\n\n' | grep -qx icanon || fail "raw mode kept while stopped"
  kill -CONT "$pid"
  eventually pane_var_is alternate_on 1 || fail "the grid was not taken back after the stop"
  pane_var_is mouse_standard_flag 1 || fail "mouse reports not asked for again after the stop"
  expect_lines "the texts after the stop" "Debug ligado" "Comando inválido: NAOEXISTE" "Erro de execução na linha 2"
  tm send-keys -t "$PANE" x Enter
  check_given_back exit
else
  fail "no pid written"
fi
tm kill-server

((FAILED == 0)) && echo "terminal e2e: all checks passed"
exit "$FAILED"
