#!/usr/bin/env bash
# The scenarios of client_scenarios_test.sh, run inside the world's client namespace with a D-Bus session of
# their own. WORLD_ENV, WORLD_SH, VELTVPN_BINARY and FIREWALL_HELPER come from the outer script.
set -uo pipefail
source "$(dirname "$0")/client_session.sh"
pid=""
# The privileged helper where the client's build looks for it: the kill switch's block and the clean-up
# after a killed core.
install -D -m 0500 "$FIREWALL_HELPER" "$VELTVPN_HELPER_DIR/veltvpn-firewall"

finish() {
  stop_pids "$pid"
  pkill -f "assets/bin/linux/sing-box run .*$home/" 2>/dev/null  # this run's core only: another test may run one
  rm -rf "$home"
}
trap finish EXIT

cli() {
  "$binary" "$@" >"$home/out" 2>"$home/err"
  code=$?
  echo "veltvpn $* -> $code"
  sed 's/^/  /' "$home/out"
  [ -s "$home/err" ] && sed 's/^/  stderr: /' "$home/err"
  return 0
}
expect() {  # expect CODE [PATTERN]
  [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
  [ -z "${2:-}" ] || grep -q -- "$2" "$home/out" "$home/err" || fail "no \"$2\" in the output"
}
json_field() { /usr/bin/python3 -c "import json,sys; d=json.load(open('$home/out')); print(eval('d' + sys.argv[1]))" "$1"; }
step() { echo; echo "== $*"; }

node_ip() { local name="WORLD_NODE_${1^^}"; name=${name//-/_}; echo "${!name}"; }
is_node_ip() { local tag; for tag in $WORLD_NODES; do [ "$(node_ip "$tag")" = "$1" ] && return 0; done; return 1; }
# The address the world's web sees this namespace's plain programs come from.
web_ip() {
  curl -4 -s --max-time 10 "${WORLD_WEB_URL%/}/ip" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["ip"])' 2>/dev/null
}
node_in_use() { cli status --json >/dev/null; json_field '["data"]["node"]["tag"]' 2>/dev/null; }
lines() { wc -l <"$1" 2>/dev/null || echo 0; }
core_config() { find "$home/runtime" "$home/cache" -name veltvpn_singbox.json 2>/dev/null | head -1; }
control_secret() { /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["experimental"]["clash_api"]["secret"])' "$(core_config)"; }
core_rules() { { ip -4 rule; ip -6 rule; } | grep -E '^90(0[0-9]|10):' ; }

step "sign in through a link, then connect from the command line"
"$binary" >"$app_log" 2>&1 &
pid=$!
main_window "$pid" >/dev/null || fail "no main window"
"$binary" "veltvpn://x?code=a1b2c3" >/dev/null 2>&1 || fail "the link's start failed"
await_log "signed in"
seen=$(web_ip)
[ "$seen" = "$WORLD_CLIENT_IP4" ] || fail "before the tunnel the web should see the client's own address, not \"$seen\""
t0=$(date +%s%N)
cli connect --timeout 60
expect 0 "stage: connected"
echo "press to connected: $(( ($(date +%s%N) - t0) / 1000000 )) ms (the command line's own start included)"

step "the tunnel is real: a TUN, the web sees a node, the check says protected"
ip -o link show type tun | grep -q . || fail "no TUN interface"
ip -o link show type tun
exit_ip=$(web_ip)
echo "the web sees $exit_ip"
is_node_ip "$exit_ip" || fail "the web saw $exit_ip, not a node"
cli check
expect 0 "Protected"
[ -n "$(node_in_use)" ] || fail "no node in use named"

step "DNS: answered through the tunnel by the world's DNS server, from a node; the isp's resolver sees nothing"
name=probe-$RANDOM$RANDOM.veltvpn.test
isp_before=$(lines "$WORLD_LOG_ISP_DNS")
getent ahostsv4 "$name" | head -1 | grep -q "$WORLD_WEB_IP4" || fail "$name was not answered through the tunnel"
grep "$name" "$WORLD_LOG_WEB_DNS" | head -3
grep "$name" "$WORLD_LOG_WEB_DNS" | grep -q "from 198\.51\.100\." || fail "the web's DNS server did not see $name from a node"
[ "$(lines "$WORLD_LOG_ISP_DNS")" = "$isp_before" ] || { tail -5 "$WORLD_LOG_ISP_DNS"; fail "the isp's resolver saw queries while connected"; }

step "IPv6: nothing of the client reaches the web over the plain link while connected"
web_before=$(lines "$WORLD_LOG_WEB")
curl -6 -s --max-time 5 -o /dev/null "http://[$WORLD_WEB_IP6]/" && fail "an IPv6 request got through beside the tunnel"
tail -n +"$((web_before + 1))" "$WORLD_LOG_WEB" | grep -q "^$WORLD_CLIENT_IP6 " && fail "the web saw the client's IPv6 address"
echo "IPv6 to the web: unreachable, as strict_route makes it"

step "the control API: its secret is asked, other origins get no allowance, the secret is in no log"
secret=$(control_secret)
first_secret=$secret
[ ${#secret} = 64 ] || fail "no 64-digit secret in the core's configuration"
status=$(curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:9090/proxies)
[ "$status" = 401 ] || fail "without the secret the core answered $status"
curl -s -D - -o /dev/null -H "Authorization: Bearer $secret" -H "Origin: http://evil.example" http://127.0.0.1:9090/proxies |
  grep -qi '^access-control-allow-origin' && fail "another origin got a CORS allowance"
grep -rqF "$secret" "$app_log" "$home/runtime" --exclude=veltvpn_singbox.json && fail "the secret was written to a log"
echo "401 without the secret; no allowance for http://evil.example; the secret only in the configuration"

step "locations: a chosen node carries the traffic; automatic names a node, never nothing"
cli location nl-ams
expect 0
for _ in $(seq 50); do [ "$(web_ip)" = "$(node_ip nl-ams)" ] && break; sleep 0.2; done
[ "$(web_ip)" = "$(node_ip nl-ams)" ] || fail "after choosing nl-ams the web saw $(web_ip)"
cli location auto
expect 0
# The core restarts with the automatic choice; until its first test ends it names no node, and never "".
tag=""
for _ in $(seq 100); do
  tag=$(node_in_use)
  [ "$(json_field '["data"]["stage"]')" = connected ] && [ -n "$tag" ] && [ "$tag" != None ] && break
  [ "$tag" = "" ] && json_field '["data"]["node"]' | grep -q "'tag': ''" && fail "a node named \"\""
  sleep 0.2
done
[ -n "$tag" ] && [ "$tag" != None ] || fail "automatic names no node"
is_node_ip "$(node_ip "$tag")" || fail "automatic names $tag, which is no node"
echo "automatic: $tag"

step "pings: the core measures each node through our https URL; a node taken down times out"
secret=$(control_secret)
delay() {
  curl -s --max-time 10 -H "Authorization: Bearer $secret" \
    "http://127.0.0.1:9090/proxies/$1/delay?url=$(/usr/bin/python3 -c 'import sys,urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$WORLD_CHECK_URL")&timeout=3000"
}
for tag in $WORLD_NODES; do
  answer=$(delay "$tag")
  echo "$tag: $answer"
  echo "$answer" | grep -q '"delay":[1-9]' || fail "no delay measured for $tag"
done
web_before=$(lines "$WORLD_LOG_WEB")
delay de-fra >/dev/null
tail -n +"$((web_before + 1))" "$WORLD_LOG_WEB" | grep -q "/generate_204" || fail "the delay test did not fetch our URL"
bash "$WORLD_SH" node "$WORLD_DIR" fi-hel stop
answer=$(delay fi-hel)
echo "fi-hel stopped: $answer"
echo "$answer" | grep -q '"delay"' && fail "a stopped node answered a delay"
bash "$WORLD_SH" node "$WORLD_DIR" fi-hel start

step "repair: the node in use goes down; after two failed checks the client finds another and is connected"
victim=$(node_in_use)
echo "the node in use: $victim"
bash "$WORLD_SH" node "$WORLD_DIR" "$victim" stop
repair_started=$SECONDS
seen_reconnecting=0
repaired=0
for _ in $(seq 240); do
  cli status --json >/dev/null
  stage=$(json_field '["data"]["stage"]')
  [ "$stage" = reconnecting ] && seen_reconnecting=1
  if [ "$seen_reconnecting" = 1 ] && [ "$stage" = connected ]; then
    now=$(web_ip)
    if [ -n "$now" ] && [ "$now" != "$(node_ip "$victim")" ] && is_node_ip "$now"; then repaired=1; break; fi
  fi
  sleep 1
done
[ "$seen_reconnecting" = 1 ] || fail "the client never noticed the node was gone"
[ "$repaired" = 1 ] || fail "no other node carried the traffic within 4 minutes"
echo "repaired in $((SECONDS - repair_started)) s: the web sees $(web_ip) instead of $(node_ip "$victim")"
bash "$WORLD_SH" node "$WORLD_DIR" "$victim" start

step "a new core, a new secret: disconnect and connect again"
cli disconnect
expect 0
cli connect --timeout 60
expect 0 "stage: connected"
secret=$(control_secret)
[ "$secret" != "$first_secret" ] || fail "the control API kept its secret across core starts"
grep -rqF "$first_secret" "$app_log" "$home/runtime" && fail "an earlier secret was written to a log"
echo "the secret changed with the core; neither is in a log"

step "the core killed: the client ends in the engine's error, nothing runs, no rule of the core stays"
core_rules >/dev/null || fail "no policy rules of the core while connected"
pkill -9 -f "assets/bin/linux/sing-box run .*$home/"
for _ in $(seq 100); do cli status --json >/dev/null; [ "$(json_field '["data"]["stage"]')" = error ] && break; sleep 0.1; done
cli status
expect 0 "stage: error"
expect 0 "sing-box завершился с кодом -9"
pgrep -f "assets/bin/linux/sing-box run .*$home/" && fail "a core runs after the kill"
for _ in $(seq 50); do core_rules >/dev/null || break; sleep 0.1; done
if core_rules; then fail "the killed core's policy rules stayed"; fi
curl -6 -s --max-time 5 -o /dev/null "http://[$WORLD_WEB_IP6]/" || fail "IPv6 stays blocked after the killed core"
[ "$(web_ip)" = "$WORLD_CLIENT_IP4" ] || fail "after the killed core the web should see the client itself"
echo "no rule at 9000-9010 left; IPv6 and IPv4 reach the web directly again"

# The client's settings, written while it is not running, as the settings screen would store them.
set_preferences() {
  cli quit
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the client still runs 10 s after quit"
  wait "$pid" 2>/dev/null
  /usr/bin/python3 - "$XDG_CONFIG_HOME/VeltVPN/VeltVPN/preferences.json" "$@" <<'PY'
import json, os, sys
path = sys.argv[1]
data = json.load(open(path)) if os.path.exists(path) else {}
for pair in sys.argv[2:]:
    key, value = pair.split("=", 1)
    data[key] = json.loads(value)
os.makedirs(os.path.dirname(path), exist_ok=True)
json.dump(data, open(path, "w"))
PY
  "$binary" >>"$app_log" 2>&1 &
  pid=$!
  main_window "$pid" >/dev/null || fail "no main window after the restart"
}

step "kill switch: connected with the block up; the core killed, nothing of the client reaches the web until the user disconnects"
set_preferences "setting_kill_switch=true"
cli connect --timeout 60
expect 0 "stage: connected"
nft list table inet veltvpn >/dev/null 2>&1 || fail "no block while connected with the kill switch"
is_node_ip "$(web_ip)" || fail "connected with the kill switch, the web saw $(web_ip)"
# A restart right after a stop: the new core waits for the tunnel's fixed name, which the kernel keeps
# for seconds after the old core ended, instead of failing with "device or resource busy".
cli disconnect
cli connect --timeout 60
expect 0 "stage: connected"
is_node_ip "$(web_ip)" || fail "reconnected with the kill switch, the web saw $(web_ip)"
pkill -9 -f "assets/bin/linux/sing-box run .*$home/"
for _ in $(seq 100); do cli status --json >/dev/null; [ "$(json_field '["data"]["stage"]')" = error ] && break; sleep 0.1; done
web_before=$(lines "$WORLD_LOG_WEB")
isp_before=$(lines "$WORLD_LOG_ISP_DNS")
curl -4 -s --max-time 4 -o /dev/null "http://$WORLD_WEB_IP4/" && fail "TCP reached the web with the core dead"
curl -6 -s --max-time 4 -o /dev/null "http://[$WORLD_WEB_IP6]/" && fail "IPv6 reached the web with the core dead"
dig +time=2 +tries=1 @"$WORLD_ISP_IP4" web.veltvpn.test >/dev/null && fail "DNS reached the isp with the core dead"
dig +time=2 +tries=1 @"$WORLD_WEB_IP4" web.veltvpn.test >/dev/null && fail "UDP reached the web with the core dead"
[ "$(lines "$WORLD_LOG_WEB")" = "$web_before" ] || fail "the web saw a request while blocked"
[ "$(lines "$WORLD_LOG_ISP_DNS")" = "$isp_before" ] || fail "the isp's resolver saw a query while blocked"
if core_rules; then echo "the core's rules stay while blocked"; else echo "no rule of the core left; the block holds"; fi
cli disconnect
expect 0
nft list table inet veltvpn >/dev/null 2>&1 && fail "the block stayed after the user's disconnect"
[ "$(web_ip)" = "$WORLD_CLIENT_IP4" ] || fail "after the disconnect the web should see the client itself"
curl -6 -s --max-time 5 -o /dev/null "http://[$WORLD_WEB_IP6]/" || fail "IPv6 stays blocked after the disconnect"
echo "TCP, UDP, DNS and IPv6 blocked while the core was dead; all reachable after the disconnect"

step "excluded applications: by name and by a path that is a link they go direct, DNS too; others through a node"
mkdir -p "$home/bin"
cp "$(command -v curl)" "$home/bin/vvdirect"
cp "$(command -v curl)" "$home/bin/vvreal"
ln -s "$home/bin/vvreal" "$home/bin/vvlink"
set_preferences "setting_kill_switch=false" "setting_excluded_apps=[\"vvdirect\", \"$home/bin/vvlink\"]"
cli connect --timeout 60
expect 0 "stage: connected"
for program in "$home/bin/vvdirect" "$home/bin/vvlink"; do
  seen=$("$program" -4 -s --max-time 10 "${WORLD_WEB_URL%/}/ip" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["ip"])')
  echo "$(basename "$program"): the web sees $seen"
  [ "$seen" = "$WORLD_CLIENT_IP4" ] || fail "$(basename "$program") did not go direct"
done
seen=$(web_ip)
echo "curl: the web sees $seen"
is_node_ip "$seen" || fail "a program not excluded went direct"
name=direct-$RANDOM$RANDOM.veltvpn.test
"$home/bin/vvdirect" -4 -s --max-time 10 -o /dev/null "http://$name/" || fail "the excluded program's name was not answered"
grep "$name" "$WORLD_LOG_ISP_DNS" | grep -q "from $WORLD_CLIENT_IP4" || fail "the excluded program's DNS did not go to the isp directly"
name=tunnel-$RANDOM$RANDOM.veltvpn.test
curl -4 -s --max-time 10 -o /dev/null "http://$name/" || fail "the tunnelled program's name was not answered"
grep -q "$name" "$WORLD_LOG_ISP_DNS" && fail "the tunnelled program's DNS went to the isp"
grep "$name" "$WORLD_LOG_WEB_DNS" | grep -q "from 198\.51\.100\." || fail "the tunnelled program's DNS did not come from a node"
echo "DNS follows the same split"
cli disconnect

echo
echo "all scenarios passed"
