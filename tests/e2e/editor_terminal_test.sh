#!/usr/bin/env bash
# The line editor and the selection menu driven by keys typed in a real terminal (a tmux pane):
# what the grid shows while they run, and what they hand back.
# Usage: editor_terminal_test.sh KODAL BUILD_DIR
set -u

[[ $# -ge 2 ]] || { echo "usage: $0 KODAL BUILD_DIR" >&2; exit 2; }
DRIVER=$(realpath "$2")/tests/editor_driver
[[ -x $DRIVER ]] || { echo "no editor_driver under $2/tests" >&2; exit 2; }

source "$(dirname "$0")/tmux_case.sh"

# Known colours, so that the highlight differs from the ordinary text.
printf '[VIDEO]\r\nCORFUNDO=0\r\nCORLETRA=7\r\n' >"$WORK/tirel/Tirel.ini"

cat >"$WORK/run.sh" <<SCRIPT
cd "$WORK"
"$DRIVER" "\$1" "$WORK/\$1.out"
echo "rc=\$?"
echo DONE
SCRIPT

# Row $1 of the pane (1-based), plain or with its colour sequences (-e as $2).
row() { tm capture-pane -p "${@:2}" -t "$PANE" | sed -n "$1p"; }
# The text of row $1 from column $2 on.
row_from() { local line; line=$(row "$1"); printf '%s' "${line:$(($2 - 1))}"; }
row_from_starts() { [[ $(row_from "$1" "$2") == "$3"* ]]; }
screen_has_line() { tm capture-pane -p -t "$PANE" | sed 's/ *$//' | grep -qxF -- "$1"; }
cursor_at() { [[ $(pane_var cursor_x),$(pane_var cursor_y) == $(($1 - 1)),$(($2 - 1)) ]]; }

# The SGR numbers in force where text $2 starts on row $1, space separated and padded.
sgr_before() {
  local line
  line=$(row "$1" -e)
  [[ $line == *"$2"* ]] || return 1
  printf ' %s ' "$(printf '%s' "${line%%"$2"*}" | tr -c '0-9' ' ')"
}
highlighted() { [[ $(sgr_before "$1" "$2") == *" 93 "* ]]; }
plain() { local s; s=$(sgr_before "$1" "$2") && [[ $s != *" 93 "* ]]; }
moved_to_tres() { highlighted 5 tres && plain 3 um; }

start_session() {
  tm -f "$WORK/tmux.conf" new-session -d -s "$PANE" -x 100 -y 30 \
    "env HOME='$WORK' XDG_CONFIG_HOME='$WORK' TIREL_FRONTEND=terminal TIREL_AUDIO=null PS1='$ ' bash --norc --noprofile"
  tm send-keys -t "$PANE" "sh '$WORK/run.sh' $CASE" Enter
}

check_ended() {
  if ! eventually screen_has_line DONE; then
    fail "the program did not end"
    return
  fi
  local rc
  rc=$(tm capture-pane -p -t "$PANE" | sed -n 's/^rc=//p')
  [[ $rc == 0 ]] || fail "exit status $rc, not 0"
}

check_out() {
  local want=$1 got
  got=$(cat "$WORK/$CASE.out" 2>/dev/null)
  if [[ $got != "$want" ]]; then
    fail "wrong result"
    diff -u <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/  /'
  fi
}

# --- The line editor: typed text, a move left, an insertion, Enter ---
CASE=editor
start_session
# The caret at the field's start: the editor reads keys in raw mode from here on.
if eventually cursor_at 10 5; then
  tm send-keys -t "$PANE" a b c Left X
  eventually row_from_starts 5 10 abXc || fail "row 5 from column 10 does not show abXc: '$(row_from 5 10)'"
  eventually cursor_at 13 5 || fail "the caret is not after the X"
  tm send-keys -t "$PANE" Enter
  check_ended
  check_out $'abXc\n13'
else
  fail "the editor's caret never reached column 10, row 5"
fi
tm kill-server

# --- The selection menu: two rows down, the highlight follows, Enter chooses ---
CASE=menu
start_session
if eventually highlighted 3 um; then
  plain 4 dois || fail "the second item is highlighted too"
  tm send-keys -t "$PANE" Down Down
  eventually moved_to_tres ||
    fail "the highlight is not on tres alone: row 3 $(printf '%q' "$(row 3 -e)"), row 5 $(printf '%q' "$(row 5 -e)")"
  tm send-keys -t "$PANE" Enter
  check_ended
  check_out $'3\n#13\ntres'
else
  fail "the menu never showed its first item highlighted"
fi
tm kill-server

((FAILED == 0)) && echo "editor e2e: all checks passed"
exit "$FAILED"
