# The set-up both scenario scripts share, sourced at their top inside the world's client namespace: a
# private home with an unlocked keyring, the world's test CA, and the real core where a run from a source
# tree finds it. Sets binary, home, app_log and fail_shows, and leaves the shell in the home's work folder.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$repo/tests/e2e/e2e_common.sh"
source "$WORLD_ENV"
binary=$VELTVPN_BINARY

private_home
app_log=$home/app.log
export QT_LOGGING_RULES="veltvpn.*.debug=true" QT_QPA_PLATFORM=xcb
# The world's test CA, for the client's own checks and for the core's delay tests alike.
export SSL_CERT_FILE=$WORLD_CA_BUNDLE
eval "$(printf veltvpn-test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL
mkdir -p "$home/work/assets/bin/linux"
ln -s "$WORLD_CORE" "$home/work/assets/bin/linux/sing-box"
cd "$home/work"
fail_shows=("$home/out" "$home/err" "$app_log")
