#!/usr/bin/env bash
# The memory part of the service benchmark: a service with a short --taken-ttl is asked about 10,000
# distinct names whose registry answers carry ~200 KB bodies, 8 connections at a time, while its sweeps
# purge the expired ones from memory and from the cache file (the names are spread over 45 s, so
# purges run while answers are asked and stored). Prints the resident size at start, after
# the names and once their lifetime and one sweep have passed (goal: back within 10 % of the start), and
# the answers' times (goal: none over 1 s, every one "1").
# With ANCHOR, that build runs the same part first in each of ROUNDS rounds (default 3), so both are
# measured on the same machine at the same time, and the medians of both are printed.
# Usage: bench/service/run_memory.sh PATH/TO/kalvora-service [PATH/TO/ANCHOR/kalvora-service [ROUNDS]]
set -euo pipefail
service_bin=${1:?usage: run_memory.sh PATH/TO/kalvora-service [ANCHOR [ROUNDS]]}
anchor_bin=${2:-}
rounds=${3:-3}
[ -n "$anchor_bin" ] || rounds=1
here=$(cd "$(dirname "$0")" && pwd)
bench_name=service-memory
source "$here/../loopback.sh"

names=${KALVORA_BENCH_NAMES:-10000}
body_bytes=200000
ttl=20  # seconds: long enough that many answers are held at once, short enough to wait out
# Seconds the names are spread over: as long as the fill took where a purge was seen stalling every
# request, so that sweeps purge the first answers while the last ones are asked and stored.
spread=45
failed=0

run_once() {  # LABEL BINARY KEY
  local dir="$work/$3"
  mkdir -p "$dir"
  start_registry "$dir/dns.json" test --pad "$body_bytes"
  local registry_pid=${pids[-1]}
  local port
  port=$(free_port)
  "$2" --listen "127.0.0.1:$port" --bootstrap "$dir/dns.json" --allow-http-loopback --no-dns \
    --cache "$dir/memory.sqlite" --threads 2 --rate 100000 --burst 100000 --taken-ttl "$ttl" \
    2>"$dir/service.log" &
  local service_pid=$!
  pids+=("$service_pid")
  wait_http "http://127.0.0.1:$port/healthz"
  rss_mb() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$service_pid/status"; }
  local start filled filled_file after after_file fill_started fill_seconds answers
  start=$(rss_mb)
  fill_started=$(date +%s)
  answers=$(python3 "$here/fill_cache.py" "$port" "$names" 8 "$spread") || failed=1
  filled=$(rss_mb)
  filled_file=$(du -m "$dir/memory.sqlite" | cut -f1)
  fill_seconds=$(($(date +%s) - fill_started))
  sleep $((ttl + ttl / 2 + 3))  # the lifetime, then the sweep interval (half the lifetime), then a margin
  after=$(rss_mb)
  after_file=$(du -m "$dir/memory.sqlite" | cut -f1)
  echo "(c) $1: $names names with ${body_bytes}-byte bodies in ${fill_seconds} s, --taken-ttl $ttl:"
  echo "    RSS at start $start MB, after the names $filled MB (cache file $filled_file MB)," \
    "after the lifetime $after MB (cache file $after_file MB)"
  awk -v a="$after" -v s="$start" 'BEGIN { printf "    after / start: %.2f (goal: at most 1.10)\n", a / s }'
  echo "$answers"
  awk -v a="$after" -v s="$start" 'BEGIN { printf "%.2f ", a / s }' >>"$work/ratio-$4"
  awk '{ printf "%s %s ", $3, $5 }' <<<"$answers" >>"$work/times-$4"
  echo >>"$work/times-$4"
  kill "$service_pid" "$registry_pid" 2>/dev/null || true
  wait "$service_pid" "$registry_pid" 2>/dev/null || true
}

for round in $(seq "$rounds"); do
  [ -z "$anchor_bin" ] || run_once "anchor $anchor_bin, round $round" "$anchor_bin" "anchor-$round" anchor
  run_once "$service_bin${anchor_bin:+, round $round}" "$service_bin" "service-$round" service
done
if [ -n "$anchor_bin" ]; then
  median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  for who in anchor service; do
    slowest=$(awk '{ print $1 }' "$work/times-$who" | median)
    over=$(awk '{ print $2 }' "$work/times-$who" | median)
    ratio=$(tr ' ' '\n' <"$work/ratio-$who" | grep . | median)
    printf '    median of %d, %-7s: slowest answer %s s, %s answers over 1 s, RSS after / start %s\n' \
      "$rounds" "$who" "$slowest" "$over" "$ratio"
  done
fi
exit "$failed"
