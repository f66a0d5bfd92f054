#!/usr/bin/env bash
# What the client reports of the tunnel's traffic against the real core: a download and an upload of
# known size through the tunnel, read back as totals and per-second figures; a reconnect in the middle of
# a download; nothing asked of the control API while the window is hidden. Run inside the world's client
# namespace by client_scenarios_test.sh. VELTVPN_IDLE_SECONDS sets the idle watch (30 by default).
set -uo pipefail
source "$(dirname "$0")/client_session.sh"
idle_seconds=${VELTVPN_IDLE_SECONDS:-30}
pid="" watcher=""

finish() {
  stop_pids "$watcher" "$pid"
  pkill -f "assets/bin/linux/sing-box run .*$home/" 2>/dev/null  # this run's core only: another test may run one
  nft delete table inet vvcount 2>/dev/null
  rm -rf "$home"
}
trap finish EXIT

cli() {
  "$binary" "$@" >"$home/out" 2>"$home/err"
  code=$?
}
py() { /usr/bin/python3 -c "$@"; }
step() { echo; echo "== $*"; }
web=${WORLD_WEB_URL%/}

# Figures of the running client: stats --json, its field by a Python expression over `d`.
stats() { cli stats --json; [ "$code" = 0 ] || fail "stats failed: $(cat "$home/err")"; cp "$home/out" "$home/stats.json"; }
field() { py "import json; d=json.load(open('$home/stats.json'))['data']; print($1)"; }
# Every line of a stats --watch --json run, its figures from line FROM on: the largest of an expression.
watched_max() { py "import json; r=[json.loads(l)['data'] for l in open('$home/watch.jsonl').readlines()[$2:] if l.strip()]; print(max($1 for d in r))"; }
watched_lines() { wc -l <"$home/watch.jsonl"; }
within() {  # within MEASURED EXPECTED PERCENT NAME
  py "import sys; m,e,p=float($1),float($2),float($3); sys.exit(0 if abs(m-e) <= e*p/100 else 1)" ||
    fail "$4: $1 is not within $3 % of $2"
  echo "$4: $1 against $2 ($(py "print(round(100*($1-$2)/$2, 2))") %)"
}
# After MOVED bytes went one way (download or upload) at curl's average SPEED: the session's total grew by
# about as much since BEFORE, and the busiest second the watch printed from line FROM on is about that speed.
figures_agree() {  # figures_agree DIRECTION BEFORE FROM MOVED SPEED
  local direction=$1 before=$2 from=$3 moved=$4 speed=$5 after peak
  sleep 2.5
  stats
  after=$(field "d['totals']['$direction']")
  within "$((after - before))" "$moved" 5 "$direction total"
  peak=$(watched_max "d['${direction}_rate'] or 0" "$from")
  within "$peak" "$speed" 10 "$direction peak per second (curl's average $speed B/s)"
}

step "signed in and connected, the figures watched every second as the view would"
"$binary" >"$app_log" 2>&1 &
pid=$!
main_window "$pid" >/dev/null || fail "no main window"
"$binary" "veltvpn://x?code=a1b2c3" >/dev/null 2>&1 || fail "the link's start failed"
await_log "signed in"
cli connect --timeout 60
[ "$code" = 0 ] || fail "connect failed: $(cat "$home/err")"
"$binary" stats --watch --json >"$home/watch.jsonl" 2>"$home/watch.err" &
watcher=$!
sleep 3
[ "$(watched_lines)" -ge 1 ] || fail "stats --watch printed nothing"

step "a 50 MB download through the tunnel: the totals and the peak agree with curl"
stats
before=$(field "d['totals']['download']")
from=$(watched_lines)
size=$((50 * 1000 * 1000))
# The web sends at 4 MB/s, the pace of a sender (a reader's own limit arrives in bursts as buffers fill).
read -r got speed < <(curl -4 -s --max-time 60 -o /dev/null -w '%{size_download} %{speed_download}\n' "$web/bytes/$size?rate=4000000")
[ "$got" = "$size" ] || fail "the download moved $got bytes, not $size"
figures_agree download "$before" "$from" "$got" "$speed"

step "a 10 MB upload: the same for the other direction"
before=$(field "d['totals']['upload']")
from=$(watched_lines)
head -c $((10 * 1000 * 1000)) /dev/urandom >"$home/upload.bin"
read -r sent speed < <(curl -4 -s --max-time 60 --limit-rate 2M -o /dev/null -w '%{size_upload} %{speed_upload}\n' \
  -H 'Content-Type: application/octet-stream' --data-binary @"$home/upload.bin" "$web/upload")
[ "$sent" = $((10 * 1000 * 1000)) ] || fail "the upload sent $sent bytes"
figures_agree upload "$before" "$from" "$sent" "$speed"

step "a reconnect in the middle of a download: a gap, then the new session's totals from zero"
stats
total_before=$(field "d['totals']['download']")
curl -4 -s --max-time 40 -o /dev/null "$web/bytes/$size?rate=2000000" &
download=$!
sleep 4
cli disconnect
[ "$code" = 0 ] || fail "disconnect failed: $(cat "$home/err")"
cli connect --timeout 60
[ "$code" = 0 ] || fail "connect again failed: $(cat "$home/err")"
kill "$download" 2>/dev/null; wait "$download" 2>/dev/null  # the old connection died with its core
second=$((6 * 1000 * 1000))
read -r got speed < <(curl -4 -s --max-time 30 -o /dev/null -w '%{size_download} %{speed_download}\n' "$web/bytes/$second?rate=2000000")
[ "$got" = "$second" ] || fail "the download after the reconnect moved $got bytes"
sleep 2.5
stats
total_after=$(field "d['totals']['download']")
echo "totals: $total_before before the reconnect, $total_after in the new session"
within "$total_after" "$second" 5 "the new session's download total"
# The seconds before and after the reconnect, with the break between them: no zeroes drawn for the outage.
field "[(round(s['ago_ms']/1000), s['download'], s['after_gap']) for s in d['last_minute']]"
field "next(i for i, s in enumerate(d['last_minute']) if s['after_gap'] and i > 0 and any(p['download'] > 1000000 for p in d['last_minute'][:i]) and any(p['download'] > 1000000 for p in d['last_minute'][i:]))" >/dev/null 2>&1 ||
  fail "no gap between the busy seconds before and after the reconnect"
gap=$(field "max(d['last_minute'][i-1]['ago_ms'] - s['ago_ms'] for i, s in enumerate(d['last_minute']) if s['after_gap'] and i > 0)")
echo "the line breaks for $gap ms"
[ "$gap" -gt 2500 ] || fail "the gap is only $gap ms"

step "idle: the window hidden, nothing asked of the control API for $idle_seconds s, and little CPU"
stop_pids "$watcher"
watcher=""
stop_pids "$pid"
"$binary" --hidden >>"$app_log" 2>&1 &
pid=$!
cli connect --timeout 60
[ "$code" = 0 ] || fail "connect from the tray failed: $(cat "$home/err")"
sleep 5
# Every request to the control API is a segment with data to 127.0.0.1:9090.
nft add table inet vvcount
nft add chain inet vvcount out '{ type filter hook output priority 0; }'
nft add rule inet vvcount out ip daddr 127.0.0.1 tcp dport 9090 'tcp flags & psh == psh' counter
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
ticks=$(getconf CLK_TCK)
cpu0=$(cpu)
sleep "$idle_seconds"
cpu1=$(cpu)
requests=$(nft list table inet vvcount | grep -o 'packets [0-9]*' | awk '{print $2}')
echo "control API requests while hidden: $requests in $idle_seconds s"
echo "client CPU while hidden: $(py "print(round(100*($cpu1-$cpu0)/$ticks/$idle_seconds, 3))") % of a core"
[ "$requests" = 0 ] || fail "$requests requests to the control API while the window was hidden"
cli stats --json
[ "$code" = 0 ] || fail "stats while hidden failed"
requests=$(nft list table inet vvcount | grep -o 'packets [0-9]*' | awk '{print $2}')
echo "one stats from the command line: $requests request(s): the stream and the totals"

echo
echo "PASS: traffic figures"
