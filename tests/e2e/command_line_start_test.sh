#!/usr/bin/env bash
# `veltvpn connect` with no VeltVPN running starts one in the background, without a window, and waits
# until the tunnel is up; a start that cannot connect reports the error text and exit code 1.
set -uo pipefail
source "$(dirname "$0")/e2e_common.sh"
binary=$1
backend=$2
core=$3
require_x_session
start_session "$core"
# Only the one start below logs; the background starts write where the command line does.
unset QT_LOGGING_RULES
fail_shows=("$home/out" "$home/err")

before_end_session() { "$binary" quit >/dev/null 2>&1; }
instance_pid() { pgrep -f "^$binary --hidden" | head -1; }

clear_keychain
await_control_port_free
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
QT_LOGGING_RULES="veltvpn.*.debug=true" "$binary" --hidden "veltvpn://x?code=a1b2c3" >"$app_log" 2>&1 &
for _ in $(seq 100); do grep -q "signed in" "$app_log" && break; sleep 0.1; done
grep -q "signed in" "$app_log" || fail "the hidden start with a link did not sign in"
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
