#!/usr/bin/env bash
# EXECUTA in a real terminal (a tmux pane): the started program gets the terminal, shows its
# output and reads its keys; when it ends the program's screen comes back as it was.
# Usage: programs_terminal_test.sh KODAL [BUILD_DIR]
set -u

[[ $# -ge 1 ]] || { echo "usage: $0 KODAL [BUILD_DIR]" >&2; exit 2; }
KODAL=$(realpath "$1")
[[ -x $KODAL ]] || { echo "no kodal at $1" >&2; exit 2; }

source "$(dirname "$0")/tmux_case.sh"

printf '[VIDEO]\r\nCORFUNDO=1\r\nCORLETRA=14\r\n[TIREL]\r\nTEMPOESPERAPROGVOLTAR=0\r\n' >"$WORK/tirel/Tirel.ini"
# Each "le &" waits for a key: the moments the screen is looked at.
cat >"$WORK/script.kod" <<'KOD'
escreve mudo "tela do kodal"
cor 12
escreve mudo "em vermelho"
le &
executa "sh -c 'echo hello; read x; echo fim >filho.txt'"
le &
escreve mudo "voltou"
executa "sh -c 'echo dois; read x'" &
le &
KOD

cat >"$WORK/run.sh" <<RUN
cd "$WORK"
stty -a >before.stty
TIREL_AUDIO=null "$KODAL" --frontend terminal script.kod
echo "rc=\$?"
stty -a >after.stty
echo DONE
RUN

grid() { tm capture-pane -p -e -t "$PANE"; }
grid_is_before() { [[ $(grid) == "$before" ]]; }

CASE=handover
tm -f "$WORK/tmux.conf" new-session -d -s "$PANE" -x 100 -y 30 \
  "env HOME='$WORK' XDG_CONFIG_HOME='$WORK' PS1='$ ' bash --norc --noprofile"
tm send-keys -t "$PANE" "sh '$WORK/run.sh'" Enter

eventually screen_has_line "em vermelho" || { fail "the script's screen never appeared"; exit 1; }
sleep 0.3
before=$(grid)
tm send-keys -t "$PANE" x

# The child has the terminal: the shell's screen with its output, keys going to it.
eventually screen_has_line hello || fail "the child's output is not shown"
pane_var_is alternate_on 0 || fail "the program's screen was not left for the child"
! screen_has_line "tela do kodal" || fail "the program's screen is still shown"
tm send-keys -t "$PANE" Enter
eventually test -s "$WORK/filho.txt" || fail "the child did not get the Enter"

eventually pane_var_is alternate_on 1 || fail "the program did not take its screen back"
if ! eventually grid_is_before; then
  fail "the screen is not back as it was"
  diff -u <(printf '%s\n' "$before") <(grid) | sed 's/^/  /'
fi

# With "&" the child also runs in front, and the script goes on when it ends.
tm send-keys -t "$PANE" x
eventually screen_has_line dois || fail "the child started with & is not shown"
! screen_has_line voltou || fail "the program drew over the child started with &"
tm send-keys -t "$PANE" Enter
eventually screen_has_line voltou || fail "the program's screen did not come back after the child with &"
tm send-keys -t "$PANE" x

eventually screen_has_line DONE || fail "the program did not end"
[[ $(screen | sed -n 's/^rc=//p') == 0 ]] || fail "the run did not end well"
diff -q "$WORK/before.stty" "$WORK/after.stty" >/dev/null || fail "terminal settings differ after the run"
exit $FAILED
