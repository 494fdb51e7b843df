#!/usr/bin/env bash
# The mouse in a real terminal (a tmux pane): the program asks for button reports in SGR form,
# reports sent into the pane arrive as keys (a menu chosen by the wheel and a click, Esc, F9),
# malformed ones and releases are no keys and lose none after them, a lone Esc is still Esc,
# and a program run in front, like the shell after the end, gets no mouse reports.
# Usage: mouse_terminal_test.sh KODAL [BUILD_DIR]
set -u

[[ $# -ge 1 ]] || { echo "usage: $0 KODAL [BUILD_DIR]" >&2; exit 2; }
KODAL=$(realpath "$1")
[[ -x $KODAL ]] || { echo "no kodal at $1" >&2; exit 2; }

source "$(dirname "$0")/tmux_case.sh"

printf '[TIREL]\r\nTEMPOESPERAPROGVOLTAR=0\r\n' >"$WORK/tirel/Tirel.ini"
TRACE=$WORK/trace
cat >"$WORK/script.kod" <<'KOD'
menu cria 1 1 40 6
menu adiciona "um"
menu adiciona "dois"
menu adiciona "tres"
menu executa n l t
tela limpa
escreve mudo "menu " n " " l
le mudo a &
escreve mudo "direito " a
le mudo b &
escreve mudo "meio " b
le mudo c &
escreve mudo "roda com ctrl " c
le mudo d &
escreve mudo "depois do lixo " d
le mudo e &
escreve mudo "esc " e
le mudo h &
executa "sh -c 'echo filho; read x'"
le mudo f &
escreve mudo "de volta " f
le mudo g &
KOD

cat >"$WORK/run.sh" <<RUN
cd "$WORK"
TIREL_AUDIO=null TIREL_TRACE="$TRACE" "$KODAL" --frontend terminal script.kod
echo "rc=\$?"
echo DONE
RUN

traced() { grep -qxF -- "$1" "$TRACE" 2>/dev/null; }
# tmux keeps the modes the program asked for: 1000 (button reports) and 1006 (SGR form).
mouse_on() { pane_var_is mouse_standard_flag 1 && pane_var_is mouse_sgr_flag 1; }
mouse_off() { pane_var_is mouse_any_flag 0 && pane_var_is mouse_sgr_flag 0; }
# The bytes a terminal sends for the mouse, typed into the pane as they are.
report() { tm send-keys -t "$PANE" -l "$1"; }

CASE=mouse
tm -f "$WORK/tmux.conf" new-session -d -s "$PANE" -x 100 -y 30 \
  "env HOME='$WORK' XDG_CONFIG_HOME='$WORK' PS1='$ ' bash --norc --noprofile"
tm send-keys -t "$PANE" "sh '$WORK/run.sh'" Enter

eventually traced "say	um" || { fail "the menu never started"; exit 1; }
mouse_on || fail "mouse reports were not asked for"

# Wheel towards the user (65) moves down; a left press (0) then its release chooses.
report $'\e[<65;10;3M'
eventually traced "key	{Down}" || fail "the wheel did not move the menu"
report $'\e[<0;10;4M\e[<0;10;4m'
eventually traced "menu	1 2 #13" || fail "the click did not choose the second item"
eventually screen_has_line "menu 2 #13" || fail "the menu's result is not shown"

report $'\e[<2;1;1M\e[<2;1;1m'
eventually screen_has_line "direito #27" || fail "the right button is not Esc"
report $'\e[<1;1;1M\e[<1;1;1m'
eventually screen_has_line "meio #0#67" || fail "the middle button is not F9"
# Ctrl (16) with the wheel away (64): the wheel all the same.
report $'\e[<80;1;1M'
eventually screen_has_line "roda com ctrl #0#72" || fail "the wheel with Ctrl is not Up"

# A report cut short, one with a fourth number, motion and an X10 release: no key, and the key
# typed after them arrives whole.
report $'\e[<0;1M\e[<0;1;1;1M\e[<35;6;6M\e[M#!!x'
eventually screen_has_line "depois do lixo x" || fail "the key after malformed reports is lost"

tm send-keys -t "$PANE" Escape
eventually screen_has_line "esc #27" || fail "a lone Esc is not Esc"
mouse_on || fail "mouse reports are off before the child"
tm send-keys -t "$PANE" x

# The program run in front has the terminal without mouse reports; they come back after it.
eventually screen_has_line filho || fail "the child's output is not shown"
mouse_off || fail "the child was lent the terminal with mouse reports on"
tm send-keys -t "$PANE" Enter
eventually pane_var_is alternate_on 1 || fail "the program did not take its screen back"
eventually mouse_on || fail "mouse reports did not come back after the child"
report $'\e[<0;1;1M\e[<0;1;1m'
eventually screen_has_line "de volta #13" || fail "the click after the child is not Enter"

tm send-keys -t "$PANE" x
eventually screen_has_line DONE || fail "the program did not end"
[[ $(screen | sed -n 's/^rc=//p') == 0 ]] || fail "the run did not end well"
mouse_off || fail "mouse reports left on after the end"

((FAILED == 0)) && echo "mouse e2e: all checks passed"
exit "$FAILED"
