#!/usr/bin/env bash
# The scripts a newcomer runs first: the jobs and targets of scripts/build,
# the jobs of scripts/test, and scripts/run building just what it starts,
# starting it under the build tree, and saying so instead when another
# program on the library is running. cmake, ctest and the program are stand-ins that note
# what they were asked; dpkg-query is one that finds every package installed,
# so that setup never installs.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin"
cat > "$WORK/bin/cmake" <<'EOS'
#!/usr/bin/env bash
echo "$*" >> "$CMAKE_CALLS"
EOS
cat > "$WORK/bin/ctest" <<'EOS'
#!/usr/bin/env bash
echo "ctest $*" >> "$CMAKE_CALLS"
EOS
cat > "$WORK/bin/dpkg-query" <<'EOS'
#!/usr/bin/env bash
for a in "$@"; do
  case "$a" in -*) ;; *) echo "$a install ok installed" ;; esac
done
EOS
chmod +x "$WORK/bin/cmake" "$WORK/bin/ctest" "$WORK/bin/dpkg-query"
export PATH="$WORK/bin:$PATH" CMAKE_CALLS="$WORK/calls"
unset GRALT_BUILD_DIR GRALT_JOBS GRALT_TARGETS GRALT_SANITIZE CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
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

# scripts/test: settings | the jobs of its build and of its test run (the
# build's setting limits both; ctest's own only the tests)
mkdir -p "$WORK/build"
while IFS='|' read -r settings build_jobs test_jobs; do
  : > "$CMAKE_CALLS"
  eval "env $settings GRALT_BUILD_DIR=\"\$WORK/build\" \"\$ROOT/scripts/test\"" > /dev/null
  check "scripts/test with [$settings] builds with [-j $build_jobs]" \
    grep -q -- "^--build $WORK/build -j $build_jobs\$" "$CMAKE_CALLS"
  check "scripts/test with [$settings] tests with [-j $test_jobs]" \
    grep -q -- "^ctest --output-on-failure -j $test_jobs " "$CMAKE_CALLS"
done <<CASES
|$(nproc)|$(nproc)
CMAKE_BUILD_PARALLEL_LEVEL=3|3|3
CMAKE_BUILD_PARALLEL_LEVEL=3 CTEST_PARALLEL_LEVEL=4|3|4
GRALT_JOBS=2 CMAKE_BUILD_PARALLEL_LEVEL=3 CTEST_PARALLEL_LEVEL=4|2|2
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
# The double-start lock as the program takes it: in XDG_RUNTIME_DIR when no
# other user can change that folder, else in a folder of this user's in /tmp.
# HOLD: none, a file nobody holds, held by this shell (on fd 9, which the run
# does not inherit), or a link at the lock's place to a file held so (not
# trusted, so not looked at). PLACE: where the lock must be looked for.
mkdir -p "$WORK/xdg" "$WORK/xdg-shared"
chmod 700 "$WORK/xdg"
chmod 770 "$WORK/xdg-shared"
while IFS='|' read -r runtime_dir hold place; do
  : > "$CMAKE_CALLS"
  rm -f "$RUN_SEEN" "$WORK/build/$dir/AppLog.txt" "$WORK/xdg/gralt.lock" "$WORK/target"
  if [ "$place" = xdg ]; then lock="$runtime_dir/gralt.lock"; else lock="/tmp/gralt-$(id -u)/gralt.lock"; fi
  made_folder=0
  [ -e "${lock%/*}" ] || { mkdir -m 700 "${lock%/*}"; made_folder=1; }
  made=0
  [ -e "$lock" ] || made=1
  old_mask="$(umask)"
  umask 077
  case "$hold" in
    file) : >> "$lock" ;;
    # A game of this user's that runs already holds it just as well.
    held) exec 9>>"$lock"; flock -n 9 || true ;;
    link) ln -s "$WORK/target" "$lock"; exec 9>>"$WORK/target"; flock -n 9 || true ;;
  esac
  umask "$old_mask"
  status=0
  XDG_RUNTIME_DIR="$runtime_dir" GRALT_JOBS=1 GRALT_BUILD_DIR="$WORK/build" \
    "$ROOT/scripts/run" 2> "$WORK/said" 9>&- || status=$?
  exec 9>&-
  [ "$made" = 0 ] || rm -f "$lock"
  [ "$made_folder" = 0 ] || rmdir "${lock%/*}"
  what="with the lock [$hold] in [${runtime_dir:-(unset)}]"
  check "run $what ends with code 0" [ "$status" = 0 ]
  check "run $what builds one set of targets" [ "$(builds)" = 1 ]
  check "run $what builds [$targets]" grep -q -- "^--build $WORK/build -j 1 $targets\$" "$CMAKE_CALLS"
  said=
  if [ "$hold" = held ]; then
    said="run: another program on this library is already running (it holds $lock); not starting a second one"
    check "run $what does not start the program" [ ! -e "$RUN_SEEN" ]
  else
    check "run $what starts the program in $dir" [ "$(cat "$RUN_SEEN" 2>/dev/null)" = "$WORK/build/$dir" ]
    check "run $what leaves the log in $dir" [ -f "$WORK/build/$dir/AppLog.txt" ]
  fi
  check "run $what says [$said]" [ "$(cat "$WORK/said")" = "$said" ]
done <<CASES
$WORK/xdg|none|xdg
$WORK/xdg|file|xdg
$WORK/xdg|held|xdg
$WORK/xdg|link|xdg
|held|tmp
$WORK/xdg-shared|held|tmp
CASES

if git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
  check "the repository ignores the programs' logs" git -C "$ROOT" check-ignore -q AppLog.txt
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
