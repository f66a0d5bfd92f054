#!/usr/bin/env bash
# A start at login (`--hidden`, what the "Start at login" entry runs): no window, the tray icon and the
# running instance answer; with auto-connect on it connects without showing the window; a later plain
# start shows the window.
set -uo pipefail
source "$(dirname "$0")/e2e_common.sh"
binary=$1
backend=$2
core=$3
require_x_session
pgrep -x trayer >/dev/null || { echo "no tray host: skipped"; exit 77; }

private_home
export QT_LOGGING_RULES="veltvpn.*.debug=true"
export VELTVPN_SIMULATED_CORE=$core
keychain_service=VeltVPN-dev
pid=""
backend_pid=""
cleanup() {
  stop_pids "$pid" "$backend_pid"
  pkill -f "^$core" 2>/dev/null
  secret-tool clear server "$keychain_service" user veltvpn_token 2>/dev/null
  secret-tool clear server "$keychain_service" user veltvpn_onboarding_done 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- VeltVPN"; cat "$home/log" 2>/dev/null
  exit 1
}
await_log() { await_line "$home/log" "$1"; }
start_hidden() {
  "$binary" --hidden "$@" >>"$home/log" 2>&1 &
  pid=$!
}
stop() {
  "$binary" quit >/dev/null 2>&1 || fail "quit failed"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "still running after quit"
  pid=""
}

secret-tool clear server "$keychain_service" user veltvpn_token 2>/dev/null
for _ in $(seq 300); do port_busy 9090 || break; sleep 0.1; done
start_devbackend "$backend"

# Hidden, signed in by a link: the tray icon appears, the window does not.
start_hidden "veltvpn://x?code=a1b2c3"
await_log "signed in"
for _ in $(seq 100); do tray_icon >/dev/null && break; sleep 0.1; done
tray_icon >/dev/null || fail "no tray icon after a hidden start"
sleep 1
[ -z "$(shown_windows "$pid")" ] || fail "a hidden start shows a window"
"$binary" status | grep -q "signed in: yes" || fail "the hidden instance does not answer"
stop

# Auto-connect on, the introduction seen: a login start connects, still without a window.
printf 1 | secret-tool store --label=VeltVPN server "$keychain_service" user veltvpn_onboarding_done type plaintext ||
  fail "cannot mark the introduction as seen"
prefs=$XDG_CONFIG_HOME/VeltVPN/VeltVPN/preferences.json
python3 - "$prefs" <<'PY'
import json, os, sys
path = sys.argv[1]
data = json.load(open(path)) if os.path.exists(path) else {}
data["setting_auto_connect"] = True
os.makedirs(os.path.dirname(path), exist_ok=True)
json.dump(data, open(path, "w"))
PY
: >"$home/log"
start_hidden
await_log "stage: connected"
pgrep -f "^$core" >/dev/null || fail "no core runs after the hidden auto-connect"
[ -z "$(shown_windows "$pid")" ] || fail "the hidden auto-connect showed a window"
"$binary" status | grep -q "stage: connected" || fail "status is not connected"

# The user looks for it: a plain start shows the window of the running one.
"$binary" >/dev/null 2>&1 || fail "the second start failed"
window=$(main_window "$pid") || fail "a later start did not show the window"
echo "hidden start: tray icon, no window; auto-connect connected hidden; a later start showed window $window"
stop
