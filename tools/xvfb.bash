# Sourced by the scripts that need a private X server. start_xvfb WIDTHxHEIGHT starts Xvfb on a
# display number nobody uses (the server picks it and takes the lock itself, so scripts started
# side by side never share one), exports DISPLAY and sets xvfb_pid; stop_xvfb ends it.
xvfb_pid=""
start_xvfb() {
  local display="" fd
  exec {fd}< <(exec Xvfb -displayfd 1 -screen 0 "${1}x24" -nolisten tcp 2>/dev/null)
  xvfb_pid=$!
  read -r -t 15 -u "$fd" display || true
  exec {fd}<&-
  if [ -z "$display" ]; then
    stop_xvfb
    echo "${0##*/}: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$display
}
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}
