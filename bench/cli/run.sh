#!/usr/bin/env bash
# kalvora-check over 10,000 cached names, beside the anchor: a shell loop of 10,000 `curl -s` requests
# for the same names (GET /v1/domains/NAME), against the same service in the same run (goal: kalvora-check
# at least 50 times faster). Medians of RUNS runs each. Everything listens on 127.0.0.1 only.
# Usage: bench/cli/run.sh [BUILD_DIR] [RUNS]   (default: build, from scripts/build.sh release; 3 runs)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-3}
count=10000
check="$build/cli/kalvora-check"
service_bin="$build/service/kalvora-service"
[ -x "$check" ] && [ -x "$service_bin" ] || bash scripts/build.sh release >/dev/null
bench_name=cli
source bench/loopback.sh  # work folder, pids, cleanup at exit, free_port, wait_http, start_registry
now_us() { echo $(($(date +%s%N) / 1000)); }
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# A registry that calls every name taken, and a service that may ask it as fast as it likes: the cache
# is filled once, then every run reads it.
start_registry "$work/dns.json" test
port=$(free_port)
"$service_bin" --listen "127.0.0.1:$port" --bootstrap "$work/dns.json" --allow-http-loopback --no-dns --no-whois \
  --no-access-log --cache "$work/answers.sqlite" --rate 100000 --burst 100000 2>"$work/service.log" &
pids+=("$!")
wait_http "http://127.0.0.1:$port/healthz"

seq -f 'bench%05g.test' 0 $((count - 1)) >"$work/names.txt"
# The fill asks the registry for every name at once; on a loaded machine a few may still time out there
# (undecided, not cached): those are asked again, a few times at most.
cp "$work/names.txt" "$work/ask.txt"
for _ in 1 2 3 4 5; do
  "$check" --service "127.0.0.1:$port" --plain <"$work/ask.txt" >"$work/fill.txt" || true
  grep -v $'\ttaken$' "$work/fill.txt" | cut -f1 >"$work/ask.txt" || true
  [ -s "$work/ask.txt" ] || break
done
[ ! -s "$work/ask.txt" ] || { echo "$(wc -l <"$work/ask.txt") names not answered taken while filling the cache" >&2; exit 1; }

# The two sides alternate, round by round, so that a busy spell on the shared machine falls on both.
# Every curl process opens and closes its own connection: 10,000 a round leave as many client ports in
# TIME_WAIT for a minute, which loopback reuses (net.ipv4.tcp_tw_reuse=2, Linux's default).
anchor=()
mine=()
for _ in $(seq "$runs"); do
  start=$(now_us)
  while read -r name; do
    curl -s "http://127.0.0.1:$port/v1/domains/$name"
  done <"$work/names.txt" >"$work/anchor.ndjson"
  anchor+=($(($(now_us) - start)))
  [ "$(grep -c '"via":"cache"' "$work/anchor.ndjson")" -eq "$count" ] || { echo "anchor: not every answer cached" >&2; exit 1; }

  start=$(now_us)
  "$check" --service "127.0.0.1:$port" --json <"$work/names.txt" >"$work/check.ndjson"
  mine+=($(($(now_us) - start)))
  [ "$(grep -c '"via":"cache"' "$work/check.ndjson")" -eq "$count" ] || { echo "kalvora-check: not every answer cached" >&2; exit 1; }
done

anchor_median=$(printf '%s\n' "${anchor[@]}" | median)
mine_median=$(printf '%s\n' "${mine[@]}" | median)
printf 'anchor: curl loop, %d GET /v1/domains   median %10.1f ms   (runs in us: %s)\n' "$count" \
  "$(echo "$anchor_median / 1000" | bc -l)" "${anchor[*]}"
printf 'kalvora-check, %d names on stdin       median %10.1f ms   (runs in us: %s)\n' "$count" \
  "$(echo "$mine_median / 1000" | bc -l)" "${mine[*]}"
printf 'speed-up (median curl loop / median kalvora-check)  %.1fx   (goal >= 50x)\n' \
  "$(echo "$anchor_median / $mine_median" | bc -l)"
