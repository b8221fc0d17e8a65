#!/usr/bin/env bash
# "Check All" in the real main window, through the real kalvora-service, against a fake RDAP registry
# on loopback that answers in 50 ms and allows one request per second (429 + Retry-After beyond), with
# NSD (Debian's nsd) serving a .com zone in which all 676 two-letter names are delegated.
#   1. the 676 two-letter names, with the DNS path (--dns-server pointing at NSD)
#   2. the same names with --no-dns: every name waits for the registry's pace, about ten minutes in
#      all, so it is timed on the first NODNS_NAMES names (default 60) and scaled to 676
#   3. a mixed list, every other name delegated (the others are three-letter names, absent from the
#      zone and free at the registry), with the DNS path, on the first MIXED_NAMES names (default 60)
# Everything listens on 127.0.0.1 and is stopped on exit.
# Usage: bench/realrun/run.sh [BUILD_DIR]   (default: build, from scripts/build.sh release)
#        NODNS_NAMES=676 MIXED_NAMES=676 bench/realrun/run.sh   for the full runs (about 16 minutes)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
nodns_names=${NODNS_NAMES:-60}
mixed_names=${MIXED_NAMES:-60}
driver="$build/bench/realrun/bench_realrun"
service_bin="$build/service/kalvora-service"
[ -x "$driver" ] && [ -x "$service_bin" ] || bash scripts/build.sh release >/dev/null
nsd_bin=$(command -v nsd || echo /usr/sbin/nsd)
[ -x "$nsd_bin" ] || { echo "nsd is missing: run scripts/install-deps.sh" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
bench_name=realrun
source bench/loopback.sh  # work folder, pids, cleanup at exit, free_port (TCP and UDP), start_registry

# Names: the 676 two-letter .com names; the mixed list alternates a two-letter name (delegated)
# with a three-letter one (absent from the zone).
letters=(a b c d e f g h i j k l m n o p q r s t u v w x y z)
: >"$work/two.txt"
: >"$work/mixed.txt"
i=0
for a in "${letters[@]}"; do
  for b in "${letters[@]}"; do
    echo "$a$b.com" >>"$work/two.txt"
    if ((i % 2 == 0)); then echo "$a$b.com"; else echo "$a${b}x.com"; fi >>"$work/mixed.txt"
    i=$((i + 1))
  done
done

{
  echo '$TTL 86400'
  echo 'com. IN SOA ns.com. hostmaster.com. 1 3600 600 86400 3600'
  echo 'com. IN NS ns.com.'
  echo 'ns.com. IN A 127.0.0.1'
  sed 's/$/. IN NS ns1.example.net./' "$work/two.txt"
  sed 's/$/. IN NS ns2.example.net./' "$work/two.txt"
} >"$work/com.zone"
nsd_port=$(free_port)
cat >"$work/nsd.conf" <<CONF
server:
  ip-address: 127.0.0.1
  port: $nsd_port
  username: ""
  chroot: ""
  database: ""
  pidfile: ""
  zonelistfile: "$work/zone.list"
  xfrdfile: "$work/xfrd.state"
  xfrdir: "$work"
  logfile: "$work/nsd.log"
  server-count: 1
remote-control:
  control-enable: no
zone:
  name: "com"
  zonefile: "$work/com.zone"
CONF
"$nsd_bin" -d -c "$work/nsd.conf" &
pids+=("$!")
for _ in $(seq 100); do grep -q "nsd started" "$work/nsd.log" 2>/dev/null && break; sleep 0.1; done
grep -q "nsd started" "$work/nsd.log" || { cat "$work/nsd.log" >&2; exit 1; }

# Answers in 50 ms, one request a second per client; two-letter names (and the canary nic.com)
# taken, the others free.
start_registry "$work/dns.json" com --paced --delay 0.05 --free-beyond-two-letters

registry_stats() { curl -fs "http://127.0.0.1:$registry_port/stats"; }

# Starts the service with the given extra flags, runs the window over the first $2 names of $1,
# stops the service; prints the driver's line (call it with its output to a file, not in $(...),
# so that `pids` keeps the service's id for the clean-up).
run_window() {
  local names=$1 limit=$2
  shift 2
  "$service_bin" --listen 127.0.0.1:0 --bootstrap "$work/dns.json" --allow-http-loopback --no-cache \
    --no-access-log --rate 1 --burst 1 "$@" >/dev/null 2>"$work/service.log" &
  local service_pid=$!
  pids+=("$service_pid")
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service.log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$work/service.log" >&2; kill "$service_pid"; return 1; }
  "$driver" "127.0.0.1:$port" "$names" "$limit" || true
  kill "$service_pid"
  wait "$service_pid" 2>/dev/null || true
}

field() { awk -v key="$1" '{for (i = 1; i < NF; i++) if ($i == key) print $(i + 1)}'; }

echo "kalvora-service (--rate 1 --burst 1, the registry's limit), registry answering in 50 ms, NSD on 127.0.0.1:$nsd_port"
run_window "$work/two.txt" 676 --dns-server "127.0.0.1:$nsd_port" >"$work/dns.line"
dns_line=$(<"$work/dns.line")
echo "1. DNS path, 676 two-letter names:      $dns_line   registry: $(registry_stats)"
sleep 1.1  # the registry's one-second window starts afresh
run_window "$work/two.txt" "$nodns_names" --no-dns >"$work/nodns.line"
nodns_line=$(<"$work/nodns.line")
echo "2. --no-dns, first $nodns_names names:          $nodns_line   registry: $(registry_stats)"
sleep 1.1
run_window "$work/mixed.txt" "$mixed_names" --dns-server "127.0.0.1:$nsd_port" >"$work/mixed.line"
mixed_line=$(<"$work/mixed.line")
echo "3. DNS path, mixed list, first $mixed_names names: $mixed_line   registry: $(registry_stats)"

dns_ms=$(echo "$dns_line" | field ms)
nodns_ms=$(echo "$nodns_line" | field ms)
mixed_ms=$(echo "$mixed_line" | field ms)
nodns_scaled=$(echo "$nodns_ms * 676 / $nodns_names" | bc -l)
mixed_scaled=$(echo "$mixed_ms * 676 / $mixed_names" | bc -l)
printf '\nCheck All, 676 two-letter .com names, all delegated:\n'
printf '  with DNS                     %10.1f s\n' "$(echo "$dns_ms / 1000" | bc -l)"
printf '  --no-dns (%d names, x676/%d) %10.1f s\n' "$nodns_names" "$nodns_names" "$(echo "$nodns_scaled / 1000" | bc -l)"
printf '  ratio --no-dns / DNS         %10.1fx   (goal: DNS under 10 s and at least 60x)\n' \
  "$(echo "$nodns_scaled / $dns_ms" | bc -l)"
printf 'Mixed list, half delegated (%d names, x676/%d): %.1f s with DNS (the undelegated half at the registry pace)\n' \
  "$mixed_names" "$mixed_names" "$(echo "$mixed_scaled / 1000" | bc -l)"
