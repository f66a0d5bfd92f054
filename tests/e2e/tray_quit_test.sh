#!/usr/bin/env bash
# Starts VeltVPN on a real X display with a tray host: the tray icon appears, its menu opens on a
# right click, and "Выход" ends the process with nothing of it left running.
set -uo pipefail
source "$(dirname "$0")/e2e_common.sh"
binary=$1
[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing: skipped"; exit 77; }
pgrep -x trayer >/dev/null || { echo "no tray host: skipped"; exit 77; }

home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run "$binary" >"$home/log" 2>&1 &
pid=$!
cleanup() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$home/log"; exit 1; }

main=$(main_window "$pid") || fail "no main window"

# The icon: a small window of ours embedded by the tray host.
icon=""
for _ in $(seq 100); do
  for w in $(xdotool search --class '^VeltVPN$' 2>/dev/null); do
    [ "$w" = "$main" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    if [ "$WIDTH" -ge 8 ] && [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -ge 8 ] && [ "$HEIGHT" -le 64 ] && [ "$X" -ge 0 ]; then
      icon=$w
      break
    fi
  done
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || { xwininfo -root -tree | grep -E "VeltVPN|panel"; fail "no tray icon"; }
echo "tray icon window $icon"

# Right click opens the menu; the last item is "Выход".
before=$(xdotool search --onlyvisible --class '^VeltVPN$' 2>/dev/null | sort)
xdotool mousemove --window "$icon" 5 5 click 3
menu=""
for _ in $(seq 50); do
  menu=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --class '^VeltVPN$' 2>/dev/null | sort) | head -1)
  [ -n "$menu" ] && break
  sleep 0.1
done
[ -n "$menu" ] || fail "the tray menu did not open"
eval "$(xdotool getwindowgeometry --shell "$menu")"
echo "menu window $menu: ${WIDTH}x${HEIGHT}"
# "Выход" is the last row of the menu.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 10)) sleep 0.3 click 1

for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after Выход"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
pgrep -P "$pid" >/dev/null && fail "a child of the application is still running"
echo "quit from the tray menu: exit 0"
