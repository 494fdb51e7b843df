#!/usr/bin/env bash
# Starting programs from Kodal beside bash, each a whole process, in turn, medians of RUNS:
# a hidden start (EXECUTA with "&&") beside `true &`, a piped start ("&&&") beside a coprocess,
# and the round trip of a line through a piped `cat` (ENVIACMD, then LÊ CONSOLE until the answer
# is there) beside bash writing to a `cat` coprocess and reading the line back, over LINES lines.
#   programs.sh KODAL [STARTS] [LINES] [RUNS]
set -euo pipefail
kodal=$(realpath "$1")
starts=${2:-300}
lines=${3:-3000}
runs=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
true_bin=$(command -v true)

loop() {  # a Kodal loop of $1 turns around the lines given
  printf 'repete i %s\n%s\nfim repete\ntermina mudo\n' "$1" "$2"
}
loop "$starts" 'executa "true" &&' >hidden.kod
loop "$starts" 'executa "true" &&&' >piped.kod
{
  echo 'executa "cat" &&&'
  loop "$lines" 'enviacmd "x"
seja $s ""
enquanto $s = ""
le console $s
fim enquanto'
} >roundtrip.kod

bash_hidden() { for ((i = 0; i < starts; ++i)); do "$true_bin" & done; wait; }
bash_piped() {
  for ((i = 0; i < starts; ++i)); do
    coproc "$true_bin"
    exec {COPROC[0]}<&- {COPROC[1]}>&-
  done 2>/dev/null
  wait
}
bash_roundtrip() {
  coproc cat
  for ((i = 0; i < lines; ++i)); do
    echo x >&"${COPROC[1]}"
    read -r _ <&"${COPROC[0]}"
  done
  exec {COPROC[1]}>&-
  wait
}

ms() {  # wall-clock milliseconds of the command given
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
kodal_run() { TIREL_FRONTEND=headless TIREL_AUDIO=null "$kodal" "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure COUNT NAME KODAL_SCRIPT BASH_FUNCTION: alternating runs, per-item medians in ms.
measure() {
  local count=$1 name=$2 script=$3 anchor=$4 ours=() theirs=()
  for ((r = 0; r < runs; ++r)); do
    ours+=("$(ms kodal_run "$script")")
    theirs+=("$(ms "$anchor")")
  done
  local k b
  k=$(printf '%s\n' "${ours[@]}" | median)
  b=$(printf '%s\n' "${theirs[@]}" | median)
  awk -v k="$k" -v b="$b" -v n="$count" -v name="$name" 'BEGIN {
    printf "%s: kodal %.3f ms, bash %.3f ms each (whole processes, %d in a run, medians of runs in turn)\n", name, k / n / 1000, b / n / 1000, n
    printf "summary\t%s\t%.3f ms\tbash %.3f ms\t%.2f\n", name, k / n / 1000, b / n / 1000, k / b
  }'
}

kodal_run hidden.kod >/dev/null  # creates the configuration file, as a first start does
measure "$starts" 'EXECUTA "true" && (hidden start)' hidden.kod bash_hidden
measure "$starts" 'EXECUTA "true" &&& (piped start)' piped.kod bash_piped
measure "$lines" 'a line through a piped cat and back' roundtrip.kod bash_roundtrip
