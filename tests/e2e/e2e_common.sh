# Shared by the end-to-end scripts: sourced, not run. Each script defines fail() before using these.

# Private home, settings, cache and runtime directories in $home: nothing of the user's is touched.
private_home() {
  home=$(mktemp -d)
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
  chmod 700 "$home/runtime"
  export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home/runtime
}

port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Starts the dev backend on its dev ports (another run may still hold them for a moment); sets backend_pid.
start_devbackend() {
  for _ in $(seq 300); do port_busy 18080 || port_busy 18081 || break; sleep 0.1; done
  port_busy 18080 && fail "port 18080 stays busy"
  "$1" --primary 18080 --fallback 18081 >"$home/backend.log" 2>&1 &
  backend_pid=$!
  for _ in $(seq 100); do port_busy 18080 && break; sleep 0.1; done
  port_busy 18080 || fail "devbackend did not start"
}

# The main window of the process: visible, titled VeltVPN, larger than the tray icon, which is titled
# VeltVPN too. Prints its id; waits up to 15 s.
main_window() {
  local w
  for _ in $(seq 150); do
    for w in $(xdotool search --onlyvisible --pid "$1" --name 'VeltVPN' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
      [ "${WIDTH:-0}" -ge 200 ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# Skips the script (exit 77) without an X display, a D-Bus session for the keychain, or xdotool and secret-tool.
require_x_session() {
  [ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no D-Bus session (keychain): skipped"; exit 77; }
  command -v xdotool >/dev/null && command -v secret-tool >/dev/null || { echo "xdotool/secret-tool missing: skipped"; exit 77; }
}

# Waits up to ten seconds for a line matching $2 in the file $1.
await_line() {
  for _ in $(seq 100); do grep -q -- "$2" "$1" && return 0; sleep 0.1; done
  fail "no \"$2\" in $(basename "$1")"
}

# Ends the processes named by their ids (those still running), waiting for each.
stop_pids() {
  local p
  for p in "$@"; do [ -n "$p" ] && kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  return 0
}

# The tray icon of VeltVPN: a small window of ours that the tray host embedded. Prints its id.
tray_icon() {
  local w
  for w in $(xdotool search --class '^VeltVPN$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    [ "$WIDTH" -ge 8 ] && [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -ge 8 ] && [ "$HEIGHT" -le 64 ] && [ "$X" -ge 0 ] &&
      { echo "$w"; return 0; }
  done
  return 1
}

# The windows of the process that are shown and wider than a tray icon (the main window when shown).
shown_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    [ "${WIDTH:-0}" -ge 100 ] && echo "$w"
  done
  return 0
}
