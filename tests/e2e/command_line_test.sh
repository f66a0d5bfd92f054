#!/usr/bin/env bash
# The command line against a running VeltVPN (real binary, dev backend, the fake core in place of
# sing-box): every command, --json, exit codes, the socket open to its owner only, a request of another
# message version refused, and quit while connected leaving no core.
set -uo pipefail
source "$(dirname "$0")/e2e_common.sh"
binary=$1
backend=$2
core=$3
require_x_session
start_session "$core"
fail_shows=("$home/out" "$home/err" "$app_log")

# Runs a command of the command line; its output in $home/out and $home/err, its exit code in $code.
cli() {
  "$binary" "$@" >"$home/out" 2>"$home/err"
  code=$?
  echo "veltvpn $* -> $code"
  cat "$home/out"
  [ -s "$home/err" ] && sed 's/^/  stderr: /' "$home/err"
  return 0
}
expect() {  # expect CODE PATTERN-IN-OUT-OR-ERR
  [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
  [ -z "${2:-}" ] || grep -q -- "$2" "$home/out" "$home/err" || fail "no \"$2\" in the output"
}
json_field() { python3 -c "import json,sys; d=json.load(open('$home/out')); print(eval('d' + sys.argv[1]))" "$1"; }

clear_keychain
await_control_port_free

# Nothing runs yet: 2 for every command but connect, 3 for a bad usage.
cli status
expect 2 "VeltVPN is not running"
cli stauts
expect 3 "unknown command"
cli location
expect 3 "location takes one NAME"
cli --help
expect 0 "location NAME"
cli --version
expect 0 "VeltVPN [0-9]"

start_devbackend "$backend"
start_signed_in
token=$(secret-tool lookup server "$keychain_service" user veltvpn_token)
[ -n "$token" ] || fail "no token stored"

# Only the owner can reach the socket: the directory and the socket are theirs alone.
socket=$(ls "$XDG_RUNTIME_DIR"/*.sock) || fail "no socket in the runtime directory"
ls -ld "$XDG_RUNTIME_DIR" "$socket"
[ "$(stat -c %a "$XDG_RUNTIME_DIR")" = 700 ] || fail "the runtime directory is not 0700"
[ "$(stat -c '%A' "$socket")" = "srwx------" ] || fail "the socket is open to others: $(stat -c %A "$socket")"
[ "$(stat -c %u "$socket")" = "$(id -u)" ] || fail "the socket is not the user's"

cli status
expect 0 "stage: disconnected"
expect 0 "signed in: yes"
expect 0 "location: automatic"
expect 0 "subscription: "

cli check
expect 1 "not connected"

cli connect
expect 0 "stage: connected"
core_runs || fail "no core runs after connect"
cli status
expect 0 "subscription: active"
# The profile's locations (from the cache the connect filled), a switch of the running tunnel by city,
# then back to automatic.
for _ in $(seq 50); do cli locations >/dev/null; grep -q "de-fra" "$home/out" && break; sleep 0.1; done
cli locations
expect 0 "\* auto"
expect 0 "de-fra"
cli location Amsterdam
expect 0 "location: .*Amsterdam.*(nl-ams)"
cli location atlantis
expect 1 "no location \"atlantis\""
cli location auto
expect 0 "location: automatic"
# The switch reconnects; wait until the tunnel is verified again.
for _ in $(seq 100); do "$binary" status | grep -q "stage: connected" && break; sleep 0.1; done
cli --json status
expect 0
[ "$(json_field '["data"]["stage"]')" = connected ] || fail "--json status is not connected"
[ "$(json_field '["data"]["subscription"]["active"]')" = True ] || fail "--json status has no active subscription"
cli check
expect 0 "Protected"
cli --json check
expect 0
[ "$(json_field '["data"]["verdict"]')" = protected ] || fail "--json check is not protected"

# A request in another message version is refused politely, and the instance goes on.
python3 - "$socket" >"$home/out" 2>"$home/err" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(b'{"v":2,"cmd":"status"}\n')
print(s.makefile().readline().strip())
PY
cat "$home/out"
grep -q '"ok":false' "$home/out" && grep -q "speaks message version 1" "$home/out" || fail "a version 2 request was not refused"

cli disconnect
expect 0 "stage: disconnected"
for _ in $(seq 50); do core_runs || break; sleep 0.1; done
core_runs && fail "the core still runs after disconnect"

# Nothing of the token or the code went out through any answer.
cli connect --json
expect 0
for f in "$home"/out "$home"/err; do
  grep -q -- "$token" "$f" && fail "the token left through the command line"
done
grep -qi "a1b2c3" "$app_log" && fail "the code reached the log"

quit_app
for _ in $(seq 50); do core_runs || break; sleep 0.1; done
core_runs && fail "a core is still running after quit"
cli status
expect 2 "not running"
echo "command line: every command answered; socket srwx------ in a 0700 directory; quit left no core"
