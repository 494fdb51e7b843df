# Shared by the tmux tests: a private work directory, one tmux server per case (a new server on
# the socket of one being killed can lose it), cleaned up on exit. Sourced, not run.
export LC_ALL=C.UTF-8  # character counts and accents need UTF-8 in this shell, tmux and the pane
# The terminal is what these cases are about, also on a machine with a desktop (which would get a window).
unset DISPLAY WAYLAND_DISPLAY
unset TMUX             # run from inside tmux, our servers are still our own
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }

WORK=$(mktemp -d)
PANE=e2e
CASE=none
tm() { tmux -S "$WORK/$CASE.sock" "$@"; }
SERVER_PID=
cleanup() {
  tm kill-server 2>/dev/null
  [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/tirel"
# The programs' error log (the terminal front end's standard error) stays in here too.
export XDG_STATE_HOME=$WORK/state
printf 'set -g status off\n' >"$WORK/tmux.conf"

# What the cases share once they have a pane: the failure report and the checks they poll.
FAILED=0
fail() {
  echo "FAIL [$CASE]: $1"
  echo "--- pane:"
  tm capture-pane -p -t "$PANE" 2>/dev/null | sed 's/^/| /'
  FAILED=1
}

# Polls until "$@" succeeds; false after 15 s.
eventually() {
  local deadline=$((SECONDS + 15))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

screen() { tm capture-pane -p -t "$PANE" | sed 's/ *$//'; }
screen_has_line() { screen | grep -qxF -- "$1"; }
pane_var() { tm display -p -t "$PANE" "#{$1}"; }
pane_var_is() { [[ $(pane_var "$1") == "$2" ]]; }

# The local OpenAI-like server (tests/net/test_server.py) serving from $WORK/served; PORT holds
# its line (PORT[tls], PORT[plain], PORT[cert], ...). It ends when its input closes, or when
# killed on the way out.
declare -A PORT
start_test_server() {
  local fields f
  mkdir -p "$WORK/served"
  mkfifo "$WORK/server.in"
  python3 "$(dirname "${BASH_SOURCE[0]}")/../net/test_server.py" "$WORK/served" <"$WORK/server.in" >"$WORK/server.out" &
  SERVER_PID=$!
  exec 3>"$WORK/server.in"
  server_ready() { [[ -s $WORK/server.out ]]; }
  eventually server_ready || { echo "FAIL: the test server did not start"; exit 1; }
  read -r -a fields <"$WORK/server.out"
  for f in "${fields[@]}"; do PORT[${f%%=*}]=${f#*=}; done
}
