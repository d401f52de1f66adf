#!/usr/bin/env bash
# Runs the path dialog's GUI test: TEST_EXE PROGRAM_EXE WORK_DIR [test arguments].
# An X server of its own when none answers, a private Wine prefix with a virtual desktop of
# 800 x 600, and time limits on every step, so nothing waits for ever.
set -u
test_exe=$1 program=$2 work=$(realpath -m "$3")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../tools/wine-run

export WINEPREFIX=$work/wineprefix WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export LANG=${GUIPATH_LANG:-de_DE.UTF-8} LC_ALL=
mkdir -p "$work/shots"

xvfb_pid=
cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || ! timeout 5 xdpyinfo >/dev/null 2>&1; then
  # -displayfd picks a free display and tells its number.
  exec 3< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>/dev/null)
  xvfb_pid=$!
  display=
  read -t 15 -u 3 display || true
  if [ -z "$display" ]; then echo "Xvfb did not start" >&2; exit 1; fi
  export DISPLAY=:$display
fi

to_windows() { echo "Z:$(realpath "$1")" | tr / '\\'; }

# Wine's own fonts, the classic colours and a virtual desktop, which draws the window frames.
"$here/../../tools/wine-gui-prefix" Default 800x600 || exit 1

timeout 400 "$wine_run" "$test_exe" --program="$(to_windows "$program")" --shots="$(to_windows "$work/shots")" "$@"
status=$?
for shot in "$work"/shots/*.png; do [ -f "$shot" ] && echo "screenshot: $shot"; done
exit $status
