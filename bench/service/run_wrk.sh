#!/usr/bin/env bash
# Load benchmark of kalvora-service on loopback, beside nginx serving the same answer as a static file.
#   (a) cached availability answers at 64 connections for ~10 s: requests/s and 99th percentile, service and
#       nginx in the same run (goal: the service at least half of nginx's rate, no errors);
#   (b) the same load on the service while 64 other connections trickle one header byte every two seconds
#       (goal: 99th percentile under 100 ms);
#   (c) memory: resident size of a second service at start, after 10,000 distinct names with ~200 KB registry
#       bodies, and once their lifetime (--taken-ttl, short) and one sweep have passed (goal: back within 10 %
#       of the start), and every answer's time meanwhile (goal: none over 1 s); run_memory.sh, which can also
#       run an anchor build interleaved with this one.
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

# (c) Memory and answer times under purges, with a second service and registry, so the load above
# leaves no trace in the figures.
bash "$here/run_memory.sh" "$service_bin"
