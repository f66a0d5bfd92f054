#!/usr/bin/env bash
# VeltVPN on a real X display with a tray host, signed in against the dev backend and with the fake core
# in place of sing-box: the tray icon appears; its menu connects, disconnects and connects again; "Выход"
# ends the process while connected and leaves no core running.
set -uo pipefail
source "$(dirname "$0")/e2e_common.sh"
binary=$1
backend=$2
core=$3
[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no D-Bus session (keychain): skipped"; exit 77; }
command -v xdotool >/dev/null && command -v secret-tool >/dev/null || { echo "xdotool/secret-tool missing: skipped"; exit 77; }
pgrep -x trayer >/dev/null || { echo "no tray host: skipped"; exit 77; }

private_home
export QT_LOGGING_RULES="veltvpn.*.debug=true"
export VELTVPN_SIMULATED_CORE=$core
keychain_service=VeltVPN-dev
pid=""
backend_pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null
  pkill -f "^$core" 2>/dev/null
  secret-tool clear server "$keychain_service" user veltvpn_token 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- VeltVPN"; cat "$home/log" 2>/dev/null
  exit 1
}
await_log() {
  for _ in $(seq 100); do grep -q -- "$1" "$home/log" && return 0; sleep 0.1; done
  fail "no \"$1\" in the log"
}
core_runs() { pgrep -f "^$core" >/dev/null; }

secret-tool clear server "$keychain_service" user veltvpn_token 2>/dev/null
for _ in $(seq 300); do port_busy 9090 || break; sleep 0.1; done  # the core's control port
start_devbackend "$backend"
"$binary" >"$home/log" 2>&1 &
pid=$!
main=$(main_window "$pid") || fail "no main window"
# Signed in by a link handed to a second start.
"$binary" "veltvpn://x?code=a1b2c3" >/dev/null 2>&1 || fail "the second start failed"
await_log "signed in"

# The icon: a small window of ours embedded by the tray host.
icon=""
for _ in $(seq 100); do
  for w in $(xdotool search --class '^VeltVPN$' 2>/dev/null); do
    [ "$w" = "$main" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    if [ "$WIDTH" -ge 8 ] && [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -ge 8 ] && [ "$HEIGHT" -le 64 ] && [ "$X" -ge 0 ]; then
      icon=$w
      break
    fi
  done
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || { xwininfo -root -tree | grep -E "VeltVPN|panel"; fail "no tray icon"; }
echo "tray icon window $icon"

# Opens the menu with a right click on the icon and picks a row with the keyboard: the menu is
# "Открыть VeltVPN", "Подключить", "Отключить", "Выход" between separators, which the keys pass over.
choose() {
  local before menu
  before=$(xdotool search --onlyvisible --class '^VeltVPN$' 2>/dev/null | sort)
  xdotool mousemove --window "$icon" 5 5 click 3
  menu=""
  for _ in $(seq 50); do
    menu=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --class '^VeltVPN$' 2>/dev/null | sort) | head -1)
    [ -n "$menu" ] && break
    sleep 0.1
  done
  [ -n "$menu" ] || fail "the tray menu did not open"
  sleep 0.3
  xdotool key --delay 80 $(printf 'Down %.0s' $(seq "$1")) Return
}

choose 2  # Подключить
await_log "stage: connected"
core_runs || fail "no core runs while connected"
choose 3  # Отключить
await_log "stage: disconnected"
for _ in $(seq 50); do core_runs || break; sleep 0.1; done
core_runs && fail "the core still runs after Отключить"
choose 2
for _ in $(seq 100); do [ "$(grep -c "stage: connected" "$home/log")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c "stage: connected" "$home/log")" -ge 2 ] || fail "the second Подключить did not connect"
core_runs || fail "no core runs after the second Подключить"

choose 4  # Выход, while connected
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after Выход"
wait "$pid"
code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code"
core_runs && fail "a core is still running after Выход"
echo "tray: connected, disconnected, connected again; Выход ended the process with exit 0 and no core left"
