#!/usr/bin/env bash
# The scripts a newcomer runs first: the jobs and targets of scripts/build,
# and scripts/run building just what it starts, starting it under the build
# tree, and saying so instead when another instance is running. cmake and the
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
echo log > AppLog.txt
EOS
chmod +x "$WORK/build/$program"
export RUN_SEEN="$WORK/seen"
# The double-start lock as the program takes it: in XDG_RUNTIME_DIR, else
# one per user in /tmp. HOLD: none, a file nobody holds, or held by this
# shell (on fd 9, which the run does not inherit).
mkdir -p "$WORK/xdg"
while IFS='|' read -r runtime_dir hold; do
  : > "$CMAKE_CALLS"
  rm -f "$RUN_SEEN" "$WORK/build/$dir/AppLog.txt" "$WORK/xdg/gralt.lock"
  if [ -n "$runtime_dir" ]; then lock="$runtime_dir/gralt.lock"; else lock="/tmp/gralt-$(id -u).lock"; fi
  made=0
  [ -e "$lock" ] || made=1
  case "$hold" in
    file) : >> "$lock" ;;
    held) old_mask="$(umask)"; umask 077; exec 9>>"$lock"; umask "$old_mask"
          # A game of this user's that runs already holds it just as well.
          flock -n 9 || true ;;
  esac
  status=0
  XDG_RUNTIME_DIR="$runtime_dir" GRALT_JOBS=1 GRALT_BUILD_DIR="$WORK/build" \
    "$ROOT/scripts/run" 2> "$WORK/said" 9>&- || status=$?
  exec 9>&-
  [ "$made" = 0 ] || rm -f "$lock"
  what="with the lock [$hold] in [${runtime_dir:-/tmp}]"
  check "run $what ends with code 0" [ "$status" = 0 ]
  check "run $what builds one set of targets" [ "$(builds)" = 1 ]
  check "run $what builds [$targets]" grep -q -- "^--build $WORK/build -j 1 $targets\$" "$CMAKE_CALLS"
  said=
  if [ "$hold" = held ]; then
    said="run: another instance is already running (it holds $lock); not starting a second one"
    check "run $what does not start the program" [ ! -e "$RUN_SEEN" ]
  else
    check "run $what starts the program in $dir" [ "$(cat "$RUN_SEEN" 2>/dev/null)" = "$WORK/build/$dir" ]
    check "run $what leaves the log in $dir" [ -f "$WORK/build/$dir/AppLog.txt" ]
  fi
  check "run $what says [$said]" [ "$(cat "$WORK/said")" = "$said" ]
done <<CASES
$WORK/xdg|none
$WORK/xdg|file
$WORK/xdg|held
|held
CASES

if git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
  check "the repository ignores the programs' logs" git -C "$ROOT" check-ignore -q AppLog.txt
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
