#!/usr/bin/env bash
# The scripts a newcomer runs first: the jobs and targets of scripts/build,
# and scripts/run building just what it starts, starting it under the build
# tree and saying so when another instance was running. cmake and the
# program are stand-ins that note what they were asked.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin"
cat > "$WORK/bin/cmake" <<'EOS'
#!/usr/bin/env bash
echo "$*" >> "$CMAKE_CALLS"
EOS
chmod +x "$WORK/bin/cmake"
export PATH="$WORK/bin:$PATH" CMAKE_CALLS="$WORK/calls"
unset GRALT_BUILD_DIR GRALT_JOBS GRALT_TARGETS CMAKE_BUILD_PARALLEL_LEVEL
passed=0 failed=0
check() {  # what, then a command that must succeed
  local what="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    failed=$((failed + 1))
  fi
}
builds() { grep -c -- '--build' "$CMAKE_CALLS" || true; }

# scripts/build: settings | what its build step must end with
while IFS='|' read -r settings want; do
  : > "$CMAKE_CALLS"
  eval "env $settings GRALT_BUILD_DIR=\"\$WORK/build\" \"\$ROOT/scripts/build\""
  check "scripts/build with [$settings] ends its build with [$want]" \
    grep -q -- "^--build $WORK/build $want\$" "$CMAKE_CALLS"
done <<CASES
GRALT_JOBS=2|-j 2
CMAKE_BUILD_PARALLEL_LEVEL=3|-j 3
GRALT_JOBS=2 CMAKE_BUILD_PARALLEL_LEVEL=3|-j 2
GRALT_TARGETS=one|-j $(nproc) --target one
GRALT_JOBS=1 GRALT_TARGETS='one two'|-j 1 --target one --target two
CASES

# scripts/run: the program it starts, the targets it builds, where it runs.
if [ -f "$ROOT/game/CMakeLists.txt" ]; then
  program=game/game targets="--target game --target game_data" dir=game
else
  program=examples/empty_loop targets="--target empty_loop" dir=run
fi
mkdir -p "$WORK/build/$(dirname "$program")"
cat > "$WORK/build/$program" <<'EOS'
#!/usr/bin/env bash
pwd > "$RUN_SEEN"
printf 'ソフトの２重起動検査... %s\r\n' "$LOG_LINE" | iconv -f UTF-8 -t CP932 > AppLog.txt
EOS
chmod +x "$WORK/build/$program"
export RUN_SEEN="$WORK/seen"
while IFS='|' read -r line note; do
  : > "$CMAKE_CALLS"
  LOG_LINE="$line" GRALT_JOBS=1 GRALT_BUILD_DIR="$WORK/build" "$ROOT/scripts/run" 2> "$WORK/said"
  check "run builds one set of targets" [ "$(builds)" = 1 ]
  check "run builds [$targets]" grep -q -- "^--build $WORK/build -j 1 $targets\$" "$CMAKE_CALLS"
  check "run starts the program in $dir" [ "$(cat "$RUN_SEEN")" = "$WORK/build/$dir" ]
  check "the log is in $dir" [ -f "$WORK/build/$dir/AppLog.txt" ]
  check "after [$line] run says [$note]" [ "$(cat "$WORK/said")" = "$note" ]
done <<CASES
２重起動はされていませんでした|
２重起動されています、ソフトを終了します|run: another instance is already running, so this one ended (see $WORK/build/$dir/AppLog.txt)
CASES

if git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
  check "the repository ignores the programs' logs" git -C "$ROOT" check-ignore -q AppLog.txt
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
