#!/usr/bin/env bash
# Starts VeltVPN on a real X display: one window titled VeltVPN, 440 x 820, minimum 360 x 640.
set -uo pipefail
binary=$1
out=$2
[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
command -v xdotool >/dev/null && command -v xprop >/dev/null || { echo "xdotool/xprop missing: skipped"; exit 77; }

home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home/.config "$binary" >"$home/log" 2>&1 &
pid=$!
cleanup() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; cat "$home/log"; exit 1; }

windows=""
for _ in $(seq 100); do
  windows=""
  for w in $(xdotool search --onlyvisible --pid "$pid" --name '^VeltVPN$' 2>/dev/null); do
    # The tray icon is a small window of its own, embedded in the tray host: not the main window.
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    [ "${WIDTH:-0}" -lt 100 ] && continue
    windows="$windows${windows:+
}$w"
  done
  [ -n "$windows" ] && break
  sleep 0.1
done
[ -n "$windows" ] || fail "no visible window titled VeltVPN"
[ "$(echo "$windows" | wc -l)" -eq 1 ] || fail "more than one window: $windows"
window=$windows

geometry=$(xdotool getwindowgeometry --shell "$window")
eval "$geometry"
[ "$WIDTH" -eq 440 ] && [ "$HEIGHT" -eq 820 ] || fail "size is ${WIDTH}x${HEIGHT}, expected 440x820"

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
echo "$hints" | grep -q "minimum size: 360 by 640" || fail "minimum size hint missing: $hints"

mkdir -p "$out"
import -window "$window" "$out/e2e_main_window.png" 2>/dev/null || true
echo "window $window: ${WIDTH}x${HEIGHT}, minimum 360x640"
