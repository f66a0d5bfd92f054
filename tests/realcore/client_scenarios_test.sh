#!/usr/bin/env bash
# The VPN client against the real sing-box in a world of network namespaces (world.sh): the real VeltVPN
# executable and the real core in the world's client namespace, driven through the command line as a user
# would, and what the world's web, DNS servers and nodes saw of it. Root only; it never skips as root.
#   client_scenarios_test.sh VELTVPN DEVBACKEND FIREWALL_HELPER [INNER_SCRIPT]
# INNER_SCRIPT (in this folder) holds the scenarios; client_scenarios_inner.sh by default.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
binary=$(readlink -f "$1") backend=$(readlink -f "$2") firewall_helper=$(readlink -f "$3")
inner=${4:-client_scenarios_inner.sh}

if [ "$(id -u)" != 0 ]; then echo "SKIPPED: the test world needs root"; exit 77; fi
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (scripts/test gives one)"; exit 1; }
core=$(bash "$repo/scripts/build-core" | tail -1) || { echo "FAIL: the pinned sing-box could not be built"; exit 1; }

world=$(mktemp -d /tmp/veltvpn-world.XXXXXX)
up_log=$(mktemp /tmp/veltvpn-world-up.XXXXXX)
cleanup() {
  bash "$here/world.sh" down "$world" >/dev/null 2>&1
  rm -rf "$world" "$up_log"
}
trap cleanup EXIT
started=$SECONDS
bash "$here/world.sh" up "$world" --core "$core" --backend "$backend" >"$up_log" 2>&1 ||
  { echo "FAIL: the world did not come up"; cat "$up_log"; exit 1; }
echo "world up in $((SECONDS - started)) s"
source "$world/world.env"

# The client's session lives in the client namespace: a D-Bus of its own with an unlocked keyring (the
# session bus of the test is not reachable from another namespace), the X display of the test.
# The kill switch's helper goes where the dev build's client looks for it (its core install directory).
helper_dir=$(dirname "$binary")/../core-install
helper_was_there=0
[ -e "$helper_dir/veltvpn-firewall" ] && helper_was_there=1
ip netns exec "$WORLD_NS_CLIENT" env WORLD_ENV="$world/world.env" WORLD_SH="$here/world.sh" \
  VELTVPN_BINARY="$binary" FIREWALL_HELPER="$firewall_helper" VELTVPN_HELPER_DIR="$helper_dir" \
  dbus-run-session -- bash "$here/$inner"
code=$?
[ "$helper_was_there" = 1 ] || rm -f "$helper_dir/veltvpn-firewall"
echo "scenarios ended with $code after $((SECONDS - started)) s"
exit $code
