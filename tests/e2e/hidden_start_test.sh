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
require_tray_host
start_session "$core"
keychain_items="veltvpn_token veltvpn_onboarding_done"
start_hidden() {
  "$binary" --hidden "$@" >>"$app_log" 2>&1 &
  pid=$!
}

clear_keychain
await_control_port_free
start_devbackend "$backend"

# Hidden, signed in by a link: the tray icon appears, the window does not.
start_hidden "veltvpn://x?code=a1b2c3"
await_log "signed in"
for _ in $(seq 100); do tray_icon >/dev/null && break; sleep 0.1; done
tray_icon >/dev/null || fail "no tray icon after a hidden start"
sleep 1
[ -z "$(shown_windows "$pid")" ] || fail "a hidden start shows a window"
"$binary" status | grep -q "signed in: yes" || fail "the hidden instance does not answer"
quit_app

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
: >"$app_log"
start_hidden
await_log "stage: connected"
core_runs || fail "no core runs after the hidden auto-connect"
[ -z "$(shown_windows "$pid")" ] || fail "the hidden auto-connect showed a window"
"$binary" status | grep -q "stage: connected" || fail "status is not connected"

# The user looks for it: a plain start shows the window of the running one.
"$binary" >/dev/null 2>&1 || fail "the second start failed"
window=$(main_window "$pid") || fail "a later start did not show the window"
echo "hidden start: tray icon, no window; auto-connect connected hidden; a later start showed window $window"
quit_app
