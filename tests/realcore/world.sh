#!/usr/bin/env bash
# An internet of our own in network namespaces, for running the real sing-box core against:
#
#   world.sh up DIR [--dns typed|legacy] [--core PATH] [--backend PATH] [--seconds N]
#   world.sh down DIR
#   world.sh node DIR TAG stop|start
#   world.sh count DIR COUNTER        packets the isp forwarded that match COUNTER (see below)
#
# `up` builds the world in the empty directory DIR (configurations, keys, logs, pid files) and writes
# DIR/world.env, which a caller sources (the README's "The real core" lists what it holds). Programs in
# the client must run through `ip netns exec`, which puts the client's resolv.conf and certificate folder
# in place. `down` ends every process in the world's namespaces, the caller's
# included, and deletes the namespaces and their /etc/netns folders; it is safe to call twice and after a
# failed `up`. Every server also ends by itself after --seconds (900 by default).
#
# Namespaces (ID is random per world): vw-ID-client, vw-ID-isp, vw-ID-web, vw-ID-de-fra/-nl-ams/-fi-hel.
# All addresses are documentation ranges, and they exist only inside these namespaces.
#
# Counters, of what the isp forwards from the client's plain link: client_to_web4, client_to_web6 (to the
# web's address), client_ip6 (every IPv6 packet).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)

client4=192.0.2.2 client6=2001:db8:c::2 isp_client4=192.0.2.1 isp_client6=2001:db8:c::1
web4=203.0.113.10 web6=2001:db8:eb::10 isp_web4=203.0.113.1 isp_web6=2001:db8:eb::1
isp_nodes4=198.51.100.1 isp_nodes6=2001:db8:5e::1
node_tags=(de-fra nl-ams fi-hel)
declare -A node4=([de-fra]=198.51.100.10 [nl-ams]=198.51.100.20 [fi-hel]=198.51.100.30)
declare -A node6=([de-fra]=2001:db8:5e::10 [nl-ams]=2001:db8:5e::20 [fi-hel]=2001:db8:5e::30)
declare -A node_uuid=([de-fra]=00000000-0000-4000-8000-000000000001 [nl-ams]=00000000-0000-4000-8000-000000000002
                      [fi-hel]=00000000-0000-4000-8000-000000000003)
tls_node=de-fra
tls_node_name=de-fra.node.veltvpn.test
check_url=https://check.veltvpn.test/generate_204
download_bytes=$((8 * 1024 * 1024))

die() { echo "world: $*" >&2; exit 1; }
usage() { sed -n '4,7p' "$0" | sed 's/^# //' >&2; exit 2; }
in_ns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }
env_name() { local name=${1^^}; echo "${name//-/_}"; }

# Namespace names of the world whose id is $1.
namespaces() {
  local id=$1 tag
  echo "vw-$id-client vw-$id-isp vw-$id-web"
  for tag in "${node_tags[@]}"; do echo "vw-$id-$tag"; done
}

set_names() {
  id=$(cat "$dir/.world-id")
  ns_client=vw-$id-client ns_isp=vw-$id-isp ns_web=vw-$id-web
  declare -gA ns_node=()
  local tag
  for tag in "${node_tags[@]}"; do ns_node[$tag]=vw-$id-$tag; done
}

# Runs a server in a namespace under a time limit; its pid (that of `timeout`) goes to run/NAME.pid.
start_server() {
  local name=$1 ns=$2
  shift 2
  ip netns exec "$ns" timeout -k 3 "$seconds" "$@" </dev/null >>"$dir/logs/$name.log" 2>&1 &
  echo $! >"$dir/run/$name.pid"
}

# Waits up to 10 s until the server NAME listens in NS on PORT (tcp or udp) at ADDRESS; fails at once,
# with the end of its log, when it has ended.
await_listen() {
  local name=$1 ns=$2 proto=$3 port=$4 address=$5 flag=-t
  [ "$proto" = udp ] && flag=-u
  for _ in $(seq 100); do
    in_ns "$ns" ss -Hln "$flag" "sport = :$port" 2>/dev/null | grep -qF "$address:$port" && return 0
    world_pid "$(cat "$dir/run/$name.pid")" || break
    sleep 0.1
  done
  tail -n 5 "$dir/logs/$name.log" >&2
  die "$name does not listen on $address:$port ($proto) in $ns"
}

# Whether PID runs (a zombie does not) inside one of this world's namespaces: a pid file outlives its
# process, and the number may belong to another program by now.
world_pid() {
  local pid=$1 ns state
  state=$(ps -o stat= -p "$pid" 2>/dev/null) || return 1
  [[ $state != Z* ]] || return 1
  ns=$(ip netns identify "$pid" 2>/dev/null) || return 1
  [[ " $(namespaces "$id" | tr '\n' ' ') " == *" $ns "* ]]
}

stop_pid_file() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  world_pid "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do world_pid "$pid" || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}

make_pki() {
  local pki=$dir/pki
  mkdir -p "$pki"
  (
    cd "$pki"
    umask 077
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3 \
      -subj "/CN=VeltVPN world test CA $id" -keyout ca.key -out ca.pem \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
    leaf() {
      local name=$1 san=$2
      openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$name" \
        -keyout "$name.key" -out "$name.csr" 2>/dev/null
      printf 'subjectAltName=%s\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
        "$san" >"$name.ext"
      openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 \
        -extfile "$name.ext" -out "$name.pem" 2>/dev/null
      rm -f "$name.csr" "$name.ext"
    }
    leaf web "DNS:check.veltvpn.test,DNS:web.veltvpn.test,IP:$web4,IP:$web6"
    leaf "$tls_node" "DNS:$tls_node_name,IP:${node4[$tls_node]}"
    chmod 644 ca.pem
    # What SSL_CERT_FILE names for Go programs: the system's bundle and the world's CA.
    cat /etc/ssl/certs/ca-certificates.crt ca.pem >bundle.pem
  )
}

make_links() {
  local ns tag
  for ns in $(namespaces "$id"); do
    ip netns add "$ns"
    # Addresses are usable at once: no duplicate detection to wait for.
    in_ns "$ns" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
    in_ns "$ns" ip link set lo up
  done
  in_ns "$ns_isp" sysctl -qw net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1

  ip link add eth0 netns "$ns_client" type veth peer name client0 netns "$ns_isp"
  ip link add eth0 netns "$ns_web" type veth peer name web0 netns "$ns_isp"
  in_ns "$ns_isp" ip link add nodes0 type bridge
  for tag in "${node_tags[@]}"; do
    ip link add eth0 netns "${ns_node[$tag]}" type veth peer name "n-$tag" netns "$ns_isp"
    in_ns "$ns_isp" ip link set "n-$tag" master nodes0 up
  done

  in_ns "$ns_isp" ip addr add "$isp_client4/24" dev client0
  in_ns "$ns_isp" ip addr add "$isp_client6/64" dev client0 nodad
  in_ns "$ns_isp" ip addr add "$isp_web4/24" dev web0
  in_ns "$ns_isp" ip addr add "$isp_web6/64" dev web0 nodad
  in_ns "$ns_isp" ip addr add "$isp_nodes4/24" dev nodes0
  in_ns "$ns_isp" ip addr add "$isp_nodes6/64" dev nodes0 nodad
  for dev in client0 web0 nodes0; do in_ns "$ns_isp" ip link set "$dev" up; done

  link_up "$ns_client" "$client4" "$client6" "$isp_client4" "$isp_client6"
  link_up "$ns_web" "$web4" "$web6" "$isp_web4" "$isp_web6"
  for tag in "${node_tags[@]}"; do
    link_up "${ns_node[$tag]}" "${node4[$tag]}" "${node6[$tag]}" "$isp_nodes4" "$isp_nodes6"
  done
}

link_up() {
  local ns=$1 address4=$2 address6=$3 gateway4=$4 gateway6=$5 prefix4=24
  in_ns "$ns" ip addr add "$address4/$prefix4" dev eth0
  in_ns "$ns" ip addr add "$address6/64" dev eth0 nodad
  in_ns "$ns" ip link set eth0 up
  in_ns "$ns" ip route add default via "$gateway4"
  in_ns "$ns" ip -6 route add default via "$gateway6"
}

# Counters of what the isp forwards from the client's plain link: whatever of it reaches the web, and
# every IPv6 packet (the core's own traffic to the nodes is IPv4).
make_counters() {
  in_ns "$ns_isp" nft -f - <<EOF
table inet world {
  counter client_to_web4 {}
  counter client_to_web6 {}
  counter client_ip6 {}
  chain forward {
    type filter hook forward priority 0; policy accept;
    iifname "client0" ip daddr $web4 counter name "client_to_web4"
    iifname "client0" ip6 daddr $web6 counter name "client_to_web6"
    iifname "client0" meta nfproto ipv6 counter name "client_ip6"
  }
}
EOF
}

# Each namespace's resolver is one of the world's: the isp's for the client and the isp, the web's for
# the others. The client also gets the system's certificate folder with the world's CA added and hashed,
# which OpenSSL and Qt read.
make_etc() {
  local etc=/etc/netns/$ns_client ns
  for ns in $(namespaces "$id"); do
    mkdir -p "/etc/netns/$ns"
    echo "nameserver $web4" >"/etc/netns/$ns/resolv.conf"
  done
  echo "nameserver $isp_client4" >"/etc/netns/$ns_client/resolv.conf"
  echo "nameserver $isp_client4" >"/etc/netns/$ns_isp/resolv.conf"
  cp -a /etc/ssl "$etc/ssl"
  cp "$dir/pki/ca.pem" "$etc/ssl/certs/veltvpn-world-ca.pem"
  cat "$dir/pki/ca.pem" >>"$etc/ssl/certs/ca-certificates.crt"
  openssl rehash "$etc/ssl/certs" 2>/dev/null
}

# The core's check of a configuration; its words only when it refuses.
core_check() {
  local said
  said=$(ENABLE_DEPRECATED_LEGACY_DNS_SERVERS=true "$core" check -c "$1" 2>&1) || { echo "$said" >&2; die "the core refuses $1"; }
}

make_configs() {
  local tag tls nodes=()
  for tag in "${node_tags[@]}"; do nodes+=("$tag=${node4[$tag]}=${node_uuid[$tag]}"); done
  /usr/bin/python3 "$here/world_config.py" profile --dns "$dns" --ca "$dir/pki/ca.pem" --web-dns "$web4" \
    --check-url "$check_url" --tls "$tls_node=$tls_node_name" "${nodes[@]}" >"$dir/profile.json"
  /usr/bin/python3 -c 'import json, sys; json.dump(json.load(open(sys.argv[1]))["config"], sys.stdout, indent=2)' \
    "$dir/profile.json" >"$dir/etc/profile-config.json"
  core_check "$dir/etc/profile-config.json"
  for tag in "${node_tags[@]}"; do
    tls=()
    [ "$tag" = "$tls_node" ] && tls=(--tls "$tls_node_name" --cert "$dir/pki/$tag.pem" --key "$dir/pki/$tag.key")
    /usr/bin/python3 "$here/world_config.py" node --web-dns "$web4" "${tls[@]}" "$tag=${node4[$tag]}=${node_uuid[$tag]}" \
      >"$dir/etc/node-$tag.json"
    core_check "$dir/etc/node-$tag.json"
  done
  mkdir -p "$dir/www"
  head -c "$download_bytes" /dev/urandom >"$dir/www/blob.bin"
}

# A resolver answering every name under veltvpn.test with the web's addresses, logging each query and
# who asked.
start_resolver() {
  local name=$1 ns=$2 addresses=$3
  start_server "$name-server" "$ns" dnsmasq -k -C /dev/null -u root -g "" --pid-file="$dir/run/$name.dnsmasq-pid" \
    --no-resolv --no-hosts --bind-interfaces --listen-address="$addresses" --port=53 \
    --address=/veltvpn.test/"$web4" --address=/veltvpn.test/"$web6" \
    --log-queries=extra --log-facility="$dir/logs/$name.log"
}

start_node() {
  local tag=$1
  start_server "node-$tag" "${ns_node[$tag]}" "$core" run --disable-color -c "$dir/etc/node-$tag.json" -D "$dir/run"
  await_listen "node-$tag" "${ns_node[$tag]}" tcp 443 "${node4[$tag]}"
}

start_servers() {
  local tag port
  start_resolver isp-dns "$ns_isp" "$isp_client4,$isp_client6"
  start_resolver web-dns "$ns_web" "$web4,$web6"
  start_server web-server "$ns_web" /usr/bin/python3 "$here/web_server.py" --address "$web4" --address "$web6" \
    --cert "$dir/pki/web.pem" --key "$dir/pki/web.key" --files "$dir/www" --log "$dir/logs/web.log"
  start_server backend "$ns_web" "$backend" --listen "$web4" --primary 18080 --fallback 18081 --control 18082 \
    --exit-ip caller --template "$dir/profile.json"
  for port in 18080 18081; do
    start_server "forward-$port" "$ns_client" socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "TCP:$web4:$port"
  done
  for tag in "${node_tags[@]}"; do start_node "$tag"; done

  await_listen isp-dns-server "$ns_isp" udp 53 "$isp_client4"
  await_listen web-dns-server "$ns_web" udp 53 "$web4"
  for port in 80 443; do
    await_listen web-server "$ns_web" tcp "$port" "$web4"
    await_listen web-server "$ns_web" tcp "$port" "[$web6]"
  done
  for port in 18080 18081; do await_listen backend "$ns_web" tcp "$port" "$web4"; done
  await_listen backend "$ns_web" tcp 18082 127.0.0.1
  for port in 18080 18081; do await_listen "forward-$port" "$ns_client" tcp "$port" 127.0.0.1; done
}

# The plain world works from the client before anyone's tunnel: names, both address families, the CA,
# the backend through the forwarded port, every node.
smoke_check() {
  local answer tag
  answer=$(in_ns "$ns_client" dig +short +time=2 +tries=2 @"$isp_client4" up-check.veltvpn.test A) || true
  [ "$answer" = "$web4" ] || die "the isp's resolver answered '$answer'"
  in_ns "$ns_client" curl -sf -4 -m 5 -o /dev/null http://web.veltvpn.test/ || die "no plain IPv4 page"
  in_ns "$ns_client" curl -sf -6 -m 5 -o /dev/null http://web.veltvpn.test/ || die "no plain IPv6 page"
  in_ns "$ns_client" curl -sf -m 5 -o /dev/null "$check_url" || die "the check URL fails with the CA"
  answer=$(in_ns "$ns_client" curl -sf -m 5 http://127.0.0.1:18080/ip) || die "no backend through the forward"
  [ "$answer" = "{\"ip\":\"$client4\"}" ] || die "the backend's /ip answered $answer"
  for tag in "${node_tags[@]}"; do
    in_ns "$ns_client" timeout 5 bash -c "exec 3<>/dev/tcp/${node4[$tag]}/443" || die "node $tag unreachable"
  done
}

write_env() {
  local tag name nodes_ns=() addresses=()
  for tag in "${node_tags[@]}"; do nodes_ns+=("${ns_node[$tag]}"); addresses+=("${node4[$tag]}"); done
  {
    printf 'WORLD_DIR=%q\nWORLD_ID=%q\n' "$dir" "$id"
    printf 'WORLD_NS_CLIENT=%q\nWORLD_NS_ISP=%q\nWORLD_NS_WEB=%q\nWORLD_NS_NODES=%q\n' \
      "$ns_client" "$ns_isp" "$ns_web" "${nodes_ns[*]}"
    printf 'WORLD_CLIENT_IP4=%q\nWORLD_CLIENT_IP6=%q\n' "$client4" "$client6"
    printf 'WORLD_ISP_IP4=%q\nWORLD_ISP_IP6=%q\n' "$isp_client4" "$isp_client6"
    printf 'WORLD_WEB_IP4=%q\nWORLD_WEB_IP6=%q\n' "$web4" "$web6"
    printf 'WORLD_NODES=%q\nWORLD_NODE_ADDRESSES=%q\nWORLD_TLS_NODE=%q\n' "${node_tags[*]}" "${addresses[*]}" "$tls_node"
    for tag in "${node_tags[@]}"; do
      name=$(env_name "$tag")
      printf 'WORLD_NODE_%s=%q\nWORLD_NODE_%s_IP6=%q\nWORLD_NS_NODE_%s=%q\nWORLD_LOG_NODE_%s=%q\n' \
        "$name" "${node4[$tag]}" "$name" "${node6[$tag]}" "$name" "${ns_node[$tag]}" "$name" "$dir/logs/node-$tag.log"
    done
    printf 'WORLD_CA=%q\nWORLD_CA_BUNDLE=%q\n' "$dir/pki/ca.pem" "$dir/pki/bundle.pem"
    printf 'WORLD_PROFILE=%q\nWORLD_DNS=%q\n' "$dir/profile.json" "$dns"
    printf 'WORLD_CORE=%q\nWORLD_DEVBACKEND=%q\n' "$core" "$backend"
    printf 'WORLD_BACKEND_PRIMARY=%q\nWORLD_BACKEND_FALLBACK=%q\nWORLD_BACKEND_CONTROL=%q\n' \
      http://127.0.0.1:18080 http://127.0.0.1:18081 http://127.0.0.1:18082
    printf 'WORLD_CHECK_URL=%q\nWORLD_WEB_URL=%q\nWORLD_DOWNLOAD_URL=%q\nWORLD_DOWNLOAD_BYTES=%q\n' \
      "$check_url" http://web.veltvpn.test/ http://web.veltvpn.test/files/blob.bin "$download_bytes"
    printf 'WORLD_LOG_ISP_DNS=%q\nWORLD_LOG_WEB_DNS=%q\nWORLD_LOG_WEB=%q\nWORLD_LOG_BACKEND=%q\n' \
      "$dir/logs/isp-dns.log" "$dir/logs/web-dns.log" "$dir/logs/web.log" "$dir/logs/backend.log"
    printf 'WORLD_SECONDS=%q\n' "$seconds"
  } >"$dir/world.env.new"
  mv "$dir/world.env.new" "$dir/world.env"
}

find_core() {
  [ -n "$core" ] || core=${VELTVPN_CORE:-}
  if [ -z "$core" ]; then
    [ -f "$repo/scripts/build-core" ] || die "no core: pass --core or set VELTVPN_CORE (scripts/build-core is missing)"
    core=$(bash "$repo/scripts/build-core" | tail -n 1) || die "scripts/build-core failed"
  fi
  [ -x "$core" ] || die "the core $core is not an executable"
  [ -n "$backend" ] || backend=${VELTVPN_DEVBACKEND:-$repo/build/dev/tools/devbackend/devbackend}
  [ -x "$backend" ] || die "no devbackend at $backend: pass --backend or build the devbackend target"
}

up() {
  dns=typed core="" backend="" seconds=${WORLD_SECONDS:-900}
  while [ $# -gt 0 ]; do
    case $1 in
      --dns) dns=$2; shift 2 ;;
      --core) core=$2; shift 2 ;;
      --backend) backend=$2; shift 2 ;;
      --seconds) seconds=$2; shift 2 ;;
      *) usage ;;
    esac
  done
  [ "$dns" = typed ] || [ "$dns" = legacy ] || die "--dns typed or legacy"
  [[ $seconds =~ ^[0-9]+$ ]] || die "--seconds: a whole number"
  [ "$(id -u)" -eq 0 ] || die "a world needs root"
  [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ] || die "$dir is not an empty directory"
  local tool
  for tool in ip nft dnsmasq socat dig curl openssl ss timeout /usr/bin/python3; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/bootstrap installs it)"
  done
  find_core

  # An id no namespace uses yet; only then is it written down, as `down` deletes whatever carries it.
  local id_try ns free=""
  for _ in 1 2 3 4 5; do
    id_try=$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
    free=yes
    for ns in $(namespaces "$id_try"); do [ -e "/run/netns/$ns" ] && free=""; done
    [ -n "$free" ] && break
  done
  [ -n "$free" ] || die "no free world id"
  echo "$id_try" >"$dir/.world-id"
  set_names
  mkdir -p "$dir/logs" "$dir/run" "$dir/etc"
  trap 'echo "world: up failed; taking the world down (logs stay in $dir/logs)" >&2; down_world' EXIT
  make_pki
  make_links
  make_counters
  make_etc
  make_configs
  start_servers
  smoke_check
  write_env
  trap - EXIT
  echo "world: up ($id); source $dir/world.env"
}

down_world() {
  trap - EXIT
  set +e
  [ -f "$dir/.world-id" ] || return 0
  set_names
  local ns file pids
  for file in "$dir"/run/*.pid; do [ -e "$file" ] && stop_pid_file "$file"; done
  # Anything else still in the world's namespaces, the caller's programs included.
  for signal in TERM KILL; do
    for _ in $(seq 30); do
      pids=""
      for ns in $(namespaces "$id"); do pids+=" $(ip netns pids "$ns" 2>/dev/null)"; done
      [ -z "${pids// /}" ] && break
      # shellcheck disable=SC2086
      kill -"$signal" $pids 2>/dev/null
      sleep 0.1
    done
  done
  for ns in $(namespaces "$id"); do
    [ -e "/run/netns/$ns" ] && ip netns del "$ns"
    rm -rf "/etc/netns/$ns"
  done
  rm -f "$dir/world.env"
  return 0
}

node() {
  local tag=$1 what=$2
  [ -f "$dir/world.env" ] || die "no world is up in $dir"
  [ -n "${node4[$tag]:-}" ] || die "no node $tag"
  set_names
  # shellcheck disable=SC1091
  source "$dir/world.env"
  core=$WORLD_CORE seconds=$WORLD_SECONDS
  case $what in
    stop)
      stop_pid_file "$dir/run/node-$tag.pid"
      in_ns "${ns_node[$tag]}" ss -Hltn "sport = :443" | grep -q . && die "node $tag still listens"
      return 0
      ;;
    start)
      [ -f "$dir/run/node-$tag.pid" ] && world_pid "$(cat "$dir/run/node-$tag.pid")" && die "node $tag runs"
      start_node "$tag"
      ;;
    *) usage ;;
  esac
}

count() {
  [ -f "$dir/world.env" ] || die "no world is up in $dir"
  case $1 in client_to_web4 | client_to_web6 | client_ip6) ;; *) die "no counter $1" ;; esac
  set_names
  in_ns "$ns_isp" nft list counter inet world "$1" | sed -n 's/.*packets \([0-9]*\) bytes.*/\1/p'
}

[ $# -ge 2 ] || usage
command=$1 dir=$(realpath -m "$2")
shift 2
case $command in
  up) up "$@" ;;
  down) [ $# -eq 0 ] || usage; [ "$(id -u)" -eq 0 ] || die "a world needs root"; down_world ;;
  node) [ $# -eq 2 ] || usage; node "$@" ;;
  count) [ $# -eq 1 ] || usage; count "$1" ;;
  *) usage ;;
esac
