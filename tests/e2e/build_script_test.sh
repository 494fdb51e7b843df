#!/usr/bin/env bash
# scripts/build on a scratch project: a source that does not compile fails the command, so
# scripts/run and scripts/test never go on with an older binary; a good one builds.
# Usage: build_script_test.sh KODAL [BUILD_DIR]
set -u
command -v ninja >/dev/null || { echo "no ninja" >&2; exit 77; }
unset BUILD_DIR BUILD_TYPE  # the scratch build stays in the scratch copy
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

mkdir -p "$WORK/scripts"
cp "$SOURCE/scripts/build" "$WORK/scripts/"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(scratch CXX)\nadd_executable(scratch main.cpp)\n' \
  >"$WORK/CMakeLists.txt"
fail() { echo "FAIL: $*" >&2; exit 1; }

echo 'int main() { return undeclared; }' >"$WORK/main.cpp"
"$WORK/scripts/build" >"$WORK/out" 2>&1 && fail "a broken source built with status 0: $(cat "$WORK/out")"
grep -q undeclared "$WORK/out" || fail "the compiler's error was not shown: $(cat "$WORK/out")"

echo 'int main() { return 0; }' >"$WORK/main.cpp"
"$WORK/scripts/build" >"$WORK/out" 2>&1 || fail "a good source failed: $(cat "$WORK/out")"
[[ -x $WORK/build/scratch ]] || fail "no program built"
echo "ok"
