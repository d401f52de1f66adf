#!/usr/bin/env bash
# Runs the path dialog's GUI test: TEST_EXE PROGRAM_EXE WORK_DIR BUILD_DIR [test arguments].
# On CHRONOSET_GUI_DISPLAY when given, else on a private Xvfb; in a sandboxed Wine prefix of its
# own (tools/wine-sandbox) with a virtual desktop of 800 x 600, so the windows have frames and
# a test drive stays out of the other tests' way; time limits on every step.
set -u
test_exe=$1 program=$2 work=$(realpath -m "$3") build=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
. "$tools/xvfb.bash"

export WINEPREFIX=$work/wineprefix WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export LANG=${GUIPATH_LANG:-de_DE.UTF-8} LC_ALL=
mkdir -p "$work/shots"

cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1
  stop_xvfb
}
trap cleanup EXIT

if [ -n "${CHRONOSET_GUI_DISPLAY:-}" ]; then
  export DISPLAY=$CHRONOSET_GUI_DISPLAY
else
  start_xvfb 800x600 || exit 1
fi

"$tools/wine-sandbox" "$build" >/dev/null || exit 1
# Wine's own fonts, the classic colours and a virtual desktop, which draws the window frames.
"$tools/wine-gui-prefix" Default 800x600 || exit 1
cd "$work" || exit 1

timeout 400 "$tools/wine-run" "$test_exe" --program="$(winepath -w "$program")" --shots="$(winepath -w "$work/shots")" "$@"
status=$?
for shot in "$work"/shots/*.png; do [ -f "$shot" ] && echo "screenshot: $shot"; done
exit $status
