#!/usr/bin/env bash
# A first start of VeltVPN, as a new user has it: introduction, sign-in with the bot's code against the
# dev backend, home, connect (the fake core stands in for sing-box), protected, disconnect.
# The screens and stages are followed in the application's debug log; the connect control's colour is
# read from the window itself.
set -uo pipefail
source "$(dirname "$0")/e2e_common.sh"
binary=$1
backend=$2
core=$3
require_x_session import convert

# A first start: nothing stored yet.
start_session "$core"
keychain_items="veltvpn_token veltvpn_config veltvpn_locations veltvpn_onboarding_done"
fail_shows=("$app_log" "$home/backend.log")

# Clicks a point of the window, given in the window's own coordinates.
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# The colour at a point of the window as "R G B".
colour_at() {
  import -window "$window" "$home/shot.png" 2>/dev/null
  convert "$home/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
is_teal() { read -r r g b <<<"$1"; [ "$g" -gt $((r + 80)) ] && [ "$b" -gt $((r + 60)) ]; }
is_blue() { read -r r g b <<<"$1"; [ "$b" -gt $((r + 80)) ] && [ "$b" -gt $((g + 40)) ]; }

clear_keychain
await_control_port_free
start_devbackend "$backend"

"$binary" >"$app_log" 2>&1 &
pid=$!
window=$(main_window "$pid") || fail "no main window"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 440 ] && [ "$HEIGHT" -eq 820 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 440x820"
centre=$((WIDTH / 2))

# The introduction: Next, Next, Start at the foot of the window.
await_log "screen: onboardingScreen"
for _ in 1 2 3; do
  sleep 0.8  # each page slides in before the button moves on
  click_at "$centre" $((HEIGHT - 45))
done
await_log "screen: loginScreen"

# The sign-in screen takes the code at once.
sleep 0.5
xdotool type --delay 40 "a1b2c3"
xdotool key Return
await_log "screen: homeScreen"
grep -q "POST /app/auth -> 200" "$home/backend.log" || fail "the dev backend saw no sign-in"

# Home, with the service's announcement over it the first time: Escape closes it.
await_log "GET.*/app/announcement"
sleep 1
xdotool key Escape
sleep 0.3
# The connect control sits in the middle of the window.
before=$(colour_at "$centre" 330)
is_blue "$before" || fail "the connect control is not blue before connecting ($before)"
click_at "$centre" 400
await_log "stage: connecting"
await_log "stage: connected"
core_runs || fail "no core runs while connected"
sleep 0.6  # the control's colour takes 300 ms to change
after=$(colour_at "$centre" 330)
is_teal "$after" || fail "the connect control is not teal once protected ($after)"

# Disconnect: the core stops and the control is blue again.
click_at "$centre" 400
await_log "stage: disconnected"
for _ in $(seq 50); do core_runs || break; sleep 0.1; done
core_runs && fail "the core still runs after disconnecting"
sleep 0.6
again=$(colour_at "$centre" 330)
is_blue "$again" || fail "the connect control is not blue after disconnecting ($again)"
grep -qi "a1b2c3" "$app_log" && fail "the code reached the log"
echo "first start: introduction, sign-in, home, connected ($after), disconnected ($again)"
