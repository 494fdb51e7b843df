# Shared by the tmux tests: a private work directory, one tmux server per case (a new server on
# the socket of one being killed can lose it), cleaned up on exit. Sourced, not run.
export LC_ALL=C.UTF-8  # character counts and accents need UTF-8 in this shell, tmux and the pane
unset TMUX             # run from inside tmux, our servers are still our own

WORK=$(mktemp -d)
PANE=e2e
CASE=none
tm() { tmux -S "$WORK/$CASE.sock" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/tirel"
printf 'set -g status off\n' >"$WORK/tmux.conf"
