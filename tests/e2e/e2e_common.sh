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
