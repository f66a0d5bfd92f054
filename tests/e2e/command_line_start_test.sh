#!/usr/bin/env bash
# `veltvpn connect` with no VeltVPN running starts one in the background, without a window, and waits
# until the tunnel is up; a start that cannot connect reports the error text and exit code 1.
set -uo pipefail
source "$(dirname "$0")/e2e_common.sh"
binary=$1
backend=$2
core=$3
require_x_session

private_home
export VELTVPN_SIMULATED_CORE=$core
keychain_service=VeltVPN-dev
backend_pid=""
cleanup() {
  "$binary" quit >/dev/null 2>&1
  stop_pids "$backend_pid"
  pkill -f "^$core" 2>/dev/null
  secret-tool clear server "$keychain_service" user veltvpn_token 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- out"; cat "$home/out" 2>/dev/null
  echo "--- err"; cat "$home/err" 2>/dev/null
  exit 1
}
core_runs() { pgrep -f "^$core" >/dev/null; }
instance_pid() { pgrep -f "^$binary --hidden" | head -1; }

secret-tool clear server "$keychain_service" user veltvpn_token 2>/dev/null
for _ in $(seq 300); do port_busy 9090 || break; sleep 0.1; done
start_devbackend "$backend"

# Signed out: the background start cannot connect and says why.
"$binary" connect --timeout 20 >"$home/out" 2>"$home/err"
code=$?
echo "signed out: veltvpn connect -> $code: $(cat "$home/err")"
[ "$code" -eq 1 ] || fail "connect while signed out exited with $code"
[ -s "$home/err" ] || fail "no reason on stderr"
started=$(instance_pid)
[ -n "$started" ] || fail "no instance was started in the background"
[ -z "$(shown_windows "$started")" ] || fail "the background start shows a window"
"$binary" quit >/dev/null 2>&1 || fail "quit failed"
for _ in $(seq 100); do kill -0 "$started" 2>/dev/null || break; sleep 0.1; done
kill -0 "$started" 2>/dev/null && fail "the background instance did not quit"

# Signed in by a link given to a hidden start, which then quits: the token stays in the keychain.
QT_LOGGING_RULES="veltvpn.*.debug=true" "$binary" --hidden "veltvpn://x?code=a1b2c3" >"$home/log" 2>&1 &
for _ in $(seq 100); do grep -q "signed in" "$home/log" && break; sleep 0.1; done
grep -q "signed in" "$home/log" || fail "the hidden start with a link did not sign in"
"$binary" quit >/dev/null 2>&1 || fail "quit failed"
for _ in $(seq 100); do [ -z "$(instance_pid)" ] && break; sleep 0.1; done
[ -z "$(instance_pid)" ] || fail "the hidden start did not quit"

before=$(date +%s%3N)
"$binary" connect --timeout 30 >"$home/out" 2>"$home/err"
code=$?
after=$(date +%s%3N)
echo "signed in: veltvpn connect -> $code after $((after - before)) ms"
cat "$home/out"
[ "$code" -eq 0 ] || fail "connect with no instance exited with $code"
grep -q "stage: connected" "$home/out" || fail "connect did not print the connected status"
core_runs || fail "no core runs after connect"
started=$(instance_pid)
[ -n "$started" ] || fail "no background instance"
[ -z "$(shown_windows "$started")" ] || fail "the background start shows a window"
"$binary" status | grep -q "stage: connected" || fail "status of the background instance is not connected"
echo "connect with no instance: started in the background without a window and connected"
