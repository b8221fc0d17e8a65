#!/usr/bin/env bash
# Load benchmark of kalvora-service on loopback, beside nginx serving the same answer as a static file.
#   (a) cached availability answers at 64 connections for ~10 s: requests/s and 99th percentile, service and
#       nginx in the same run (goal: the service at least half of nginx's rate, no errors);
#   (b) the same load on the service while 64 other connections trickle one header byte every two seconds
#       (goal: 99th percentile under 100 ms);
#   (c) memory: resident size of a second service at start, after 10,000 distinct names with ~200 KB registry
#       bodies, and once their lifetime (--taken-ttl, short) and one sweep have passed (goal: back within 10 %
#       of the start).
# Usage: bench/service/run_wrk.sh PATH/TO/kalvora-service [SECONDS]
# Builds nothing: pass a release build of the service. Everything listens on 127.0.0.1 only.
set -euo pipefail
service_bin=${1:?usage: run_wrk.sh PATH/TO/kalvora-service [SECONDS]}
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
threads=2
connections=64
bench_name=service
source "$here/../loopback.sh"

# The fake registry and a bootstrap that sends .test there.
start_registry "$work/dns.json" test

service_port=$(free_port)
"$service_bin" --listen "127.0.0.1:$service_port" --bootstrap "$work/dns.json" --allow-http-loopback --no-dns \
  --cache "$work/answers.sqlite" --threads "$threads" 2>"$work/service.log" &
pids+=("$!")
target="/whois/c.php?url=bench.test&r=1"
wait_http "http://127.0.0.1:$service_port/healthz"
curl -fs -o "$work/answer.txt" "http://127.0.0.1:$service_port$target"  # fills the cache
grep -q '^1$' <(head -n1 "$work/answer.txt") || { echo "unexpected answer: $(cat "$work/answer.txt")" >&2; exit 1; }

# nginx with the same body as a static file, same number of workers.
nginx_port=$(free_port)
mkdir -p "$work/www/whois"
cp "$work/answer.txt" "$work/www/whois/c.php"
chmod -R a+rX "$work/www"
start_nginx nginx "$threads" <<CONF
  access_log $work/nginx/logs/access.log;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location = /whois/c.php { default_type "text/plain; charset=utf-8"; }
  }
CONF
wait_http "http://127.0.0.1:$nginx_port$target"
cmp -s "$work/answer.txt" <(curl -fs "http://127.0.0.1:$nginx_port$target") || { echo "bodies differ" >&2; exit 1; }

wrk_line() {  # LABEL PORT KEY: one wrk run, printed
  run_wrk "$3" "$2"
  printf '%-34s %12s req/s   p99 %7.2f ms   %s\n' "$1" "$(cat "$work/rps-$3")" "$(cat "$work/p99-$3")" \
    "$(sed 's/; $//' "$work/errors-$3" | grep . || echo "no errors")"
}

echo "wrk: $connections connections, $threads threads, ${seconds} s, GET $target (body $(wc -c <"$work/answer.txt") bytes)"
wrk_line "(a) nginx, static file (anchor)" "$nginx_port" nginx
wrk_line "(a) kalvora-service, cached" "$service_port" service
awk -v s="$(cat "$work/rps-service")" -v n="$(cat "$work/rps-nginx")" \
  'BEGIN { printf "    service / nginx: %.2f (goal: at least 0.50)\n", s / n }'

python3 "$here/trickle.py" "$service_port" "$connections" 2 "$((seconds + 4))" >"$work/trickle.txt" &
pids+=("$!")
sleep 2
wrk_line "(b) kalvora-service, 64 tricklers" "$service_port" trickle
echo "    goal: p99 under 100 ms"
wait "${pids[-1]}" 2>/dev/null || true
cat "$work/trickle.txt"
echo "service access-log lines: $(wc -l <"$work/service.log")"

# (c) A second service and registry, so the load above leaves no trace in the figures.
names=${KALVORA_BENCH_NAMES:-10000}
body_bytes=200000
ttl=20  # seconds: long enough that many answers are held at once, short enough to wait out
start_registry "$work/dns-big.json" test --pad "$body_bytes"
memory_port=$(free_port)
"$service_bin" --listen "127.0.0.1:$memory_port" --bootstrap "$work/dns-big.json" --allow-http-loopback --no-dns \
  --cache "$work/memory.sqlite" --threads "$threads" --rate 100000 --burst 100000 --taken-ttl "$ttl" \
  2>"$work/memory.log" &
memory_pid=$!
pids+=("$memory_pid")
wait_http "http://127.0.0.1:$memory_port/healthz"
rss_mb() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$memory_pid/status"; }
start=$(rss_mb)
fill_started=$(date +%s)
python3 "$here/fill_cache.py" "$memory_port" "$names" 8
filled=$(rss_mb)
filled_file=$(du -m "$work/memory.sqlite" | cut -f1)
fill_seconds=$(($(date +%s) - fill_started))
sleep $((ttl + ttl / 2 + 3))  # the lifetime, then the sweep interval (half the lifetime), then a margin
after=$(rss_mb)
after_file=$(du -m "$work/memory.sqlite" | cut -f1)
echo "(c) memory, $names names with ${body_bytes}-byte bodies in ${fill_seconds} s, --taken-ttl $ttl:"
echo "    RSS at start $start MB, after the names $filled MB (cache file $filled_file MB)," \
  "after the lifetime $after MB (cache file $after_file MB)"
awk -v a="$after" -v s="$start" 'BEGIN { printf "    after / start: %.2f (goal: at most 1.10)\n", a / s }'
