#!/usr/bin/env bash
# A link passed to a second start of VeltVPN signs the running one in against the dev backend, and the
# second process leaves within a second. A lock and socket left by a killed run do not block the next start.
set -uo pipefail
source "$(dirname "$0")/e2e_common.sh"
binary=$1
backend=$2
require_x_session
start_session
fail_shows=("$app_log" "$home/backend.log")

now_ms() { date +%s%3N; }
auth_requests() { grep -c "POST /app/auth -> 200" "$home/backend.log"; }
stored_token() { secret-tool lookup server "$keychain_service" user veltvpn_token 2>/dev/null; }
window_of() { xdotool search --onlyvisible --pid "$1" --name '^VeltVPN$' 2>/dev/null; }

# Signed out, so the link has something to do.
clear_keychain
[ -z "$(stored_token)" ] || fail "a token is still stored before the run"

start_devbackend "$backend"

start_primary() {
  "$binary" "$@" >>"$app_log" 2>&1 &
  pid=$!
  for _ in $(seq 150); do [ -n "$(window_of "$pid")" ] && return 0; sleep 0.1; done
  fail "the first start shows no window"
}

# Forwards one link and checks the second process left within a second.
forward() {
  local started ended code
  started=$(now_ms)
  "$binary" "$1" >>"$home/second.log" 2>&1
  code=$?
  ended=$(now_ms)
  [ "$code" -eq 0 ] || fail "the second start exited with $code: $(cat "$home/second.log")"
  [ $((ended - started)) -lt 1000 ] || fail "the second start took $((ended - started)) ms"
  echo "second start left after $((ended - started)) ms"
}

start_primary
forward "veltvpn://x?code=a1b2c3"
for _ in $(seq 100); do [ -n "$(stored_token)" ] && break; sleep 0.1; done
[ -n "$(stored_token)" ] || fail "the running instance did not sign in"
[ "$(auth_requests)" -eq 1 ] || fail "expected one sign-in, saw $(auth_requests)"
kill -0 "$pid" 2>/dev/null || fail "the running instance is gone"
[ "$(pgrep -c -f "^$binary")" -eq 1 ] || fail "more than one VeltVPN runs"

# The same link again does nothing.
forward "veltvpn://x?code=a1b2c3"
sleep 1
[ "$(auth_requests)" -eq 1 ] || fail "the same link signed in again"
grep -qi "a1b2c3" "$app_log" && fail "the code reached the log"
grep -q "\[deeplink\]" "$app_log" || fail "no [deeplink] line in the log"

# A run killed outright leaves its lock and socket; the next start must still become the running one.
kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=""
ls "$XDG_RUNTIME_DIR"/*.sock >/dev/null 2>&1 || fail "expected the killed run's socket to be left behind"
start_primary
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the start after a killed run did not stay"
echo "deep link forwarded and signed in; a killed run's lock and socket did not block the next start"
