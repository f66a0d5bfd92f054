# Shared by the end-to-end scripts: sourced, not run.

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

# Skips the script (exit 77) without an X display, a D-Bus session for the keychain, or xdotool,
# secret-tool and any further command named.
require_x_session() {
  [ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no D-Bus session (keychain): skipped"; exit 77; }
  local tool
  for tool in xdotool secret-tool "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
  done
}

# Skips the script (exit 77) where no tray host runs.
require_tray_host() {
  pgrep -x trayer >/dev/null || { echo "no tray host: skipped"; exit 77; }
}

# The set-up of a script that runs the application against the dev backend: a private home, the debug
# log in $app_log, the fake core $1 (if given) in place of sing-box, and end_session on exit.
start_session() {
  fake_core=${1:-}
  private_home
  app_log=$home/app.log
  export QT_LOGGING_RULES="veltvpn.*.debug=true"
  [ -n "$fake_core" ] && export VELTVPN_SIMULATED_CORE=$fake_core
  keychain_service=VeltVPN-dev
  pid="" backend_pid=""
  trap end_session EXIT
}

# Ends what the script started: its own before_end_session first if it has one, the application ($pid),
# the dev backend, any fake core, the keychain items and the private home.
end_session() {
  declare -F before_end_session >/dev/null && before_end_session
  stop_pids "$pid" "$backend_pid"
  [ -n "$fake_core" ] && pkill -f "^$fake_core" 2>/dev/null
  clear_keychain
  rm -rf "$home"
}

# Removes the keychain items of $keychain_items (the token unless the script names others).
clear_keychain() {
  local item
  for item in ${keychain_items:-veltvpn_token}; do
    secret-tool clear server "$keychain_service" user "$item" 2>/dev/null
  done
  return 0
}

core_runs() { pgrep -f "^$fake_core" >/dev/null; }

# Waits up to 30 s for the core's control port, which a core of an earlier run may still hold.
await_control_port_free() {
  for _ in $(seq 300); do port_busy 9090 || break; sleep 0.1; done
}

# Fails the script: the reason, then each file named in $fail_shows (the application's log unless the
# script names others). A script may define its own fail() after sourcing this file.
fail() {
  echo "FAIL: $*"
  local file
  for file in "${fail_shows[@]:-$app_log}"; do
    echo "--- $(basename "$file")"
    cat "$file" 2>/dev/null
  done
  exit 1
}

await_log() { await_line "$app_log" "$1"; }

# Starts the application with its window and signs it in by a link handed to a second start, as a
# user's browser does; sets pid and main (the window).
start_signed_in() {
  "$binary" >"$app_log" 2>&1 &
  pid=$!
  main=$(main_window "$pid") || fail "no main window"
  "$binary" "veltvpn://x?code=a1b2c3" >/dev/null 2>&1 || fail "the second start failed"
  await_log "signed in"
}

# Ends the application by the command line's quit and fails unless it is gone within ten seconds.
quit_app() {
  "$binary" quit >/dev/null 2>&1 || fail "quit failed"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "still running 10 s after quit"
  wait "$pid" 2>/dev/null
  pid=""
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
