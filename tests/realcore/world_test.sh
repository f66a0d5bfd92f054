#!/usr/bin/env bash
# The real sing-box core as a client in a world of network namespaces (world.sh), with the world's
# profile as the backend serves it plus the local control API:
#   world_test.sh DEVBACKEND HTTPS_PROBE
# Needs root (exit 77, skipped, without it). As root it never skips: a world or a core that cannot be
# made fails it. The core comes from scripts/build-core, or VELTVPN_CORE.
set -uo pipefail

backend=$1 probe=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: a world of network namespaces needs root"; exit 77; }

began=$(date +%s)
dir=$(mktemp -d /tmp/realcore-world.XXXXXX)
failures=0 core_pid="" api=http://127.0.0.1:9090

ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() { local what=$1; shift; if "$@"; then ok "$what"; else bad "$what"; fi; }
expect_eq() { if [ "$2" = "$3" ]; then ok "$1"; else bad "$1: expected '$3', got '$2'"; fi; }
fatal() {
  bad "$*"
  local file
  for file in "$dir"/logs/*.log; do [ -f "$file" ] || continue; echo "--- $(basename "$file")"; tail -n 30 "$file"; done
  finish
}

world() { bash "$here/world.sh" "$1" "$dir" "${@:2}"; }
client() { ip netns exec "$WORLD_NS_CLIENT" "$@"; }
get() { client curl -sS -m 5 "$@"; }
ip_of() { get "$@" | /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["ip"])'; }
auto_now() {
  get "$api/proxies/auto" 2>/dev/null | /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["now"])' 2>/dev/null
}
node_address() { local name=${1^^}; name=WORLD_NODE_${name//-/_}; echo "${!name}"; }
queries() { grep -c 'query\[' "$1"; }
# Waits up to 5 s for a line matching the extended regular expression in FILE (a log line may land a
# moment after the answer it tells of).
await_line() { for _ in $(seq 50); do grep -qE -- "$2" "$1" && return 0; sleep 0.1; done; return 1; }
counter() { world count "$1"; }

# The world's profile configuration with the control API, and what EDIT (Python) changes.
client_config() {
  /usr/bin/python3 - "$WORLD_PROFILE" "$1" "$2" <<'EOF'
import json, sys
profile, out, edit = sys.argv[1:]
config = json.load(open(profile))["config"]
config["experimental"] = {"clash_api": {"external_controller": "127.0.0.1:9090"}}
exec(edit)
json.dump(config, open(out, "w"), indent=2)
EOF
}

start_core() {
  # Started directly (not through a function, which would fork a shell) so that core_pid is the core's.
  ip netns exec "$WORLD_NS_CLIENT" env SSL_CERT_FILE="$WORLD_CA_BUNDLE" ENABLE_DEPRECATED_LEGACY_DNS_SERVERS=true \
    timeout 120 "$WORLD_CORE" run --disable-color -c "$1" </dev/null >"$2" 2>&1 &
  core_pid=$!
  # Up when the TUN exists and the urltest has picked a node.
  for _ in $(seq 100); do
    client ip link show veltvpn0 >/dev/null 2>&1 && [ -n "$(auto_now)" ] && return 0
    kill -0 "$core_pid" 2>/dev/null || break
    sleep 0.1
  done
  fatal "the core did not come up with $1"
}

stop_core() {
  kill -TERM "$core_pid"
  wait "$core_pid"
  expect_eq "the core ends in order on SIGTERM" "$?" 0
  core_pid=""
}

finish() {
  [ -n "$core_pid" ] && kill -TERM "$core_pid" 2>/dev/null && wait "$core_pid"
  local pids ns
  pids=$(for ns in ${WORLD_NS_CLIENT:-} ${WORLD_NS_ISP:-} ${WORLD_NS_WEB:-} ${WORLD_NS_NODES:-}; do
    ip netns pids "$ns" 2>/dev/null; done)
  world down
  world down || bad "a second down fails"
  local id
  id=$(cat "$dir/.world-id" 2>/dev/null)
  if [ -n "$id" ]; then
    expect "no namespace of the world is left" test -z "$(ip netns list | grep -- "vw-$id-")"
    expect "no /etc/netns folder of the world is left" test -z "$(ls /etc/netns 2>/dev/null | grep -- "vw-$id-")"
  fi
  local alive=""
  for pid in $pids; do ps -o stat= -p "$pid" 2>/dev/null | grep -qv '^Z' && alive+=" $pid"; done
  expect "no process of the world is left${alive:+ (left:$alive)}" test -z "$alive"
  expect "no process names the world's folder" test -z "$(pgrep -f -- "$dir/" 2>/dev/null)"
  echo "realcore.World took $(($(date +%s) - began)) s"
  if [ "$failures" -eq 0 ]; then
    rm -rf "$dir"
    exit 0
  fi
  echo "$failures checks failed; the world's files stay in $dir"
  exit 1
}

trap 'finish' INT TERM

world up --backend "$backend" || fatal "the world did not come up"
# shellcheck disable=SC1091
source "$dir/world.env"

# --- the configurations: the world's profile (typed DNS server) as it stands, and the TUN as the client
# writes it (IPv4 only) with the legacy DNS server; and the demo's template ---
client_config "$dir/client.json" "pass"
client_config "$dir/client-ipv4.json" '
tun = config["inbounds"][0]
tun["address"] = [a for a in tun["address"] if ":" not in a]
config["dns"]["servers"] = [{"tag": "remote", "address": "udp://'"$WORLD_WEB_IP4"'", "detour": "proxy"}]'
/usr/bin/python3 -c 'import json, sys; json.dump(json.load(open(sys.argv[1]))["config"], sys.stdout)' \
  "$repo/tools/devbackend/profile_template.json" >"$dir/template.json"
# The core's verdict on a configuration, its output shown only when it refuses.
core_accepts() { local said; said=$("$@" 2>&1) || { echo "$said"; return 1; }; }
expect "the core accepts the world's profile as it stands" core_accepts "$WORLD_CORE" check -c "$dir/client.json"
expect "the core refuses the legacy DNS server without ENABLE_DEPRECATED_LEGACY_DNS_SERVERS" \
  bash -c '! "$0" check -c "$1" 2>/dev/null' "$WORLD_CORE" "$dir/client-ipv4.json"
for file in client-ipv4.json template.json; do
  expect "the core accepts $file with ENABLE_DEPRECATED_LEGACY_DNS_SERVERS" \
    core_accepts env ENABLE_DEPRECATED_LEGACY_DNS_SERVERS=true "$WORLD_CORE" check -c "$dir/$file"
done

# --- before the tunnel: everything leaves plainly, from the client's own addresses ---
expect_eq "the backend sees the client itself" "$(ip_of "$WORLD_BACKEND_PRIMARY/ip")" "$WORLD_CLIENT_IP4"
expect_eq "the web sees the client's IPv4" "$(ip_of -4 "${WORLD_WEB_URL}ip")" "$WORLD_CLIENT_IP4"
ip6_before=$(counter client_ip6)
expect_eq "the web sees the client's IPv6" "$(ip_of -6 "${WORLD_WEB_URL}ip")" "$WORLD_CLIENT_IP6"
expect "the isp counts the client's plain IPv6" test "$(counter client_ip6)" -gt "$ip6_before"
name=plain-$RANDOM.veltvpn.test
expect_eq "the system resolver answers through the isp" "$(client getent ahostsv4 "$name" | awk 'NR==1{print $1}')" \
  "$WORLD_WEB_IP4"
expect "the isp's resolver saw the client ask" await_line "$WORLD_LOG_ISP_DNS" "query\[A\] $name from $WORLD_CLIENT_IP4\$"

# --- the test CA, for curl and OpenSSL (the system bundle and hashed folder) and for Qt ---
expect_eq "curl trusts the check URL" "$(get -o /dev/null -w '%{http_code}' "$WORLD_CHECK_URL")" 204
verify=$(client openssl s_client -connect check.veltvpn.test:443 -servername check.veltvpn.test \
  -verify_return_error </dev/null 2>&1 | grep -m 1 -o 'Verify return code: .*')
expect_eq "openssl s_client verifies the check URL" "$verify" "Verify return code: 0 (ok)"
expect "Qt trusts the check URL in the client's namespace" client "$probe" "$WORLD_CHECK_URL"
untrusted=$(ip netns exec "$WORLD_NS_WEB" "$probe" "$WORLD_CHECK_URL")
expect "Qt refuses it where the CA is not added (the web's namespace)" grep -q 'tls error' <<<"$untrusted"

# --- connected ---
start_core "$dir/client.json" "$dir/logs/client-core.log"
tun_addresses() { client ip -o addr show dev veltvpn0 scope global | awk '{printf "%s ", $4}'; }
expect_eq "the TUN has the profile's addresses" "$(tun_addresses)" "172.19.0.1/30 fdfe:dcba:9876::1/126 "
isp_queries=$(queries "$WORLD_LOG_ISP_DNS")
ip6_connected=$(counter client_ip6)
web4_connected=$(counter client_to_web4)
picked=$(auto_now)
exit4=$(node_address "$picked")
echo "urltest picked $picked ($exit4)"
expect_eq "the backend sees the urltest's node" "$(ip_of "$WORLD_BACKEND_PRIMARY/ip")" "$exit4"
expect_eq "the web sees the node over IPv4" "$(ip_of -4 "${WORLD_WEB_URL}ip")" "$exit4"
expect "the web's log has the request from the node" grep -q "^$exit4 http web.veltvpn.test GET /ip 200" "$WORLD_LOG_WEB"
exit6=$(ip_of -6 "${WORLD_WEB_URL}ip")
expect_eq "the web sees the node over IPv6" "$exit6" "$(node_address "${picked}_IP6")"
name=tunnel-$RANDOM.veltvpn.test
expect_eq "the system resolver answers while connected" \
  "$(client getent ahostsv4 "$name" | awk 'NR==1{print $1}')" "$WORLD_WEB_IP4"
expect "the web's resolver saw the node ask" await_line "$WORLD_LOG_WEB_DNS" "query\[A\] $name from $exit4\$"
expect_eq "the check URL through the tunnel" "$(get -o /dev/null -w '%{http_code}' "$WORLD_CHECK_URL")" 204
expect "Qt trusts the check URL through the tunnel" client "$probe" "$WORLD_CHECK_URL"
expect_eq "a download through the tunnel arrives whole" \
  "$(get -o /dev/null -w '%{size_download}' "$WORLD_DOWNLOAD_URL")" "$WORLD_DOWNLOAD_BYTES"
sleep 0.3  # the isp's resolver would have logged a query by now
expect_eq "the isp's resolver saw no query while connected" "$(queries "$WORLD_LOG_ISP_DNS")" "$isp_queries"
expect_eq "no IPv6 packet left by the plain link while connected" "$(counter client_ip6)" "$ip6_connected"
expect_eq "nothing reached the web by the plain link while connected" "$(counter client_to_web4)" "$web4_connected"
# What sing-tun's rules let through, shown rather than judged: a socket bound to the plain link's address.
echo "observed: bound to $WORLD_CLIENT_IP4 the web sees $(ip_of --interface "$WORLD_CLIENT_IP4" "http://$WORLD_WEB_IP4/ip" 2>&1);" \
  "bound to $WORLD_CLIENT_IP6 it sees $(ip_of --interface "$WORLD_CLIENT_IP6" "http://[$WORLD_WEB_IP6]/ip" 2>&1)"

# --- one node down: the urltest moves on once a connection through it fails ---
world node "$picked" stop || bad "world.sh node $picked stop"
get -o /dev/null "http://$WORLD_WEB_IP4/ip" 2>/dev/null && bad "a request through the stopped node answered"
get -o /dev/null "$api/group/auto/delay?url=$WORLD_CHECK_URL&timeout=5000"
moved=$(auto_now)
expect "the urltest picks another node (now $moved)" test -n "$moved" -a "$moved" != "$picked"
expect_eq "the web sees the new node" "$(ip_of -4 "${WORLD_WEB_URL}ip")" "$(node_address "$moved")"
world node "$picked" start || bad "world.sh node $picked start"
expect "the node serves again" client timeout 5 bash -c "exec 3<>/dev/tcp/$exit4/443"
stop_core

# --- the TUN as the client writes it (IPv4 only), with the legacy DNS server: strict_route makes IPv6
# unreachable for the whole namespace ---
start_core "$dir/client-ipv4.json" "$dir/logs/client-core-ipv4.log"
ip6_connected=$(counter client_ip6)
expect "an unreachable rule for all IPv6" bash -c 'ip netns exec "$0" ip -6 rule | grep -q "from all unreachable"' \
  "$WORLD_NS_CLIENT"
expect "IPv6 to the web fails at once" bash -c '! ip netns exec "$0" curl -s -m 2 -o /dev/null "http://[$1]/"' \
  "$WORLD_NS_CLIENT" "$WORLD_WEB_IP6"
expect "IPv6 from the plain link's own address fails too" \
  bash -c '! ip netns exec "$0" curl -s -m 2 -o /dev/null --interface "$2" "http://[$1]/"' \
  "$WORLD_NS_CLIENT" "$WORLD_WEB_IP6" "$WORLD_CLIENT_IP6"
expect_eq "no IPv6 packet left by the plain link" "$(counter client_ip6)" "$ip6_connected"
name=legacy-$RANDOM.veltvpn.test
expect_eq "the legacy DNS server answers" "$(client getent ahostsv4 "$name" | awk 'NR==1{print $1}')" "$WORLD_WEB_IP4"
expect "the web's resolver saw a node ask" \
  await_line "$WORLD_LOG_WEB_DNS" "query\[A\] $name from (${WORLD_NODE_ADDRESSES// /|})\$"
stop_core

# --- disconnected: plain again, and the core's rules are gone ---
expect_eq "the backend sees the client itself again" "$(ip_of "$WORLD_BACKEND_PRIMARY/ip")" "$WORLD_CLIENT_IP4"
expect "the core removed its rules" \
  bash -c '! { ip netns exec "$0" ip rule; ip netns exec "$0" ip -6 rule; } | grep -q "unreachable\|lookup 2022"' \
  "$WORLD_NS_CLIENT"
expect "the core removed its TUN" bash -c '! ip netns exec "$0" ip link show veltvpn0 2>/dev/null' "$WORLD_NS_CLIENT"

finish
