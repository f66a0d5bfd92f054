#!/usr/bin/env bash
# VeltVPN on a real X display with a tray host, signed in against the dev backend and with the fake core
# in place of sing-box: the tray icon appears; its menu connects, disconnects and connects again; "Выход"
# ends the process while connected and leaves no core running.
set -uo pipefail
source "$(dirname "$0")/e2e_common.sh"
binary=$1
backend=$2
core=$3
require_x_session
require_tray_host
start_session "$core"

clear_keychain
await_control_port_free
start_devbackend "$backend"
start_signed_in

# The icon: a small window of ours embedded by the tray host.
icon=""
for _ in $(seq 100); do icon=$(tray_icon) && break; sleep 0.1; done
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
for _ in $(seq 100); do [ "$(grep -c "stage: connected" "$app_log")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c "stage: connected" "$app_log")" -ge 2 ] || fail "the second Подключить did not connect"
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
