#!/usr/bin/env bash
# Starting programs from Kodal: the cost of one hidden start (EXECUTA with "&&") and of one
# piped start, beside bash starting the same program in the background; and the round trip of
# a line through the piped child (ENVIACMD, then LÊ CONSOLE until the answer is there).
#   programs.sh KODAL [N]
set -euo pipefail
kodal=$(realpath "$1")
n=${2:-500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

loop() {  # a Kodal loop of $n turns around the lines given
  printf 'repete i %s\n%s\nfim repete\n' "$n" "$1"
}
loop 'executa "true" &&' >hidden.kod
loop 'executa "true" &&&' >piped.kod
loop '' >empty.kod
{
  echo 'executa "cat" &&&'
  loop 'enviacmd "x"
seja $s ""
enquanto $s = ""
le console $s
fim enquanto'
} >roundtrip.kod

seconds() {  # wall-clock seconds of a headless run of script $1
  local start end
  start=$(date +%s.%N)
  TIREL_FRONTEND=headless TIREL_AUDIO=null "$kodal" "$1" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
per_turn_ms() { awk -v t="$1" -v b="$2" -v n="$n" 'BEGIN { printf "%.3f", (t - b) * 1000 / n }'; }

base=$(seconds empty.kod)
printf 'EXECUTA "true" &&  : %s ms a start\n' "$(per_turn_ms "$(seconds hidden.kod)" "$base")"
printf 'EXECUTA "true" &&& : %s ms a start\n' "$(per_turn_ms "$(seconds piped.kod)" "$base")"
true_bin=$(command -v true)
start=$(date +%s.%N)
for ((i = 0; i < n; ++i)); do "$true_bin" & done
wait
end=$(date +%s.%N)
printf 'bash "true &"      : %s ms a start\n' "$(per_turn_ms "$end" "$start")"
printf 'ENVIACMD to cat and LÊ CONSOLE back: %s ms a line (with its 100 ms pause of program time, which headless runs do not wait)\n' \
  "$(per_turn_ms "$(seconds roundtrip.kod)" "$base")"
