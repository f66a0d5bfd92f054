#!/usr/bin/env bash
# The .deb as a user gets it: built by scripts/package (the fake core standing in as the shipped core,
# the dev backend's values), checked by lintian and desktop-file-validate, installed with dpkg -i as
# `sudo dpkg -i` run by an unprivileged user would, then run by that user (nobody, with a D-Bus session
# and keyring of its own) as the desktop runs it for a veltvpn:// link: sign in, connect with the
# installed core running with cap_net_admin from its file capabilities and no administrator prompt,
# disconnect, quit. The core is the group veltvpn's alone: the installing user joins it and, in the
# session that was open before the install (no new groups yet), runs the core through an entry of their
# own; another account is refused it. Then purged: nothing of it left (the polkit rule, and the copy
# the client's own installer writes, included; the group stays), the user's keychain entry and settings
# kept. Installs into the real /usr and /opt: root only, and purged at the end whatever happened; a
# group the test saw made is removed at the end.
set -uo pipefail
source_dir=$1
build_dir=$2
fake_core=$3
backend=$4
build_type=$5
shift 5
source "$source_dir/tests/e2e/e2e_common.sh"

[ "$(id -u)" -eq 0 ] || { echo "package test: needs root (dpkg -i): skipped"; exit 77; }
for tool in dpkg dpkg-deb cpack strip lintian desktop-file-validate getcap getfacl setpriv dbus-daemon \
  gnome-keyring-daemon xdotool secret-tool groupdel; do
  command -v "$tool" >/dev/null || { echo "package test: $tool missing: skipped"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "package test: no X display: skipped"; exit 77; }
id nobody >/dev/null 2>&1 || { echo "package test: no user nobody: skipped"; exit 77; }
id daemon >/dev/null 2>&1 || { echo "package test: no user daemon (the other account): skipped"; exit 77; }
if dpkg-query -W -f='${Status}' veltvpn 2>/dev/null | grep -q installed; then
  echo "package test: a veltvpn package is installed on this machine; not touching it: skipped"
  exit 77
fi

# The package's build uses the shared compiler cache, not the private home below.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/veltvpn-ccache}
keychain_service=VeltVPN-package-test
core_dir=/opt/veltvpn
program_dir=/usr/lib/veltvpn
core_group=veltvpn
packaged_rule=/usr/share/polkit-1/rules.d/50-veltvpn.rules
client_rule=/etc/polkit-1/rules.d/50-veltvpn.rules
[ -e "$client_rule" ] && { echo "package test: $client_rule exists; not touching it: skipped"; exit 77; }
# A group made by this run is removed at the end; one that was there stays, with its members.
group_was_there=0
getent group "$core_group" >/dev/null && group_was_there=1
uid=$(id -u nobody)
gid=$(id -g nobody)
pid=""
backend_pid=""
bus_pid=""
private_home
chown -R "$uid:$gid" "$home"

# A command as the user, in its home and (once started) its session.
bus=""
as_user() {
  setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    env HOME="$home" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" XDG_DATA_HOME="$XDG_DATA_HOME" \
    XDG_CACHE_HOME="$XDG_CACHE_HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" DBUS_SESSION_BUS_ADDRESS="$bus" "$@"
}
stored_token() { as_user secret-tool lookup server "$keychain_service" user veltvpn_token 2>/dev/null; }
# The processes of a program, by their executable, not by a name.
running() {
  local p
  for p in /proc/[0-9]*; do [ "$(readlink "$p/exe" 2>/dev/null)" = "$1" ] && echo "${p#/proc/}"; done
  return 0
}
# The user's keyring daemon: the one of this session.
keyring_pids() {
  local p
  for p in $(running /usr/bin/gnome-keyring-daemon); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "DBUS_SESSION_BUS_ADDRESS=$bus" && echo "$p"
  done
  return 0
}
cleanup() {
  [ -n "$pid" ] && as_user /usr/bin/veltvpn quit >/dev/null 2>&1
  stop_pids "$pid" "$backend_pid"
  for p in $(running "$core_dir/sing-box"); do kill "$p" 2>/dev/null; done
  [ -n "$bus" ] && for p in $(keyring_pids); do kill "$p" 2>/dev/null; done
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  dpkg-query -W veltvpn >/dev/null 2>&1 && dpkg --purge veltvpn >/dev/null 2>&1
  rm -f "$client_rule"
  [ "$group_was_there" = 0 ] && getent group "$core_group" >/dev/null && groupdel "$core_group"
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- VeltVPN"; cat "$home/log" 2>/dev/null
  echo "--- devbackend"; cat "$home/backend.log" 2>/dev/null
  exit 1
}
now() { date +%s%3N; }
t0=$(now)

# Build the package, shipping a stripped copy of the fake core as a release core comes.
cp "$fake_core" "$home/sing-box"
strip "$home/sing-box"
fake_core=$home/sing-box
VELTVPN_SKIP_BOOTSTRAP=1 VELTVPN_CORE_PATH=$fake_core \
  "$source_dir/scripts/package" --build-dir "$build_dir" --build-type "$build_type" "$@" >"$home/package.log" 2>&1 ||
  { cat "$home/package.log"; fail "scripts/package failed"; }
deb=$(tail -1 "$home/package.log")
[ -f "$deb" ] || { cat "$home/package.log"; fail "no package built"; }
t_built=$(now)
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) in $(((t_built - t0) / 1000)) s"
dpkg-deb -f "$deb" Package Version Architecture Installed-Size Depends

# Lintian: no errors (warnings and notes are listed).
lintian --tag-display-limit 0 "$deb" >"$home/lintian.txt" 2>&1
echo "lintian: $(grep -c '^E:' "$home/lintian.txt") errors, $(grep -c '^W:' "$home/lintian.txt") warnings," \
  "$(grep -c '^I:' "$home/lintian.txt") notes"
cat "$home/lintian.txt"
grep -q '^E:' "$home/lintian.txt" && fail "lintian found errors"

# The desktop entry as shipped.
mkdir "$home/deb"
dpkg-deb -x "$deb" "$home/deb"
entry=$home/deb/usr/share/applications/veltvpn.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate found errors"
echo "desktop-file-validate: no errors"
grep -qx 'MimeType=x-scheme-handler/veltvpn;' "$entry" || fail "the entry does not handle veltvpn:// links"
t_checked=$(now)

# Install, as `sudo dpkg -i` by the user would.
SUDO_UID=$uid dpkg -i "$deb" >"$home/dpkg.log" 2>&1 || { cat "$home/dpkg.log"; fail "dpkg -i failed"; }
dpkg -L veltvpn >"$home/files"
[ -L /usr/bin/veltvpn ] && [ -x /usr/bin/veltvpn ] || fail "no /usr/bin/veltvpn"
for size in 16 22 24 32 48 64 128 256 512; do
  [ -f /usr/share/icons/hicolor/${size}x${size}/apps/veltvpn.png ] || fail "no ${size}px icon"
done
ls -l "$core_dir"
getcap "$core_dir/sing-box" "$core_dir/veltvpn-firewall" | tee "$home/getcap"
grep -q "^$core_dir/sing-box cap_net_admin,cap_net_raw=ep" "$home/getcap" || fail "the installed core lacks its capabilities"
grep -q "^$core_dir/veltvpn-firewall cap_net_admin=ep" "$home/getcap" || fail "the installed helper lacks its capability"
# The group, made by the install, with the installing user in it (the database; the user's processes get it
# at their next login).
group_id=$(getent group "$core_group" | cut -d: -f3)
[ -n "$group_id" ] || fail "the install made no group $core_group"
echo "group: $(getent group "$core_group")"
id -nG nobody | tr ' ' '\n' | grep -qx "$core_group" || fail "the installing user is not in the group $core_group"
[ "$(stat -c %u:%g:%a "$core_dir/sing-box")" = "0:$group_id:750" ] || fail "the installed core is not root's and $core_group's, 0750"
getfacl --omit-header --numeric "$core_dir/sing-box" 2>/dev/null | tee "$home/acl"
grep -qx "user:$uid:r-x" "$home/acl" || fail "the installing user has no entry of their own in the core's access list"
[ "$(grep -c '^user:[0-9]' "$home/acl")" = 1 ] || fail "the core's access list names other users"
grep -qx "other::---" "$home/acl" || fail "other accounts may use the core"
[ "$(stat -c %u:%a "$core_dir/veltvpn-firewall")" = "$uid:500" ] || fail "the installed helper is not the user's alone (0500)"
cmp -s "$core_dir/sing-box" "$fake_core" || fail "the installed core is not the shipped one"
cmp -s "$core_dir/veltvpn-firewall" "$program_dir/bin/veltvpn-firewall" || fail "the installed helper is not the shipped one"
# A reinstall by the client would replace a file (a new inode) and set its capabilities anew (a new ctime).
installed_as=$(stat -c %i:%Z "$core_dir/sing-box" "$core_dir/veltvpn-firewall")

# The polkit rule, as the build made it, evaluated against its table of subjects and actions.
cmp -s "$packaged_rule" "$build_dir/generated/50-veltvpn.rules" || fail "no polkit rule at $packaged_rule, or not the built one"
if command -v node >/dev/null; then
  node "$source_dir/tests/polkit/rule_test.js" "$packaged_rule" "$core_group" | tail -1
  [ "${PIPESTATUS[0]}" = 0 ] || fail "the installed polkit rule does not answer as it must"
fi

# Who may run the core: another account is refused; the installing user runs it in the session opened
# before the install (no supplementary groups: the entry of their own) and in a new login (the group).
# setpriv keeps root's capabilities up to its own exec, so the core is started by env, which has none.
core_as() { setpriv "$@" env "$core_dir/sing-box" version 2>&1; }
other=$(core_as --reuid=daemon --regid=daemon --clear-groups)
echo "as daemon (not in $core_group): $core_dir/sing-box version: exit $?: $other"
grep -q "Permission denied" <<<"$other" || fail "another account may run the core"
core_as --reuid=daemon --regid=daemon --groups="$group_id" >/dev/null || fail "a member of $core_group may not run the core"
for how in --clear-groups --init-groups; do
  ran=$(core_as --reuid="$uid" --regid="$gid" $how) || fail "the installing user may not run the core ($how): $ran"
  echo "as nobody ($how): $ran"
done

# The user's session: a bus and an unlocked keyring of its own.
bus_info=$(as_user dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no session bus for the user"
bus=$(sed -n 1p <<<"$bus_info")
bus_pid=$(sed -n 2p <<<"$bus_info")
printf "veltvpn-test" | as_user gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 ||
  fail "no keyring for the user"

# Run it as the desktop does for a link: the entry's Exec with %u replaced.
for _ in $(seq 300); do port_busy 9090 || break; sleep 0.1; done
start_devbackend "$backend"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/veltvpn.desktop)
link="veltvpn://x?code=a1b2c3"
# The development switch to a stand-in core is not in a package: set, it must change nothing.
as_user QT_LOGGING_RULES="veltvpn.*.debug=true" QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" \
  VELTVPN_SIMULATED_CORE=/bin/false ${exec_line/\%u/$link} >"$home/log" 2>&1 &
pid=$!
main_window "$pid" >/dev/null || fail "the installed program shows no window"
for _ in $(seq 100); do [ -n "$(stored_token)" ] && break; sleep 0.1; done
[ -n "$(stored_token)" ] || fail "the link did not sign in"
echo "signed in through $link as $(id -un "$uid")"

# Connect from the installed command: the installed core runs as the user, with cap_net_admin.
as_user /usr/bin/veltvpn connect --timeout 60 >"$home/connect" 2>&1 || { cat "$home/connect"; fail "veltvpn connect failed"; }
cat "$home/connect"
grep -q "stage: connected" "$home/connect" || fail "connect did not print the connected status"
core_pid=$(running "$core_dir/sing-box" | head -1)
[ -n "$core_pid" ] || fail "the installed core does not run"
[ "$(stat -c %i:%Z "$core_dir/sing-box" "$core_dir/veltvpn-firewall")" = "$installed_as" ] ||
  fail "the client installed the core or the helper again"
owner=$(stat -c %u "/proc/$core_pid")
eff=$(sed -n 's/^CapEff:\s*//p' "/proc/$core_pid/status")
groups=$(sed -n 's/^Groups:\s*//p' "/proc/$core_pid/status")
echo "the running core: $core_dir/sing-box, pid $core_pid, user $owner, CapEff $eff, groups: ${groups:-none}"
[ "$owner" = "$uid" ] || fail "the core does not run as the user"
# cap_net_admin (12) and cap_net_raw (13), from the file, and nothing else.
[ "$eff" = 0000000000003000 ] || fail "the running core's capabilities are $eff, not cap_net_admin,cap_net_raw"
as_user /usr/bin/veltvpn disconnect | grep -q "stage: disconnected" || fail "veltvpn disconnect failed"
for _ in $(seq 50); do kill -0 "$core_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$core_pid" 2>/dev/null && fail "the core still runs after disconnect"
echo "disconnected: the core has ended"
as_user /usr/bin/veltvpn quit >/dev/null || fail "veltvpn quit failed"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "still running after quit"
wait "$pid" 2>/dev/null
pid=""
t_ran=$(now)

# Purge: nothing of the package is left, nor the rule the client's own installer writes (put there as it
# would be); the user's keychain entry and settings stay.
settings_before=$(find "$XDG_CONFIG_HOME" -type f -exec sha256sum {} + | sort)
[ -n "$settings_before" ] || fail "the run stored no settings to keep"
cp "$packaged_rule" "$client_rule"
dpkg --purge veltvpn >"$home/dpkg.log" 2>&1 || { cat "$home/dpkg.log"; fail "dpkg --purge failed"; }
left=0
checked=0
while read -r path; do
  checked=$((checked + 1))
  # Directories of the system the package only put files into.
  case "$path" in /. | /usr | /usr/bin | /usr/lib | /usr/share | /usr/share/applications | /usr/share/doc | \
    /usr/share/icons | /usr/share/icons/hicolor | /usr/share/icons/hicolor/* | /usr/share/man | /usr/share/man/man1 | \
    /usr/share/polkit-1 | /usr/share/polkit-1/rules.d)
    [ -d "$path" ] && [[ "$path" != */veltvpn* ]] && continue ;;
  esac
  if [ -e "$path" ] || [ -L "$path" ]; then echo "left behind: $path"; left=1; fi
done <"$home/files"
for path in "$core_dir" "$packaged_rule" "$client_rule" /var/lib/dpkg/info/veltvpn.*; do
  checked=$((checked + 1))
  [ -e "$path" ] && { echo "left behind: $path"; left=1; }
done
for cache in /usr/share/applications/mimeinfo.cache /usr/share/icons/hicolor/icon-theme.cache; do
  checked=$((checked + 1))
  grep -q veltvpn "$cache" 2>/dev/null && { echo "left behind: veltvpn in $cache"; left=1; }
done
[ "$left" -eq 0 ] || fail "the purge left files behind"
dpkg-query -W veltvpn >/dev/null 2>&1 && fail "dpkg still knows the package"
echo "purged: none of the $checked places checked holds anything of it (every path of dpkg -L, $core_dir," \
  "the polkit rules, dpkg's records, the link-handler and icon caches)"
getent group "$core_group" >/dev/null || fail "the purge removed the group $core_group"
echo "kept: the system group ($(getent group "$core_group")), which grants nothing without the core and the rule"
[ -n "$(stored_token)" ] || fail "the purge took the user's keychain entry"
[ "$(find "$XDG_CONFIG_HOME" -type f -exec sha256sum {} + | sort)" = "$settings_before" ] ||
  fail "the purge touched the user's settings"
echo "kept: the user's keychain entry and settings"
t_done=$(now)
echo "package test: build $(((t_built - t0) / 1000)) s, checks $(((t_checked - t_built) / 1000)) s," \
  "install and run $(((t_ran - t_checked) / 1000)) s, purge $(((t_done - t_ran) / 1000)) s; total $(((t_done - t0) / 1000)) s"
